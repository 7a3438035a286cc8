/*
 * Reads and writes the announcements and the two user columns that go with them: the read mark and
 * the right to publish. page() lists announcements from newest to oldest and moves the caller's
 * mark; publish() adds one for an account that grant() has enabled. Results also name whose state
 * changed, so that those users' sockets can be told.
 */
#include "announcements.h"

#include "chat.h"
#include "core/protocol/messaging.h"
#include "database.h"
#include "records.h"

#include <QDateTime>
#include <QJsonArray>

Announcements::Announcements(Database& db) : db_(db) {}

ActionResult Announcements::page(const Caller& caller, const QJsonObject& body) {
    qint64 before = 0;
    ActionResult failure;
    if (!read_before(body, before, failure))
        return failure;
    QJsonArray messages;
    bool changed = false;
    const bool ok = db_.transaction([&] {
        // `before` is bound twice: 0 lifts the limit, while 120 gives ids 119 and lower.
        auto rows = db_.exec(QStringLiteral("SELECT id, stamp, body, sender FROM announcements "
                                            "WHERE (? = 0 OR id < ?) ORDER BY id DESC LIMIT ?"),
                             {before, before, Chat::PAGE_SIZE});
        if (!rows)
            return false;
        const Row announcement(*rows);
        while (rows->next())
            messages.append(Records::announcement_json(announcement));
        rows->finish();
        // Marks everything up to the newest announcement as read, whichever page was asked for.
        // With newest id 7 and a mark of 5 one row changes; on a second call 7 < 7 is false, so no
        // row and no change is reported. An empty table counts as 0.
        auto mark = db_.exec(
            QStringLiteral("UPDATE users SET announcements_read = "
                           "(SELECT COALESCE(MAX(id), 0) FROM announcements) WHERE id = ? AND "
                           "announcements_read < (SELECT COALESCE(MAX(id), 0) FROM announcements)"),
            {caller.user_id});
        if (!mark)
            return false;
        changed = mark->numRowsAffected() > 0;
        return true;
    });
    if (!ok)
        return ActionResult::fail(500, Errors::storage());
    ActionResult result = ActionResult::ok(Protocol::MessagePage{messages}.to_json());
    if (changed)
        result.changed << caller.user_id;
    return result;
}

ActionResult Announcements::publish(const Caller& caller, const QJsonObject& body) {
    // Read anew for each call, so a grant counts from the next publish.
    if (!db_.scalar(QStringLiteral("SELECT can_publish FROM users WHERE id = ?"), {caller.user_id},
                    false)
             .toBool())
        return ActionResult::fail(403, QStringLiteral("没有发布系统公告的权限"));
    QString text, nonce;
    ActionResult failure;
    if (!read_message(body, MAX_BODY, QStringLiteral("公告最多 1000 字"), text, nonce, failure))
        return failure;
    const QVariant used =
        db_.scalar(QStringLiteral("SELECT body FROM announcements WHERE sender = ? AND nonce = ?"),
                   {caller.user_id, nonce});
    // A repeat with the same text succeeds without a second row or another notice to everyone;
    // other text under the same nonce is refused.
    if (used.isValid())
        return used.toString() == text ? ActionResult::ok()
                                       : ActionResult::fail(409, Errors::nonce_taken());
    if (!db_.exec(QStringLiteral("INSERT INTO announcements(sender, body, stamp, nonce) "
                                 "VALUES(?, ?, ?, ?)"),
                  {caller.user_id, text, QDateTime::currentSecsSinceEpoch(), nonce}))
        return ActionResult::fail(500, Errors::storage());
    ActionResult result = ActionResult::ok();
    result.everyone_changed = true;
    return result;
}

QString Announcements::grant(const QString& username) {
    auto query =
        db_.exec(QStringLiteral("UPDATE users SET can_publish = 1 WHERE username = ?"), {username});
    if (!query)
        return QStringLiteral("the database could not be written");
    // A name that matches no row is told apart from a failed write.
    if (query->numRowsAffected() != 1)
        return QStringLiteral("there is no account named %1").arg(username);
    return {};
}
