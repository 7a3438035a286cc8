/*
 * Keeps friendships and friend requests in one row per pair of users, stored with the lower id
 * first. request() creates a pending row or accepts the one the other side sent; accept(),
 * decline() and remove() each run a single conditional statement through change_pair(). peer_of()
 * validates the target for all four. Successful changes name both users, so that both get their
 * state pushed.
 */
#include "contacts.h"

#include "database.h"
#include "fields.h"
#include "records.h"

#include <QDateTime>
#include <QJsonArray>

#include <utility>

namespace {

using Protocol::Keys::PEER;

// Each query on a pair must go through this order, or it would miss the row: (7, 3) and (3, 7)
// both become low 3, high 7.
std::pair<qint64, qint64> ordered(qint64 a, qint64 b) {
    return a < b ? std::pair{a, b} : std::pair{b, a};
}

// Whether the query is part of the nickname: SQLite and PostgreSQL name the
// function that finds it differently.
QString search_statement(const SqlDialect& dialect) {
    // Both variants bind the same four values in the same order: the caller's id, then the query
    // three times. Searching by position rather than with LIKE keeps `%` and `_` in a query
    // literal. An exact short_id match sorts first, and users without a nickname are left out.
    return dialect.postgres()
               ? QStringLiteral("SELECT %1, u.short_id FROM users u "
                                "WHERE u.id != ? AND u.nickname != '' AND (u.short_id = ? OR "
                                "strpos(lower(u.nickname), lower(?)) > 0) "
                                "ORDER BY u.short_id = ? DESC, u.id LIMIT 20")
                     .arg(Records::PERSON_COLUMNS)
               : QStringLiteral("SELECT %1, u.short_id FROM users u "
                                "WHERE u.id != ? AND u.nickname != '' AND (u.short_id = ? OR "
                                "instr(lower(u.nickname), lower(?)) > 0) "
                                "ORDER BY u.short_id = ? DESC, u.id LIMIT 20")
                     .arg(Records::PERSON_COLUMNS);
}

QString no_request() {
    return QStringLiteral("没有这条待处理的好友申请");
}

} // namespace

Contacts::Contacts(Database& db) : db_(db) {}

ActionResult Contacts::search(const Caller& caller, const QJsonObject& body) {
    const auto search = Fields::parse<Protocol::Search>(body);
    if (!search.ok())
        return ActionResult::fail(400, Fields::field_error(search.bad_key));
    const QString query = search->query.trimmed();
    if (query.size() > 32)
        return ActionResult::fail(400, QStringLiteral("搜索内容最多 32 个字"));
    QJsonArray users;
    // A blank query answers an empty list without asking the database.
    if (!query.isEmpty()) {
        auto rows =
            db_.exec(search_statement(db_.dialect()), {caller.user_id, query, query, query});
        if (!rows)
            return ActionResult::fail(500, Errors::storage());
        const Row user(*rows);
        while (rows->next())
            users.append(Records::found_user_json(user));
    }
    return ActionResult::ok(Protocol::Users{users}.to_json());
}

ActionResult Contacts::request(const Caller& caller, const QJsonObject& body) {
    ActionResult failure;
    const auto peer = peer_of(caller, body, failure);
    if (!peer)
        return failure;
    // The body is parsed a second time because peer_of() reads only the peer; this layout also
    // carries the note.
    const auto asked = Fields::parse<Protocol::Request>(body);
    if (!asked.ok())
        return ActionResult::fail(400, Fields::field_error(asked.bad_key));
    const QString text = asked->note.trimmed();
    if (text.size() > 30)
        return ActionResult::fail(400, QStringLiteral("申请附言最多 30 个字"));

    // Four cases follow: friends already and a request of one's own still pending both answer 409,
    // the peer's pending request is accepted, and no row at all means a new request.
    const Relation existing = relation(caller.user_id, *peer);
    if (existing.exists && existing.accepted)
        return ActionResult::fail(409, QStringLiteral("你们已经是好友了"));
    if (existing.exists && existing.sender == caller.user_id)
        return ActionResult::fail(409, QStringLiteral("好友申请已发送，请等待对方处理"));
    // If 7 asks 3, the row is low 3, high 7, sender 7, accepted 0. When 3 then asks 7, that row
    // becomes accepted and the second note is not stored.
    const auto [low, high] = ordered(caller.user_id, *peer);
    // A request to someone who has already asked us is their request accepted.
    const bool ok =
        existing.exists
            ? bool(db_.exec(QStringLiteral("UPDATE contacts SET accepted = 1 "
                                           "WHERE low = ? AND high = ? AND accepted = 0"),
                            {low, high}))
            : bool(db_.exec(QStringLiteral("INSERT INTO contacts(low, high, sender, accepted, "
                                           "note, created_at) VALUES(?, ?, ?, 0, ?, ?)"),
                            {low, high, caller.user_id, text, QDateTime::currentSecsSinceEpoch()}));
    if (!ok)
        return ActionResult::fail(500, Errors::storage());
    return changed_both(caller.user_id, *peer);
}

