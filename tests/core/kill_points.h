#pragma once

#include <QByteArray>

// Kills this process with SIGKILL in the middle of writing a file, as a
// crash or a power cut would, so that a crash test can look at what is left
// on disk. It replaces the C library's write() and rename() in the helper
// executable that links it (built with ENABLE_EXPORTS, so that Qt's own calls
// reach it too); until armed they only pass through.
namespace KillPoints {

enum class At {
    // Half of the first write() to a file whose name begins with `name`.
    MidWrite,
    // The `nth` rename() of the file named `name`, just before it happens…
    BeforeRename,
    // … or just after.
    AfterRename,
};

void arm(At at, const QByteArray& name, int nth = 1);

} // namespace KillPoints
