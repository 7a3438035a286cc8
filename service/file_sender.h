#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>

#include <functional>

class QSslSocket;

// Streams one file into a socket without holding it in memory: the next block
// is read only when the socket has sent most of the previous one.
class FileSender : public QObject {
    Q_OBJECT
public:
    // `done` gets true when exactly `length` bytes were handed to the socket.
    FileSender(QSslSocket* socket, const QString& path, qint64 length,
               std::function<void(bool)> done, QObject* parent = nullptr);
    void start();

    static constexpr qint64 BLOCK = 256 * 1024;

private:
    void pump();
    void finish(bool ok);

    QPointer<QSslSocket> socket_;
    QFile file_;
    qint64 remaining_;
    std::function<void(bool)> done_;
    bool finished_ = false;
};
