// ConfigStore's text format read from a file: whatever the bytes, load() must
// not crash or allocate far beyond the file, and what it accepts must save and
// load back unchanged.
#include "core/config_store.h"
#include "support/check.h"
#include "support/store_compare.h"

#include <QFile>

#include <sanitizer/allocator_interface.h>

#include <atomic>

namespace {

std::atomic<size_t> largest_allocation{0};
std::atomic<bool> watching{false};

void on_malloc(const volatile void*, size_t size) {
    if (watching.load(std::memory_order_relaxed) &&
        size > largest_allocation.load(std::memory_order_relaxed))
        largest_allocation.store(size, std::memory_order_relaxed);
}
void on_free(const volatile void*) {}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzz::scratch_dir() + QStringLiteral("/input.cfg");
    const QString again = fuzz::scratch_dir() + QStringLiteral("/again.cfg");
    FUZZ_CHECK(write_file(path, bytes), QStringLiteral("cannot write the scratch file"));

    ConfigStore store;
    largest_allocation = 0;
    watching = true;
    const bool loaded = store.load(path);
    watching = false;
    // A small file needs no big buffer: reading it must cost about its size.
    FUZZ_CHECK(largest_allocation <= 65536 + 8 * size,
               QStringLiteral("load() of a %1-byte file allocated %2 bytes at once")
                   .arg(size)
                   .arg(largest_allocation.load()));
    if (!loaded) {
        FUZZ_CHECK(store.sections().isEmpty(),
                   QStringLiteral("a refused file left sections in the store"));
        return 0;
    }

    // A file that is not UTF-8 is refused: QString's own decoding of the bytes
    // must give them back unchanged.
    FUZZ_CHECK(QString::fromUtf8(bytes).toUtf8() == bytes,
               QStringLiteral("load() accepted bytes that are not UTF-8"));
    FUZZ_CHECK(store.save(again), QStringLiteral("save() of a loaded store failed"));
    ConfigStore reloaded;
    FUZZ_CHECK(reloaded.load(again), QStringLiteral("the file save() wrote does not load"));
    fuzz::check_same_store(reloaded, store, "load, save, load");

    // decode() of the same bytes reads what load() read.
    ConfigStore decoded;
    decoded.decode(bytes);
    fuzz::check_same_store(decoded, store, "decode of the loaded bytes");
    return 0;
}
