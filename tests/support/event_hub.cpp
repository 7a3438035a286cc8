#include "support/event_hub.h"

#include <QTcpSocket>
#include <QWebSocket>

namespace test_support {

EventHub::EventHub(QObject* parent)
    : QObject(parent), server_(QStringLiteral("zorvik-test"), QWebSocketServer::NonSecureMode) {
    connect(&server_, &QWebSocketServer::newConnection, this, &EventHub::accept_pending);
}

EventHub::~EventHub() {
    for (const QPointer<QWebSocket>& client : std::as_const(clients_))
        if (client) {
            client->disconnect(this);
            client->abort();
            delete client;
        }
}

void EventHub::take(QTcpSocket* socket) {
    // Until the handshake is done the socket belongs to the WebSocket server,
    // which takes it down with itself if the handshake never ends.
    socket->setParent(&server_);
    server_.handleConnection(socket);
}

int EventHub::clients() const {
    int open = 0;
    for (const QPointer<QWebSocket>& client : clients_)
        if (client && client->state() == QAbstractSocket::ConnectedState)
            ++open;
    return open;
}

void EventHub::push(const QStringList& texts) {
    for (const QPointer<QWebSocket>& client : std::as_const(clients_))
        if (client && client->state() == QAbstractSocket::ConnectedState)
            for (const QString& text : texts)
                client->sendTextMessage(text);
}

void EventHub::drop() {
    const QList<QPointer<QWebSocket>> clients = clients_;
    for (const QPointer<QWebSocket>& client : clients)
        if (client)
            client->abort();
    // Connections still in their handshake are dropped as well.
    const QList<QTcpSocket*> handshaking = server_.findChildren<QTcpSocket*>();
    for (QTcpSocket* socket : handshaking)
        socket->abort();
}

void EventHub::close() {
    closing_ = true;
    for (const QPointer<QWebSocket>& client : std::as_const(clients_))
        if (client)
            client->close(QWebSocketProtocol::CloseCodeGoingAway);
    closing_ = false;
}

void EventHub::accept_pending() {
    while (QWebSocket* client = server_.nextPendingConnection()) {
        client->setParent(this);
        clients_.append(client);
        connect(client, &QWebSocket::disconnected, this, [this, client] { forget(client); });
        // Emitted when the client's close frame arrives (and when we close it ourselves).
        // Comes when the client's close frame arrives (or when we close it
        // ourselves), once from the frame and once more from the socket.
        connect(client, &QWebSocket::aboutToClose, this, [this, client] {
            if (client->property("closed").toBool())
                return;
            client->setProperty("closed", true);
            if (!closing_)
                close_codes_.append(int(client->closeCode()));
        });
        emit connected();
    }
}

void EventHub::forget(QWebSocket* client) {
    if (!clients_.removeOne(client))
        return;
    client->deleteLater();
    emit disconnected();
}

} // namespace test_support
