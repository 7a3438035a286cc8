/*
 * Assembles what a client needs to draw its whole state: profile, room, contacts with presence and
 * last message, and the announcement channel. snapshot() reads the user first, then the contacts,
 * then the messages of each accepted contact, and leaves the announcements to system_channel(). A
 * failed user or contact query fails the whole snapshot, while a failed message or announcement
 * query leaves the empty defaults in place.
 */
#include "state.h"

#include "core/protocol/keys.h"
#include "database.h"
#include "records.h"
#include "rooms.h"

#include <QJsonArray>

namespace {

using namespace Protocol::Keys;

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
    // The session may outlast its account; a missing user is answered like an expired session.
    if (!me->next())
        return ActionResult::fail(401, Errors::session_expired());
    // Row reads from the query's current record, so the values needed later are taken out before
    // finish().
    const Row mine(*me);
    const QJsonObject profile = Records::own_profile_json(mine);
    const bool can_publish = mine.flag("can_publish");
    const QJsonObject summary = Records::summary_json(mine);
    const qint64 read = mine.integer("announcements_read");
    me->finish();

    // The caller may stand on either side of a contact, and the CASE picks the other one: for
    // caller 7, a row with low 3 and high 7 joins user 3. The id as second sort key keeps the
    // order stable when two contacts have the same creation time.
    auto rows = db_.exec(QStringLiteral("SELECT %1, c.accepted, c.sender, c.note FROM contacts c "
                                        "JOIN users u "
                                        "ON u.id = CASE WHEN c.low = ? THEN c.high ELSE c.low END "
                                        "WHERE c.low = ? OR c.high = ? ORDER BY c.created_at, u.id")
                             .arg(Records::PERSON_COLUMNS),
                         {caller.user_id, caller.user_id, caller.user_id});
    if (!rows)
        return ActionResult::fail(500, Errors::storage());
    // Gathered in full first, so that the contact query is finished before further queries run for
    // each contact.
    QList<QJsonObject> contacts;
    const Row contact(*rows);
    while (rows->next())
        contacts << Records::contact_json(contact);
    rows->finish();

    QJsonArray list;
    for (QJsonObject& item : contacts) {
        const qint64 peer = item.value(ID).toInteger();
        item[PRESENCE] = presence(online_(peer));
        // Set for pending contacts too, so the client finds the same keys in each entry.
        item[UNREAD] = 0;
        item[LATEST] = 0;
        item[PREVIEW] = QString();
        item[STAMP] = 0;
        if (item.value(ACCEPTED).toBool()) {
            // Messages are stored under the ordered pair of ids, whoever sent them: peer 9 and
            // caller 4 are looked up as low 4, high 9. The highest id counts as the latest, not
            // the stamp.
            auto last =
                db_.exec(QStringLiteral("SELECT id, body, stamp FROM messages "
                                        "WHERE low = ? AND high = ? ORDER BY id DESC LIMIT 1"),
                         {qMin(peer, caller.user_id), qMax(peer, caller.user_id)});
            if (last && last->next()) {
                const Row message(*last);
                item[LATEST] = message.integer("id");
                item[PREVIEW] = message.text("body");
                item[STAMP] = message.integer("stamp");
            }
            // Counts what the peer sent after the last message read. With last_read 40 and
            // messages 39, 41 and 42 the result is 2; with no entry in `reads` the limit is 0.
            item[UNREAD] =
                db_.scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE recipient = ? AND "
                                          "sender = ? AND id > COALESCE((SELECT last_read FROM "
                                          "reads WHERE user_id = ? AND peer = ?), 0)"),
                           {caller.user_id, peer, caller.user_id, peer}, 0)
                    .toLongLong();
        }
        // The array takes a copy, so the item must be complete by now.
        list.append(item);
    }

    return ActionResult::ok({{ME, profile},
                             {ROOM, rooms_.snapshot(caller.user_id)},
                             {CONTACTS, list},
                             {SYSTEM, system_channel(caller.user_id, read, can_publish)},
                             {ONLINE_SUMMARY, summary}});
}

// `read` is the id of the last announcement the user has read, so higher ids are unread.
QJsonObject State::system_channel(qint64 user, qint64 read, bool can_publish) {
    QJsonObject channel{{CAN_PUBLISH, can_publish}, {PREVIEW, QString()}, {STAMP, 0}};
    // What one published oneself is not news to oneself, as in a friend's chat.
    channel[UNREAD] =
        db_.scalar(
               QStringLiteral("SELECT COUNT(*) FROM announcements WHERE id > ? AND sender != ?"),
               {read, user}, 0)
            .toLongLong();
    // The preview shows the newest announcement even if the user wrote or has read it, unlike the
    // count above.
    auto last =
        db_.exec(QStringLiteral("SELECT body, stamp FROM announcements ORDER BY id DESC LIMIT 1"));
    if (last && last->next()) {
        const Row announcement(*last);
        channel[PREVIEW] = announcement.text("body");
        channel[STAMP] = announcement.integer("stamp");
    }
    return channel;
}
