#include "part_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Bytes written since the disk was last asked to start writing them out.
constexpr qint64 WRITEBACK_STEP = 8 * 1024 * 1024;

} // namespace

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
#ifdef __linux__
    // Starts writing what came in so far without waiting for it, so that the
    // fsync at the end finds little left and the file is durable sooner.
    if (written_ - handed_to_disk_ >= WRITEBACK_STEP && file_.flush()) {
        ::sync_file_range(file_.handle(), handed_to_disk_, written_ - handed_to_disk_,
                          SYNC_FILE_RANGE_WRITE);
        handed_to_disk_ = written_;
    }
#endif
    return true;
}

bool PartFile::finish() {
    if (!file_.isOpen())
        return false;
    const bool synced = file_.flush() && ::fsync(file_.handle()) == 0;
    file_.close();
    return synced && !failed_;
}

void PartFile::discard() {
    file_.close();
    QFile::remove(file_.fileName());
}
