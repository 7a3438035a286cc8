/*
 * Routes the calls under /api/ to the service objects. The constructor fills a table from action
 * name to handler, and handle() looks a request up there, decodes its JSON, resolves the caller
 * and runs the handler. A handler reports through a Done callback, either before it returns or
 * later, so one path serves both quick and deferred actions. That callback first passes the
 * result's side effects to the event hub and the session listener, then answers the connection if
 * it still exists.
 */
#include "api.h"

#include "accounts.h"
#include "announcements.h"
#include "chat.h"
#include "contacts.h"
#include "core/protocol/protocol.h"
#include "database.h"
#include "events.h"
#include "http_connection.h"
#include "leaderboard.h"
#include "profiles.h"
#include "rooms.h"
#include "sessions.h"
#include "state.h"

#include <QJsonDocument>
#include <QPointer>

// The handlers capture `this`, and so does the callback made in handle(). The object must
// therefore stay at its address and outlive every pending action; a copy would carry handlers that
// still point at the first one.
Api::Api(Services services) : s_(services) {
    add(
        Protocol::Register::action(),
        [this](HttpConnection* c, const Caller&, const QJsonObject& body, Done done) {
            s_.accounts.register_account(c, body, std::move(done));
        },
        true);
    // Login and registration pass `true` because their callers have no session yet. Both are
    // handed an empty Caller and must not rely on its user_id.
    add(
        Protocol::Login::action(),
        [this](HttpConnection* c, const Caller&, const QJsonObject& body, Done done) {
            s_.accounts.login(c, body, std::move(done));
        },
        true);
    // Takes the Done callback instead of returning a result, so the answer may come after this
    // handler has returned.
    add(Protocol::Password::action(),
        [this](HttpConnection* c, const Caller& caller, const QJsonObject& body, Done done) {
            s_.accounts.change_password(c, caller, body, std::move(done));
        });
    add_sync(Protocol::Logout::action(),
             [this](const Caller& c, const QJsonObject&) { return s_.accounts.logout(c); });
    add_sync(Protocol::Renew::action(),
             [this](const Caller& c, const QJsonObject&) { return s_.accounts.renew(c); });
    add_sync(Protocol::State::action(),
             [this](const Caller& c, const QJsonObject&) { return s_.state.snapshot(c); });
    add(Protocol::Profile::action(),
        [this](HttpConnection* c, const Caller& caller, const QJsonObject& body, Done done) {
            s_.profiles.update(c, caller, body, std::move(done));
        });
    add_sync(Protocol::Search::action(),
             [this](const Caller& c, const QJsonObject& b) { return s_.contacts.search(c, b); });
    add_sync(Protocol::Request::action(),
             [this](const Caller& c, const QJsonObject& b) { return s_.contacts.request(c, b); });
    add_sync(Protocol::Accept::action(),
             [this](const Caller& c, const QJsonObject& b) { return s_.contacts.accept(c, b); });
    add_sync(Protocol::Decline::action(),
             [this](const Caller& c, const QJsonObject& b) { return s_.contacts.decline(c, b); });
    add_sync(Protocol::Remove::action(),
             [this](const Caller& c, const QJsonObject& b) { return s_.contacts.remove(c, b); });
    add_sync(Protocol::Chat::action(),
             [this](const Caller& c, const QJsonObject& b) { return s_.chat.page(c, b); });
    add_sync(Protocol::Send::action(),
             [this](const Caller& c, const QJsonObject& b) { return s_.chat.send(c, b); });
    add_sync(Protocol::Announcements::action(),
             [this](const Caller& c, const QJsonObject& b) { return s_.announcements.page(c, b); });
    add_sync(Protocol::Publish::action(), [this](const Caller& c, const QJsonObject& b) {
        return s_.announcements.publish(c, b);
    });
    add_sync(Protocol::Leaderboard::action(),
             [this](const Caller& c, const QJsonObject& b) { return s_.leaderboard.page(c, b); });
    // Rooms supplies its own names and handlers, so an action added there needs no line here. They
    // all go through add_sync and hence require a session.
    for (auto& [name, run] : s_.rooms.actions())
        add_sync(name, std::move(run));
}

// QHash::insert replaces an entry with the same key, so of two actions registered under one name
// the later wins.
void Api::add(const QString& name, Run run, bool is_public) {
    actions_.insert(name, {is_public, std::move(run)});
}

// Wraps a handler that returns its result, so that handle() sees a single signature. `done` runs
// before the wrapper returns, and the connection is not passed on.
void Api::add_sync(const QString& name,
                   std::function<ActionResult(const Caller&, const QJsonObject&)> run) {
    add(name, [run = std::move(run)](HttpConnection*, const Caller& caller, const QJsonObject& body,
                                     Done done) { done(run(caller, body)); });
}

void Api::handle(HttpConnection* connection, const QString& action, const HttpRequest& request) {
    // The name is checked before the method, so an unknown action answers 404 whatever the method,
    // and a known one answers 405 to anything but POST.
    const auto found = actions_.constFind(action);
    if (found == actions_.cend())
        return connection->respond(HttpResponse::error(404, QStringLiteral("未知的操作")));
    if (request.method != "POST")
        return connection->respond(
            HttpResponse::not_allowed("POST", QStringLiteral("请使用 POST 请求")));

    // A blank body counts as an empty object, so actions without fields can be called with no
    // body. Valid JSON that is not an object, such as `[1]`, is refused with 400.
    QJsonObject body;
    if (!request.body.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return connection->respond(HttpResponse::error(400, Errors::invalid_request()));
        body = document.object();
    }

    Caller caller;
    // The session is looked up only after the body has parsed: malformed JSON with an expired
    // token answers 400, not 401.
    if (!found->is_public) {
        const auto authorised = s_.sessions.from_header(request.header("authorization"));
        if (!authorised)
            return connection->respond(HttpResponse::error(401, Errors::session_expired()));
        caller = *authorised;
    }
    // The client may disconnect while an action is pending. The QPointer turns null when the
    // connection is destroyed, and the action's effects are still applied without an answer.
    QPointer<HttpConnection> guard(connection);
    // The counter is read before the action and compared afterwards. If it was 3 here and is 4
    // when the callback runs, the outcome of some write is unknown and the client gets 503 in
    // place of the action's result.
    const qint64 unknown = db_ ? db_->unknown_outcomes() : 0;
    found->run(connection, caller, body, [this, guard, unknown](ActionResult result) {
        // Runs before the storage check, with the action's own result, so sessions are ended and
        // states pushed even when the answer becomes 503.
        apply(result);
        if (db_ && db_->unknown_outcomes() != unknown)
            result = ActionResult::fail(503, Errors::unconfirmed());
        if (guard)
            guard->respond(HttpResponse::json(result.status, result.body));
    });
}

// Both session lists go to the event hub, differing only in the flag, and are then joined for the
// listener, which is also called when both are empty. `everyone_changed` takes precedence over the
// `changed` list.
void Api::apply(const ActionResult& result) {
    s_.events.end_sessions(result.ended_sessions, true);
    s_.events.end_sessions(result.closed_sessions, false);
    if (sessions_ended_)
        sessions_ended_(result.ended_sessions + result.closed_sessions);
    if (result.everyone_changed)
        s_.events.push_state_to_everyone();
    else
        s_.events.push_state(result.changed);
}
