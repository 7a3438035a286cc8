/*
 * Stores room invitations as chat messages and keeps the card in each one in step with its room.
 * The card is JSON in the message's extra column: invite() writes it, check() reads the deadline
 * back from it when someone wants to use the invitation, and refresh() rebuilds it after the room
 * changes. Callers reach refresh() through changed(), which also gathers the users to notify and
 * has to run once the room's change is stored.
 */
#include "invitations.h"

#include "contacts.h"
#include "database.h"
#include "digest.h"
#include "fields.h"
#include "room_store.h"
#include "row.h"

#include <QDateTime>
#include <QJsonDocument>

namespace {

using namespace Protocol::Keys;

QString text_of(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

Invitations::Invitations(RoomStore& store) : store_(store) {}

// A closed room yields an empty code and 0 occupants whatever count is passed in. The game id is
// left out, not sent empty, when the room has no game.
QJsonObject Invitations::card(const RoomRecord& room, qint64 occupants, qint64 deadline) {
    QJsonObject card{{CODE, room.open ? room.code : QString()},
                     {RULE_SUMMARY, text_of(room.game_config)},
                     {OCCUPANTS, room.open ? occupants : 0},
                     {CAPACITY, room.max_players},
                     {DEADLINE, deadline}};
    if (!room.game_id.isEmpty())
        card[GAME_ID] = room.game_id;
    return card;
}

ActionResult Invitations::invite(const Caller& caller, const QJsonObject& body) {
    const auto invite = Fields::parse<Protocol::Invite>(body);
    const auto peer = std::optional(invite->peer);
    if (*peer <= 0)
        return ActionResult::fail(400, Fields::field_error(PEER));
    if (*peer == caller.user_id)
        return ActionResult::fail(400, QStringLiteral("不能邀请自己"));
    const auto nonce = std::optional(invite->nonce);
    if (!Digest::is_lower_hex(*nonce, 32))
        return ActionResult::fail(400, Fields::field_error(NONCE));
    // The search for an earlier copy and the insert share one store_.run, so a retry is judged
    // against what is already stored.
    Database& db = store_.db();
    return store_.run([&] {
        auto earlier = db.exec(QStringLiteral("SELECT recipient, room_id FROM messages "
                                              "WHERE sender = ? AND nonce = ?"),
                               {caller.user_id, *nonce});
        if (earlier && earlier->next()) {
            // The same invitation again: it did arrive the first time.
            const Row message(*earlier);
            // A true retry has the same recipient and room. It succeeds with an empty changed set,
            // so nobody is notified twice, and it is answered before the friend and seat checks,
            // which may have stopped holding since the first try.
            if (message.integer("recipient") == *peer &&
                message.text("room_id") == invite->room_id.toString())
                return ActionResult::ok();
            return ActionResult::fail(409, QStringLiteral("这个邀请编号已用于另一条消息"));
        }
        if (!Contacts::are_friends(db, caller.user_id, *peer))
            return ActionResult::fail(403, QStringLiteral("只能邀请好友"));
        ActionResult failure;
        // On refusal access() returns nothing and leaves the reason in failure.
        const auto access = store_.access(caller, body, failure);
        if (!access)
            return failure;
        for (const RoomMemberRecord& member : access->members)
            if (member.user == *peer)
                return ActionResult::fail(409, QStringLiteral("对方已在房间中"));
        if (access->members.size() >= access->room.max_players)
            return ActionResult::fail(409, QStringLiteral("房间已满"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QJsonObject extra =
            card(access->room, access->members.size(), now + LIFETIME_SECONDS);
        // The smaller user id goes into low and the larger into high, so both directions share one
        // pair: 9 inviting 4 and 4 inviting 9 both store low 4, high 9. The sender column keeps
        // the direction.
        if (!db.exec(QStringLiteral("INSERT INTO messages(low, high, sender, recipient, body, "
                                    "stamp, nonce, room_id, extra) "
                                    "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {qMin(caller.user_id, *peer), qMax(caller.user_id, *peer), caller.user_id,
                      *peer, QStringLiteral("[房间邀请]"), now, *nonce, access->room.id,
                      text_of(extra)}))
            return ActionResult::fail(500, Errors::storage());
        ActionResult result = ActionResult::ok();
        result.changed << caller.user_id << *peer;
        return result;
    });
}

std::optional<ActionResult> Invitations::check(qint64 user, qint64 invite_id,
                                               const QString& room_id) {
    // 0 means no invitation is being used, so there is nothing to refuse.
    if (invite_id == 0)
        return std::nullopt;
    auto row = store_.db().exec(
        QStringLiteral("SELECT recipient, room_id, extra FROM messages WHERE id = ?"), {invite_id});
    if (!row || !row->next())
        return ActionResult::fail(403, QStringLiteral("这条邀请不是发给你的"));
    const Row invitation(*row);
    // An empty stored room_id marks a message that is no invitation, and it is refused even if the
    // room_id asked for is empty too. The answer is the same as for an unknown id, so it does not
    // reveal that the message exists.
    if (invitation.integer("recipient") != user || invitation.text("room_id").isEmpty() ||
        invitation.text("room_id") != room_id)
        return ActionResult::fail(403, QStringLiteral("这条邀请不是发给你的"));
    // The deadline itself is already too late: a card sent at 1000 expires at 1600 and works up to
    // 1599. A card without a deadline reads as 0 and counts as expired.
    const qint64 deadline = invitation.object("extra").value(DEADLINE).toInteger();
    if (deadline <= QDateTime::currentSecsSinceEpoch())
        return ActionResult::fail(410, QStringLiteral("邀请已过期"));
    return std::nullopt;
}

QSet<qint64> Invitations::refresh(const QString& room_id) {
    QSet<qint64> users;
    const auto room = store_.find(room_id);
    if (!room)
        return users;
    const qint64 occupants = store_.members(room_id).size();
    Database& db = store_.db();
    auto rows = db.exec(
        QStringLiteral("SELECT id, sender, recipient, extra FROM messages WHERE room_id = ?"),
        {room_id});
    if (!rows)
        return users;
    // Changes are collected first and written after finish(), so no row is updated while the query
    // over the same table is still open.
    QList<std::pair<qint64, QJsonObject>> updates;
    // Reads whichever row the query stands on, so one Row serves the whole loop.
    const Row message(*rows);
    while (rows->next()) {
        const QJsonObject old = message.object("extra");
        // The old deadline is carried over, so a change of the room does not extend an invitation.
        const QJsonObject now = card(*room, occupants, old.value(DEADLINE).toInteger());
        if (now == old)
            continue;
        updates.append({message.integer("id"), now});
        users << message.integer("sender") << message.integer("recipient");
    }
    rows->finish();
    for (const auto& [id, extra] : updates)
        db.exec(QStringLiteral("UPDATE messages SET extra = ? WHERE id = ?"), {text_of(extra), id});
    return users;
}

// `before` has to be taken before the change, as someone who left is no longer among the members.
// If 1 and 2 were in the room, 2 leaves, and a card from 1 to 3 changes, the answer goes to 1, 2
// and 3.
ActionResult Invitations::changed(const QString& room_id, QSet<qint64> before, QJsonObject body) {
    ActionResult result = ActionResult::ok(std::move(body));
    result.changed = std::move(before);
    result.changed.unite(store_.member_ids(room_id));
    result.changed.unite(refresh(room_id));
    return result;
}
