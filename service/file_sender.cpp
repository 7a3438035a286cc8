/*
 * Copies a file into a TLS socket block by block: start() ties pump() to the socket's write
 * progress, and success or failure ends in finish(), which acts once.
 */
#include "file_sender.h"

#include <QSslSocket>

FileSender::FileSender(QSslSocket* socket, const QString& path, qint64 length,
                       std::function<void(bool)> done, QObject* parent)
    : QObject(parent), socket_(socket), file_(path), remaining_(length), done_(std::move(done)) {}

void FileSender::start() {
    if (!file_.open(QIODevice::ReadOnly))
        return finish(false);
    connect(socket_, &QSslSocket::encryptedBytesWritten, this, &FileSender::pump);
    connect(socket_, &QSslSocket::disconnected, this, [this] { finish(false); });
    pump();
}

void FileSender::pump() {
    if (finished_ || !socket_)
        return;
    // Plain and encrypted bytes both count as waiting, so a slow client stops the reading until
    // its backlog falls below one block.
    while (remaining_ > 0 && socket_->bytesToWrite() + socket_->encryptedBytesToWrite() < BLOCK) {
        const QByteArray block = file_.read(qMin(BLOCK, remaining_));
        if (block.isEmpty())
            return finish(false);
        if (socket_->write(block) != block.size())
            return finish(false);
        remaining_ -= block.size();
    }
    if (remaining_ == 0)
        finish(true);
}

void FileSender::finish(bool ok) {
    if (finished_)
        return;
    finished_ = true;
    if (socket_)
        socket_->disconnect(this);
    file_.close();
    // The callback runs last and from a local, so no member is touched after it.
    auto done = std::move(done_);
    deleteLater();
    if (done)
        done(ok);
}
