#pragma once

#include <QByteArray>
#include <QString>

// Files that must never be seen half-written: the bytes go to a temporary
// file beside the target, are synced to disk, and the temporary file is then
// renamed over the target in one step. A crash or a full disk at any point
// leaves the old file or the new one, and at worst a stray temporary file
// that the next write replaces.
namespace AtomicFile {

// Writes `bytes` to `temp` (`path` + ".tmp" when empty), then moves it over `path`.
bool write(const QString& path, const QByteArray& bytes, const QString& temp = {});

// The same, for a file only its owner may read or write (mode 0600), whatever
// the umask and whatever mode an earlier file or temporary had.
bool write_private(const QString& path, const QByteArray& bytes);

// Syncs `from` and renames it over `to`, then syncs the folder so that the
// rename itself survives a power loss.
bool replace(const QString& from, const QString& to);

} // namespace AtomicFile
