#pragma once

#include "action.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <QWebSocketServer>

#include <functional>
#include <optional>

class QTcpSocket;
class QWebSocket;

// The /events channel: secure WebSockets of signed-in users. The service
// pushes {"event":"state"} when a user's snapshot changed and
// {"event":"revoked"} when their session ended. A user with an open socket
// counts as online.
class EventHub : public QObject {
    Q_OBJECT
public:
    using Authenticate = std::function<std::optional<Caller>(const QByteArray& authorization)>;
    using Valid = std::function<bool(const QString& token_hash)>;

    EventHub(Authenticate authenticate, Valid valid, QObject* parent = nullptr);
    ~EventHub() override;

    // Takes over a connection whose next request is an authorised WebSocket upgrade.
    void adopt(QTcpSocket* socket);

    bool online(qint64 user) const { return counts_.value(user) > 0; }
    int socket_count() const { return int(peers_.size()); }

    void push_state(const QSet<qint64>& users);
    void push_state_to_everyone();
    // Closes the sockets of these sessions, telling them first when `tell`.
    void end_sessions(const QStringList& token_hashes, bool tell);

    static constexpr int SWEEP_MS = 30'000;
    // More sockets of one account push out its oldest one.
    static constexpr int MAX_SOCKETS_PER_USER = 8;
    // Bytes waiting for a client that does not read (answers to its pings, pushes)
    // beyond which its socket is dropped.
    static constexpr qint64 MAX_BACKLOG = 256 * 1024;

signals:
    void presence_changed(qint64 user);

private:
    struct Peer {
        qint64 user = 0;
        QString token_hash;
        qint64 opened = 0;
    };

    void accept_pending();
    void forget(QWebSocket* socket);
    void close_oldest_of(qint64 user);
    void sweep();

    Authenticate authenticate_;
    Valid valid_;
    QWebSocketServer server_;
    QHash<QWebSocket*, Peer> peers_;
    QHash<qint64, int> counts_;
    qint64 opened_ = 0;
    QTimer sweep_timer_;
};
