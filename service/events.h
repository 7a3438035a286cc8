#pragma once

#include "action.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

class EventSocket;
class QSslSocket;
struct HttpRequest;

// The /events channel: secure WebSockets of signed-in users. The service
// pushes {"event":"state"} when a user's snapshot changed and
// {"event":"revoked"} when their session ended. A user with an open socket
// counts as online. How many sockets the channel holds is bounded in all and
// per client address, so that free accounts cannot take every descriptor.
class EventHub : public QObject {
    Q_OBJECT
public:
    using Valid = std::function<bool(const QString& token_hash)>;
    struct Limits {
        qint64 total = 4096;
        qint64 per_address = 128;
    };

    explicit EventHub(Valid valid, QObject* parent = nullptr);
    ~EventHub() override;

    void set_limits(Limits limits) { limits_ = limits; }
    Limits limits() const { return limits_; }

    // Takes over a connection whose request is a valid WebSocket upgrade of `caller`.
    void adopt(QSslSocket* socket, const HttpRequest& request, const Caller& caller);

    bool online(qint64 user) const { return counts_.value(user) > 0; }
    int socket_count() const { return int(peers_.size()); }

    // Pushes to this instance's sockets and hands the users to the relay, so
    // that other instances push to theirs.
    void push_state(const QSet<qint64>& users);
    // What the relay brings from other instances: this instance's sockets only.
    void deliver_state(const QSet<qint64>& users);
    using Relay = std::function<void(bool sessions, const QSet<qint64>& users)>;
    void set_relay(Relay relay) { relay_ = std::move(relay); }
    void push_state_to_everyone();
    // Closes the sockets of these sessions, telling them first when `tell`.
    void end_sessions(const QStringList& token_hashes, bool tell);
    // Tells and closes the sockets of `user` whose session is no longer valid.
    void check_sessions_of(qint64 user);
    void check_local_sessions_of(qint64 user);

    static constexpr int SWEEP_MS = 30'000;
    // More sockets of one account push out its oldest one.
    static constexpr int MAX_SOCKETS_PER_USER = 8;

signals:
    void presence_changed(qint64 user);

private:
    struct Peer {
        qint64 user = 0;
        QString token_hash;
        qint64 opened = 0;
        QString address;
    };

    void refuse(QSslSocket* socket, const HttpRequest& request);
    void forget(EventSocket* socket);
    void close_oldest_of(qint64 user);
    void sweep();

    Valid valid_;
    Relay relay_;
    Limits limits_;
    QHash<EventSocket*, Peer> peers_;
    QHash<qint64, int> counts_;
    QHash<QString, int> per_address_;
    qint64 opened_ = 0;
    QTimer sweep_timer_;
};
