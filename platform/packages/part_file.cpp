#include "part_file.h"

#include <unistd.h>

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
