#include "part_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace {

// Bytes written since the disk was last asked to start writing them out.
constexpr qint64 WRITEBACK_STEP = 8 * 1024 * 1024;

} // namespace

PartFile::~PartFile() {
    settle_syncing();
}

bool PartFile::open() {
    failed_ = !file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    return !failed_;
}

bool PartFile::add(const QByteArray& chunk) {
    if (failed_ || file_.write(chunk) != chunk.size()) {
        failed_ = true;
        return false;
    }
    written_ += chunk.size();
    hash_.add(chunk);
    if (written_ - handed_to_disk_ >= WRITEBACK_STEP && file_.flush())
        hand_to_disk();
    return true;
}

void PartFile::hand_to_disk() {
#ifdef __linux__
    // Starts writing what came in so far without waiting for it.
    ::sync_file_range(file_.handle(), handed_to_disk_, written_ - handed_to_disk_,
                      SYNC_FILE_RANGE_WRITE);
#endif
    handed_to_disk_ = written_;
    // A sync costs the same small time however much it carries: while one
    // runs the bytes gather for the next. The disk's own cache is flushed by
    // each, so the closing one has only the last few megabytes to wait for.
    if (syncing_.valid() && syncing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    if (!settle_syncing())
        return;
    const int descriptor = file_.handle();
    syncing_ =
        std::async(std::launch::async, [descriptor] { return ::fdatasync(descriptor) == 0; });
}

bool PartFile::settle_syncing() {
    if (syncing_.valid() && !syncing_.get())
        sync_failed_ = true;
    return !sync_failed_;
}

bool PartFile::finish() {
    if (!file_.isOpen())
        return false;
    const bool flushed = file_.flush();
    const bool synced = settle_syncing() && flushed && ::fsync(file_.handle()) == 0;
    file_.close();
    return synced && !failed_;
}

void PartFile::discard() {
    settle_syncing();
    file_.close();
    QFile::remove(file_.fileName());
}
