#pragma once

#include "core/sha256.h"

#include <QFile>
#include <QString>

#include <future>

// The `.part` file of a download: bytes are written as they arrive and fed to
// SHA-256 on the way, so the digest is known once the last byte is in and the
// file never has to be read back or held in memory. While it grows, what has
// arrived is made durable in the background, so that the closing sync finds
// little left to do.
class PartFile {
public:
    explicit PartFile(const QString& path) : file_(path) {}
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Starts the file empty.
    bool open();
    // False once a byte failed to reach the file.
    bool add(const QByteArray& chunk);
    // Flushes to the disk and closes; true when every byte got there.
    bool finish();
    // Closes and deletes the file.
    void discard();

    qint64 written() const { return written_; }
    QString sha256() { return hash_.hex(); }
    QString path() const { return file_.fileName(); }

private:
    void hand_to_disk();
    // Waits for the background sync, if one runs; false if one failed.
    bool settle_syncing();

    QFile file_;
    Sha256 hash_;
    qint64 written_ = 0;
    qint64 handed_to_disk_ = 0;
    bool failed_ = false;
    // A data sync of the bytes written so far, on a thread of its own. Its
    // failure must be kept: the kernel reports a write error once per file,
    // so the closing sync would not see it again.
    std::future<bool> syncing_;
    bool sync_failed_ = false;
};
