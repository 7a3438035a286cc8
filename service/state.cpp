#include "state.h"

#include "database.h"
#include "rooms.h"

#include <QJsonArray>

namespace {

QString presence(bool online) {
    return online ? QStringLiteral("在线") : QStringLiteral("离线");
}

} // namespace

State::State(Database& db, Rooms& rooms, Online online)
    : db_(db), rooms_(rooms), online_(std::move(online)) {}

ActionResult State::snapshot(const Caller& caller) {
    auto me =
        db_.exec(QStringLiteral("SELECT id, username, nickname, avatar, avatar_hash, short_id, "
                                "can_publish, wins, losses, draws, best_streak, "
                                "announcements_read FROM users WHERE id = ?"),
                 {caller.user_id});
    if (!me)
        return ActionResult::fail(500, Errors::storage());
    if (!me->next())
        return ActionResult::fail(401, Errors::session_expired());
    const QJsonObject profile{{QStringLiteral("id"), me->value(0).toLongLong()},
                              {QStringLiteral("username"), me->value(1).toString()},
                              {QStringLiteral("nickname"), me->value(2).toString()},
                              {QStringLiteral("avatar"), me->value(3).toLongLong()},
                              {QStringLiteral("avatar_hash"), me->value(4).toString()},
                              {QStringLiteral("short_id"), me->value(5).toString()}};
    const bool can_publish = me->value(6).toBool();
    const QJsonObject summary{{QStringLiteral("wins"), me->value(7).toLongLong()},
                              {QStringLiteral("losses"), me->value(8).toLongLong()},
                              {QStringLiteral("draws"), me->value(9).toLongLong()},
                              {QStringLiteral("best_streak"), me->value(10).toLongLong()}};
    const qint64 read = me->value(11).toLongLong();
    me->finish();

    auto rows =
        db_.exec(QStringLiteral("SELECT u.id, u.nickname, u.avatar, u.avatar_hash, "
                                "c.accepted, c.sender, c.note FROM contacts c JOIN users u "
                                "ON u.id = CASE WHEN c.low = ? THEN c.high ELSE c.low END "
                                "WHERE c.low = ? OR c.high = ? ORDER BY c.created_at, u.id"),
                 {caller.user_id, caller.user_id, caller.user_id});
    if (!rows)
        return ActionResult::fail(500, Errors::storage());
    QList<QJsonObject> contacts;
    while (rows->next())
        contacts << QJsonObject{{QStringLiteral("id"), rows->value(0).toLongLong()},
                                {QStringLiteral("nickname"), rows->value(1).toString()},
                                {QStringLiteral("avatar"), rows->value(2).toLongLong()},
                                {QStringLiteral("avatar_hash"), rows->value(3).toString()},
                                {QStringLiteral("accepted"), rows->value(4).toBool()},
                                {QStringLiteral("sender"), rows->value(5).toLongLong()},
                                {QStringLiteral("note"), rows->value(6).toString()}};
    rows->finish();

    QJsonArray list;
    for (QJsonObject& item : contacts) {
        const qint64 peer = item.value(QStringLiteral("id")).toInteger();
        item[QStringLiteral("presence")] = presence(online_(peer));
        item[QStringLiteral("unread")] = 0;
        item[QStringLiteral("latest")] = 0;
        item[QStringLiteral("preview")] = QString();
        item[QStringLiteral("stamp")] = 0;
        if (item.value(QStringLiteral("accepted")).toBool()) {
            auto last =
                db_.exec(QStringLiteral("SELECT id, body, stamp FROM messages "
                                        "WHERE low = ? AND high = ? ORDER BY id DESC LIMIT 1"),
                         {qMin(peer, caller.user_id), qMax(peer, caller.user_id)});
            if (last && last->next()) {
                item[QStringLiteral("latest")] = last->value(0).toLongLong();
                item[QStringLiteral("preview")] = last->value(1).toString();
                item[QStringLiteral("stamp")] = last->value(2).toLongLong();
            }
            item[QStringLiteral("unread")] =
                db_.scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE recipient = ? AND "
                                          "sender = ? AND id > COALESCE((SELECT last_read FROM "
                                          "reads WHERE user_id = ? AND peer = ?), 0)"),
                           {caller.user_id, peer, caller.user_id, peer}, 0)
                    .toLongLong();
        }
        list.append(item);
    }

    return ActionResult::ok(
        {{QStringLiteral("me"), profile},
         {QStringLiteral("room"), rooms_.snapshot(caller.user_id)},
         {QStringLiteral("contacts"), list},
         {QStringLiteral("system"), system_channel(caller.user_id, read, can_publish)},
         {QStringLiteral("online_summary"), summary}});
}

QJsonObject State::system_channel(qint64 user, qint64 read, bool can_publish) {
    QJsonObject channel{{QStringLiteral("can_publish"), can_publish},
                        {QStringLiteral("preview"), QString()},
                        {QStringLiteral("stamp"), 0}};
    // What one published oneself is not news to oneself, as in a friend's chat.
    channel[QStringLiteral("unread")] =
        db_.scalar(
               QStringLiteral("SELECT COUNT(*) FROM announcements WHERE id > ? AND sender != ?"),
               {read, user}, 0)
            .toLongLong();
    auto last =
        db_.exec(QStringLiteral("SELECT body, stamp FROM announcements ORDER BY id DESC LIMIT 1"));
    if (last && last->next()) {
        channel[QStringLiteral("preview")] = last->value(0).toString();
        channel[QStringLiteral("stamp")] = last->value(1).toLongLong();
    }
    return channel;
}
