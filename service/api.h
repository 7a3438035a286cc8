#pragma once

#include "action.h"
#include "http.h"

#include <QHash>
#include <QString>

#include <functional>

class Accounts;
class Announcements;
class Chat;
class Contacts;
class Database;
class EventHub;
class HttpConnection;
class Leaderboard;
class Profiles;
class Rooms;
class Sessions;
class State;

// POST /api/<action>: decodes the JSON body, checks the bearer token of every
// action but "login" and "register", runs the action and answers its JSON
// object; then tells the event channel whose state changed.
class Api {
public:
    struct Services {
        Sessions& sessions;
        Accounts& accounts;
        State& state;
        Profiles& profiles;
        Contacts& contacts;
        Chat& chat;
        Announcements& announcements;
        Leaderboard& leaderboard;
        EventHub& events;
        Rooms& rooms;
    };

    explicit Api(Services services);

    void handle(HttpConnection* connection, const QString& action, const HttpRequest& request);
    // An action during which a write of `db` was lost unconfirmed answers 503.
    void watch_storage(const Database* db) { db_ = db; }
    // Told the token hashes of the sessions an action ended.
    void on_sessions_ended(std::function<void(const QStringList&)> ended) {
        sessions_ended_ = std::move(ended);
    }

private:
    using Run = std::function<void(HttpConnection*, const Caller&, const QJsonObject&, Done)>;
    struct Action {
        bool is_public = false;
        Run run;
    };

    void add(const QString& name, Run run, bool is_public = false);
    void add_sync(const QString& name,
                  std::function<ActionResult(const Caller&, const QJsonObject&)> run);
    void apply(const ActionResult& result);

    Services s_;
    const Database* db_ = nullptr;
    std::function<void(const QStringList&)> sessions_ended_;
    QHash<QString, Action> actions_;
};
