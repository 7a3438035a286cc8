/*
 * Replaces files by writing a temporary one, syncing it and renaming it over the target. Both
 * write functions share one helper and differ only in the file mode; the helper ends in replace,
 * which can also be called alone on a finished file.
 */
#include "atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sync_path(const QString& path, int flags) {
    int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

namespace AtomicFile {

namespace {

bool write_file(const QString& path, const QByteArray& bytes, const QString& temp_path,
                bool owner_only) {
    const QString temp = temp_path.isEmpty() ? path + QStringLiteral(".tmp") : temp_path;
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The mode is narrowed before the first byte goes in, so private content never sits in a file
    // others may open. QFile buffers in the process, so flush has to hand the bytes to the system
    // before fsync can put them on disk.
    bool ok = (!owner_only || ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0) &&
              file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!ok) {
        QFile::remove(temp);
        return false;
    }
    return replace(temp, path);
}

} // namespace

bool write(const QString& path, const QByteArray& bytes, const QString& temp_path) {
    return write_file(path, bytes, temp_path, false);
}

bool write_private(const QString& path, const QByteArray& bytes) {
    return write_file(path, bytes, {}, true);
}

bool replace(const QString& from, const QString& to) {
    // The content must be on disk before the name points to it; otherwise a power loss after the
    // rename could leave the target empty or cut short.
    if (!sync_path(from, O_RDONLY))
        return false;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // The rename has already taken effect, so the outcome of this folder sync does not change the
    // answer.
    sync_path(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

} // namespace AtomicFile
