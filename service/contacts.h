#pragma once

#include "action.h"

#include <QSet>

class Database;

// Friends and friend requests ("search", "request", "accept", "decline",
// "remove"). One row per pair of users: a pending request or a friendship.
class Contacts {
public:
    explicit Contacts(Database& db);

    ActionResult search(const Caller& caller, const QJsonObject& body);
    ActionResult request(const Caller& caller, const QJsonObject& body);
    ActionResult accept(const Caller& caller, const QJsonObject& body);
    ActionResult decline(const Caller& caller, const QJsonObject& body);
    ActionResult remove(const Caller& caller, const QJsonObject& body);

    static bool are_friends(Database& db, qint64 a, qint64 b);
    // Everyone with a friendship or a pending request with `user`.
    static QSet<qint64> related_users(Database& db, qint64 user);

private:
    struct Relation {
        bool exists = false;
        bool accepted = false;
        qint64 sender = 0;
    };
    Relation relation(qint64 a, qint64 b);
    // The peer named by the body, or the failure to answer.
    std::optional<qint64> peer_of(const Caller& caller, const QJsonObject& body,
                                  ActionResult& failure);
    // Runs `sql` on the row of the caller and the peer named by the body. It
    // binds the lower and the higher id, then, when `peer_sent`, the peer as
    // the request's sender: one answers only the requests one was sent.
    ActionResult change_pair(const Caller& caller, const QJsonObject& body, const QString& sql,
                             bool peer_sent, const QString& missing);
    static ActionResult changed_both(qint64 a, qint64 b);

    Database& db_;
};
