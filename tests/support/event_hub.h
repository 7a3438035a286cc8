#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebSocketServer>

class QTcpSocket;
class QWebSocket;

namespace test_support {

// The /events WebSocket side of the test server: finishes the handshake on
// sockets handed to it and keeps the open clients.
class EventHub : public QObject {
    Q_OBJECT
public:
    explicit EventHub(QObject* parent);
    ~EventHub() override;

    // `socket` holds the unread upgrade request.
    void take(QTcpSocket* socket);
    int clients() const;
    void push(const QStringList& texts);
    // Aborts every client's connection, and every handshake, without a close frame.
    void drop();
    // Sends every client a close frame and lets the handshake end normally.
    void close();
    // Close codes of the clients that closed with a close frame of their own.
    QList<int> close_codes() const { return close_codes_; }

signals:
    void connected();
    void disconnected();

private:
    void accept_pending();
    void forget(QWebSocket* client);

    QWebSocketServer server_;
    QList<QPointer<QWebSocket>> clients_;
    QList<int> close_codes_;
    bool closing_ = false;
};

} // namespace test_support
