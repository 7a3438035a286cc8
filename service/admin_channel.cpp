/*
 * Carries one-line notices from an operator's command to the running service over a local socket.
 * On the service's side a complete line is read, a known notice goes to one of the two handlers,
 * and a short reply is sent before the close. On the command's side tell() makes the same exchange
 * with blocking waits. Both sides take the newline as the end of a message.
 */
#include "admin_channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

AdminChannel::AdminChannel(Handler sessions_changed, Handler profile_changed, QObject* parent)
    : QObject(parent), sessions_changed_(std::move(sessions_changed)),
      profile_changed_(std::move(profile_changed)), server_(new QLocalServer(this)) {
    // Must be set before listen(), which creates the socket with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &AdminChannel::accept);
}

AdminChannel::~AdminChannel() {
    if (server_->isListening())
        server_->close();
}

QString AdminChannel::path_in(const QString& dir) {
    return QDir(dir).absoluteFilePath(QStringLiteral("run/admin.sock"));
}

QString AdminChannel::listen(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner))
        return QStringLiteral("cannot make the private folder %1").arg(folder);
    // A socket file left by a service that was killed; a live one on this
    // folder would have kept this service from listening on its port.
    QLocalServer::removeServer(path);
    if (!server_->listen(path))
        return QStringLiteral("cannot listen on %1: %2").arg(path, server_->errorString());
    return {};
}

void AdminChannel::accept() {
    // One signal can stand for several waiting connections, so take them until none is left.
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        if (clients_ >= MAX_CLIENTS) {
            client->abort();
            client->deleteLater();
            continue;
        }
        ++clients_;
        // Counted down on destruction, which comes once however the connection ends; refused
        // connections never get here.
        connect(client, &QObject::destroyed, this, [this] { --clients_; });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { read(client); });
        // Frees the place of a client that stays silent. The timer is void if the client goes
        // first.
        QTimer::singleShot(CLIENT_MS, client, [client] {
            client->abort();
            client->deleteLater();
        });
        // The line may have come before readyRead was connected.
        read(client);
    }
}

void AdminChannel::read(QLocalSocket* client) {
    // Part of a line waits for the next readyRead, unless it is already longer than MAX_NOTICE.
    if (!client->canReadLine()) {
        if (client->bytesAvailable() > MAX_NOTICE)
            client->abort();
        return;
    }
    const QList<QByteArray> words = client->readLine(MAX_NOTICE + 1).trimmed().split(' ');
    bool number = false;
    // A missing second word reads as empty and fails the conversion, so "sessions" alone is
    // unknown.
    const qint64 user = words.value(1).toLongLong(&number);
    const bool known = words.size() == 2 && number && user > 0 &&
                       (words[0] == "sessions" || words[0] == "profile");
    // The handler runs before the reply, so an "ok" means that it has returned.
    if (known)
        (words[0] == "sessions" ? sessions_changed_ : profile_changed_)(user);
    client->write(known ? "ok\n" : "unknown\n");
    client->disconnectFromServer();
}

bool AdminChannel::tell(const QString& path, const QByteArray& notice, int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(path);
    // The timeout holds for each wait, not for the whole exchange.
    if (!socket.waitForConnected(timeout_ms))
        return false;
    socket.write(notice + '\n');
    if (!socket.waitForBytesWritten(timeout_ms))
        return false;
    QByteArray answer;
    // The reply may come in pieces; a timeout or a close also ends the loop.
    while (!answer.contains('\n') && socket.waitForReadyRead(timeout_ms))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer.startsWith("ok");
}
