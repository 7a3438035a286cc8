/*
 * Keeps a table of the open event sockets, with the user, session and address behind each, and
 * pushes fixed JSON texts to them. adopt() enters a socket and forget() takes it out again, and
 * the two keep the per-user and per-address counts in step with the table. A user's presence
 * follows from their count: a signal goes out when it leaves zero and when it returns there.
 * Sessions are tested with valid_ on a timer or on request, and the ended ones go through
 * end_sessions().
 */
#include "events.h"

#include "client_address.h"
#include "event_socket.h"

#include <QSslSocket>

namespace {

const QByteArray STATE = R"({"event":"state"})";
const QByteArray REVOKED = R"({"event":"revoked"})";

QByteArray busy() {
    return QStringLiteral("服务繁忙，请稍后重试").toUtf8();
}

} // namespace

EventHub::EventHub(Valid valid, QObject* parent) : QObject(parent), valid_(std::move(valid)) {
    sweep_timer_.setInterval(SWEEP_MS);
    connect(&sweep_timer_, &QTimer::timeout, this, &EventHub::sweep);
    sweep_timer_.start();
}

// The sockets are children of the hub, but they are deleted here, while the tables still exist.
// Cutting their signals first keeps a closed() from reaching forget() halfway through.
EventHub::~EventHub() {
    const auto sockets = peers_.keys();
    peers_.clear();
    for (EventSocket* socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

void EventHub::adopt(QSslSocket* socket, const HttpRequest& request, const Caller& caller) {
    const QString address = ClientAddress::key(socket->peerAddress());
    // Refused sockets never enter the table, so they count towards neither limit. With per_address
    // at 128, the 129th socket from one address is refused.
    if (peers_.size() >= limits_.total || per_address_.value(address) >= limits_.per_address)
        return refuse(socket, request);
    auto* events = new EventSocket(socket, request, this);
    peers_.insert(events, {caller.user_id, caller.token_hash, ++opened_, address});
    ++per_address_[address];
    connect(events, &EventSocket::closed, this, [this, events] { forget(events); });
    // The ninth socket of a user makes the count 9, above 8, and pushes out one. The new socket
    // has the highest `opened` number, so it is never the one chosen.
    if (++counts_[caller.user_id] == 1)
        emit presence_changed(caller.user_id);
    else if (counts_[caller.user_id] > MAX_SOCKETS_PER_USER)
        close_oldest_of(caller.user_id);
}

void EventHub::refuse(QSslSocket* socket, const HttpRequest& request) {
    // The newest is told why, so that the app tries again later, and its
    // descriptor is given back at once.
    auto* refused = new EventSocket(socket, request, this);
    refused->close(EventSocket::TRY_AGAIN_LATER, busy(), false);
}

void EventHub::close_oldest_of(qint64 user) {
    EventSocket* oldest = nullptr;
    qint64 opened = 0;
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it)
        if (it->user == user && (!oldest || it->opened < opened)) {
            oldest = it.key();
            opened = it->opened;
        }
    if (!oldest)
        return;
    // Forgotten before it is closed: the counts drop at once instead of after the closing wait,
    // and a later closed() finds no entry and changes nothing.
    forget(oldest);
    oldest->close(EventSocket::POLICY);
}

void EventHub::forget(EventSocket* socket) {
    const auto found = peers_.find(socket);
    if (found == peers_.end())
        return;
    // Copied because erase() below ends the life of the entry, while the count and the signal
    // still need the user.
    const qint64 user = found->user;
    if (--per_address_[found->address] <= 0)
        per_address_.remove(found->address);
    peers_.erase(found);
    if (--counts_[user] <= 0) {
        counts_.remove(user);
        emit presence_changed(user);
    }
}

void EventHub::push_state(const QSet<qint64>& users) {
    if (users.isEmpty())
        return;
    deliver_state(users);
    if (relay_)
        relay_(false, users);
}

void EventHub::deliver_state(const QSet<qint64>& users) {
    const auto sockets = peers_.keys();
    for (EventSocket* socket : sockets)
        if (peers_.contains(socket) && users.contains(peers_.value(socket).user))
            socket->send_text(STATE);
}

void EventHub::push_state_to_everyone() {
    // A socket dropped for its backlog leaves the table while this runs.
    const auto sockets = peers_.keys();
    for (EventSocket* socket : sockets)
        if (peers_.contains(socket))
            socket->send_text(STATE);
}

void EventHub::end_sessions(const QStringList& token_hashes, bool tell) {
    if (token_hashes.isEmpty())
        return;
    // Collected first, since forget() erases from the table this loop walks.
    QList<EventSocket*> ending;
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it)
        if (token_hashes.contains(it->token_hash))
            ending << it.key();
    for (EventSocket* socket : ending) {
        forget(socket);
        if (tell)
            socket->send_text(REVOKED);
        socket->close(EventSocket::NORMAL);
    }
}

void EventHub::check_sessions_of(qint64 user) {
    check_local_sessions_of(user);
    // True asks the relay for a session check; push_state() passes false for a state push.
    if (relay_)
        relay_(true, {user});
}

void EventHub::check_local_sessions_of(qint64 user) {
    QStringList ended;
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it)
        if (it->user == user && !ended.contains(it->token_hash) && !valid_(it->token_hash))
            ended << it->token_hash;
    end_sessions(ended, true);
}

void EventHub::sweep() {
    QStringList ended;
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it)
        if (!ended.contains(it->token_hash) && !valid_(it->token_hash))
            ended << it->token_hash;
    end_sessions(ended, true);
}