// Binding the peer as sender means the caller cannot accept a request they sent themselves; that
// answers 404 like a missing one.
ActionResult Contacts::accept(const Caller& caller, const QJsonObject& body) {
    return change_pair(caller, body,
                       QStringLiteral("UPDATE contacts SET accepted = 1 WHERE low = ? AND high = ? "
                                      "AND accepted = 0 AND sender = ?"),
                       true, no_request());
}

// Deletes the pending row, so either user can send a new request afterwards.
ActionResult Contacts::decline(const Caller& caller, const QJsonObject& body) {
    return change_pair(caller, body,
                       QStringLiteral("DELETE FROM contacts WHERE low = ? AND high = ? "
                                      "AND accepted = 0 AND sender = ?"),
                       true, no_request());
}

// Either friend may end the friendship, so no sender is bound. A pending request does not match
// and is left alone.
ActionResult Contacts::remove(const Caller& caller, const QJsonObject& body) {
    return change_pair(
        caller, body,
        QStringLiteral("DELETE FROM contacts WHERE low = ? AND high = ? AND accepted = 1"), false,
        QStringLiteral("对方不是你的好友"));
}

ActionResult Contacts::change_pair(const Caller& caller, const QJsonObject& body,
                                   const QString& sql, bool peer_sent, const QString& missing) {
    ActionResult failure;
    const auto peer = peer_of(caller, body, failure);
    if (!peer)
        return failure;
    const auto [low, high] = ordered(caller.user_id, *peer);
    // The values are bound by position, so `sql` needs its placeholders in this order, and a third
    // one exactly when `peer_sent` is true.
    QVariantList args{low, high};
    if (peer_sent)
        args << *peer;
    auto query = db_.exec(sql, args);
    if (!query)
        return ActionResult::fail(500, Errors::storage());
    // The statement tests and changes the row in one go, so its row count is the verdict.
    // Accepting the same request twice changes one row, then none, and the second call answers
    // 404.
    if (query->numRowsAffected() != 1)
        return ActionResult::fail(404, missing);
    return changed_both(caller.user_id, *peer);
}

// A pending request does not count as friendship, so it does not yet allow messages.
bool Contacts::are_friends(Database& db, qint64 a, qint64 b) {
    const auto [low, high] = ordered(a, b);
    return db
        .scalar(
            QStringLiteral("SELECT 1 FROM contacts WHERE low = ? AND high = ? AND accepted = 1"),
            {low, high})
        .isValid();
}

QSet<qint64> Contacts::related_users(Database& db, qint64 user) {
    QSet<qint64> users;
    // Picks the other id of each pair: for user 3, the rows (3, 7) and (1, 3) give 7 and 1. A
    // failed query gives an empty set.
    auto rows = db.exec(QStringLiteral("SELECT CASE WHEN low = ? THEN high ELSE low END "
                                       "AS peer FROM contacts WHERE low = ? OR high = ?"),
                        {user, user, user});
    if (!rows)
        return users;
    const Row contact(*rows);
    while (rows->next())
        users << contact.integer("peer");
    return users;
}

Contacts::Relation Contacts::relation(qint64 a, qint64 b) {
    const auto [low, high] = ordered(a, b);
    auto row =
        db_.exec(QStringLiteral("SELECT accepted, sender FROM contacts WHERE low = ? AND high = ?"),
                 {low, high});
    if (!row || !row->next())
        return {};
    const Row contact(*row);
    // The sender tells request() which side asked, and so whether to refuse or accept.
    return {true, contact.flag("accepted"), contact.integer("sender")};
}

// An empty return means `failure` holds the answer, so callers must return it at once. The checks
// go from cheap to costly: an unreadable peer and the caller's own id answer 400 before the
// database is asked, and an unknown user answers 404.
std::optional<qint64> Contacts::peer_of(const Caller& caller, const QJsonObject& body,
                                        ActionResult& failure) {
    const auto named = Fields::parse<Protocol::PeerAction>(body);
    const std::optional<qint64> peer = named.ok() ? std::optional(named->peer) : std::nullopt;
    if (!peer) {
        failure = ActionResult::fail(400, Fields::field_error(PEER));
        return std::nullopt;
    }
    if (*peer == caller.user_id) {
        failure = ActionResult::fail(400, QStringLiteral("不能添加自己为好友"));
        return std::nullopt;
    }
    if (!db_.scalar(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {*peer}).isValid()) {
        failure = ActionResult::fail(404, Errors::unknown_user());
        return std::nullopt;
    }
    return peer;
}

// Both users see the pair in their own state, so Api::apply() must push to each of them.
ActionResult Contacts::changed_both(qint64 a, qint64 b) {
    ActionResult result = ActionResult::ok();
    result.changed << a << b;
    return result;
}
