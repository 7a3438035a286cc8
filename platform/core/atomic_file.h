#pragma once

#include <QByteArray>
#include <QString>

// Files that must never be seen half-written: the bytes go to a temporary
// file beside the target, are synced to disk, and the temporary file is then
// renamed over the target in one step.
namespace AtomicFile {

// Writes `bytes` to `path` + `suffix`, then moves it over `path`.
bool write(const QString& path, const QByteArray& bytes,
           const QString& suffix = QStringLiteral(".tmp"));

// Syncs `from` and renames it over `to`, then syncs the folder so that the
// rename itself survives a power loss.
bool replace(const QString& from, const QString& to);

} // namespace AtomicFile
