/*
 * Stands in for write() and rename() and kills the process at one armed moment. arm() publishes a
 * single Armed record, which both replacements load on each call; without a matching record they
 * forward to the next definition that dlsym finds.
 */
#include "kill_points.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

struct Armed {
    KillPoints::At at;
    std::string name;
    int nth;
    int seen = 0;
};

std::atomic<Armed*> armed{nullptr};

using WriteFn = ssize_t (*)(int, const void*, size_t);
using RenameFn = int (*)(const char*, const char*);

WriteFn real_write() {
    static const auto fn = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    return fn;
}

RenameFn real_rename() {
    static const auto fn = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
    return fn;
}

std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string path_of(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

[[noreturn]] void die() {
    ::kill(::getpid(), SIGKILL);
    // SIGKILL may take a moment to arrive, and a noreturn function must not come back.
    for (;;)
        ::pause();
}

} // namespace

namespace KillPoints {

void arm(At at, const QByteArray& name, int nth) {
    // Both lookups are done before arming, so an armed call finds them ready.
    real_write();
    real_rename();
    armed.store(new Armed{at, name.toStdString(), nth});
}

} // namespace KillPoints

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    Armed* a = armed.load();
    if (a && a->at == KillPoints::At::MidWrite && count > 0 &&
        base_name(path_of(fd)).rfind(a->name, 0) == 0) {
        // A write of 501 bytes leaves 250 on disk. The name test is a prefix match, so
        // "session.cfg" also catches "session.cfg.tmp".
        real_write()(fd, buffer, count / 2);
        die();
    }
    return real_write()(fd, buffer, count);
}

extern "C" int rename(const char* from, const char* to) {
    Armed* a = armed.load();
    // The order matters: seen counts only renames of the armed name. With nth 2 the first passes
    // through and the second dies.
    if (!a || a->at == KillPoints::At::MidWrite || base_name(from) != a->name ||
        ++a->seen != a->nth)
        return real_rename()(from, to);
    if (a->at == KillPoints::At::BeforeRename)
        die();
    real_rename()(from, to);
    die();
}
