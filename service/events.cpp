#include "events.h"

#include <QSslSocket>
#include <QWebSocket>

namespace {

const QString STATE = QStringLiteral(R"({"event":"state"})");
const QString REVOKED = QStringLiteral(R"({"event":"revoked"})");

} // namespace

EventHub::EventHub(Authenticate authenticate, Valid valid, QObject* parent)
    : QObject(parent), authenticate_(std::move(authenticate)), valid_(std::move(valid)),
      server_(QStringLiteral("zorvik"), QWebSocketServer::NonSecureMode) {
    // TLS is already done on the socket that is handed over; the app sends nothing here.
    server_.setMaxPendingConnections(1024);
    connect(&server_, &QWebSocketServer::newConnection, this, &EventHub::accept_pending);
    sweep_timer_.setInterval(SWEEP_MS);
    connect(&sweep_timer_, &QTimer::timeout, this, &EventHub::sweep);
    sweep_timer_.start();
}

EventHub::~EventHub() {
    const auto sockets = peers_.keys();
    peers_.clear();
    for (QWebSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void EventHub::adopt(QTcpSocket* socket) {
    // The app sends nothing here. A client that floods pings and never reads
    // the pongs is dropped once they pile up; what it sends waits in the
    // bounded read buffer that the HTTP side gave the socket.
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        connect(tls, &QSslSocket::readyRead, tls, [tls] {
            if (tls->bytesToWrite() + tls->encryptedBytesToWrite() > MAX_BACKLOG)
                tls->abort();
        });
    server_.handleConnection(socket);
}

void EventHub::accept_pending() {
    while (QWebSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        socket->setMaxAllowedIncomingFrameSize(4096);
        socket->setMaxAllowedIncomingMessageSize(4096);
        // Checked again from the handshake: the session may have ended meanwhile.
        const auto caller = authenticate_(socket->request().rawHeader("Authorization"));
        if (!caller) {
            socket->sendTextMessage(REVOKED);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        peers_.insert(socket, {caller->user_id, caller->token_hash, ++opened_});
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            forget(socket);
            socket->deleteLater();
        });
        if (++counts_[caller->user_id] == 1)
            emit presence_changed(caller->user_id);
        else if (counts_[caller->user_id] > MAX_SOCKETS_PER_USER)
            close_oldest_of(caller->user_id);
    }
}

void EventHub::close_oldest_of(qint64 user) {
    QWebSocket* oldest = nullptr;
    qint64 opened = 0;
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it)
        if (it->user == user && (!oldest || it->opened < opened)) {
            oldest = it.key();
            opened = it->opened;
        }
    if (!oldest)
        return;
    forget(oldest);
    oldest->close(QWebSocketProtocol::CloseCodePolicyViolated);
}

void EventHub::forget(QWebSocket* socket) {
    const auto found = peers_.find(socket);
    if (found == peers_.end())
        return;
    const qint64 user = found->user;
    peers_.erase(found);
    if (--counts_[user] <= 0) {
        counts_.remove(user);
        emit presence_changed(user);
    }
}

void EventHub::push_state(const QSet<qint64>& users) {
    if (users.isEmpty())
        return;
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it)
        if (users.contains(it->user))
            it.key()->sendTextMessage(STATE);
}

void EventHub::push_state_to_everyone() {
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it)
        it.key()->sendTextMessage(STATE);
}

void EventHub::end_sessions(const QStringList& token_hashes, bool tell) {
    if (token_hashes.isEmpty())
        return;
    QList<QWebSocket*> ending;
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it)
        if (token_hashes.contains(it->token_hash))
            ending << it.key();
    for (QWebSocket* socket : ending) {
        forget(socket);
        if (tell)
            socket->sendTextMessage(REVOKED);
        socket->close();
    }
}

void EventHub::sweep() {
    QStringList ended;
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it)
        if (!ended.contains(it->token_hash) && !valid_(it->token_hash))
            ended << it->token_hash;
    end_sessions(ended, true);
}
