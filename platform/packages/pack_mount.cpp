/*
 * Maps a package file read-only and registers it with Qt's resource system. digest() has to run
 * first, as it creates the mapping that mount() needs; comparing the digest with the expected one
 * is left to the caller. mount() registers the data under a temporary root to inspect its paths,
 * and then at "/" if they all belong to the game.
 */
#include "pack_mount.h"

#include "core/sha256.h"

#include <QDirIterator>
#include <QFile>
#include <QResource>

#include <atomic>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each check looks at one package under a root of its own.
QString probe_root() {
    static std::atomic<int> next{0};
    return QStringLiteral("/.zorvik-probe-%1").arg(next++);
}

} // namespace

PackMount::PackMount(const QString& path) : path_(path) {}

PackMount::~PackMount() {
    if (mounted_)
        return; // the resource tree reads this mapping for the rest of the run
    if (data_)
        ::munmap(const_cast<uchar*>(data_), size_t(size_));
}

QString PackMount::digest() {
    if (!data_) {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {};
        struct stat info {};
        void* map = MAP_FAILED;
        // mmap refuses a length of zero, so an empty file counts as one that cannot be mapped.
        if (::fstat(fd, &info) == 0 && info.st_size > 0)
            map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd); // the mapping stays valid without the descriptor
        if (map == MAP_FAILED)
            return {};
        data_ = static_cast<const uchar*>(map);
        size_ = info.st_size;
    }
    return Sha256::of(reinterpret_cast<const char*>(data_), size_);
}

bool PackMount::only_under(const QString& id) const {
    const QString root = probe_root();
    if (!QResource::registerResource(data_, root))
        return false;
    const QString base = QStringLiteral(":") + root + u'/';
    // The closing slash matters: for the id "chess", "games/chess2/a" must not match.
    const QString allowed = QStringLiteral("games/") + id + u'/';
    bool inside = true;
    bool any = false;
    QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = it.next().mid(base.size());
        any = true;
        if (!relative.startsWith(allowed))
            inside = false;
    }
    QResource::unregisterResource(data_, root);
    // A package without files is refused too, although no path in it is wrong.
    return inside && any;
}

bool PackMount::mount(const QString& id) {
    // A second call returns false, while is_mounted() stays true.
    if (!data_ || mounted_ || !only_under(id))
        return false;
    mounted_ = QResource::registerResource(data_, QStringLiteral("/"));
    return mounted_;
}
