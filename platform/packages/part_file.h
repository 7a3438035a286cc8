#pragma once

#include "core/sha256.h"

#include <QFile>
#include <QString>

// The `.part` file of a download: bytes are written as they arrive and fed to
// SHA-256 on the way, so the digest is known once the last byte is in and the
// file never has to be read back or held in memory.
class PartFile {
public:
    explicit PartFile(const QString& path) : file_(path) {}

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
    QFile file_;
    Sha256 hash_;
    qint64 written_ = 0;
    qint64 handed_to_disk_ = 0;
    bool failed_ = false;
};
