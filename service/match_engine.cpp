/*
 * Drives running matches: it shows a player the current state, applies moves and lets deadlines
 * take effect. The game's rules compute each new state, Matches records it with the step that
 * caused it, and RoomStore saves the room beside it. snapshot() and command() first call settle(),
 * so an overdue deadline is applied before anyone sees or changes the match, even if the timer has
 * not fired yet. Both expire() and settle() return the users to notify, and the callers add them
 * to their own result.
 */
#include "match_engine.h"

#include "database.h"
#include "fields.h"
#include "games/game_rules.h"
#include "matches.h"
#include "room_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Protocol::Keys::MATCH_ID;
using Protocol::Keys::NONCE;
using Protocol::Keys::PAYLOAD;
using Protocol::Keys::REVISION;

// Revision is read when the answer is built, so after a move it has to be called once record() is
// done.
QJsonObject answer(const MatchRecord& match, QJsonObject extra = {}) {
    extra[Protocol::Keys::ID] = match.id;
    extra[REVISION] = match.revision;
    return extra;
}

ActionResult no_rules() {
    return ActionResult::fail(501, QStringLiteral("这个游戏暂不支持联机对局"));
}

// Whether `payload` says what the logged command `accepted` said: every
// field the rules read is the same, whatever else either carries.
bool same_move(const QJsonValue& accepted, const QJsonValue& payload) {
    // Walks the accepted command, not the payload, so additional payload fields are ignored at
    // each depth: accepted {"x":3} matches {"x":3,"t":9} but not {"x":4}.
    if (accepted.isObject()) {
        const QJsonObject fields = accepted.toObject();
        const QJsonObject given = payload.toObject();
        if (!payload.isObject())
            return false;
        for (auto field = fields.begin(); field != fields.end(); ++field)
            if (!given.contains(field.key()) || !same_move(field.value(), given.value(field.key())))
                return false;
        return true;
    }
    if (accepted.isArray()) {
        const QJsonArray items = accepted.toArray();
        const QJsonArray given = payload.toArray();
        // Arrays get no such leeway: length and order have to agree.
        if (!payload.isArray() || items.size() != given.size())
            return false;
        for (qsizetype i = 0; i < items.size(); ++i)
            if (!same_move(items[i], given[i]))
                return false;
        return true;
    }
    // Plain values compare with their type, so 3 and "3" differ.
    return accepted == payload;
}

// Room members and match players can differ, as a player may have left the room and a member may
// not be playing. Members 1, 2, 5 and players 1, 2, 3 give 1, 2, 3, 5.
QSet<qint64> told_of(RoomStore& store, const MatchRecord& match) {
    QSet<qint64> users = store.member_ids(match.room_id);
    for (qint64 player : match.players)
        users << player;
    return users;
}

} // namespace

MatchEngine::MatchEngine(RoomStore& store, Matches& matches) : store_(store), matches_(matches) {}

QSet<qint64> MatchEngine::expire(const QString& match_id, qint64 now_ms) {
    // Stays empty unless a new state was stored, so a deadline that changed nothing notifies
    // nobody.
    QSet<qint64> told;
    store_.run([&] {
        auto match = matches_.find(match_id);
        const GameRules* rules = match ? Matches::rules_of(*match) : nullptr;
        // The match is read afresh, since it may have ended or lost its deadline after the timer
        // was set. A deadline of 0 or less means none.
        if (!match || !rules || match->ended || match->deadline_ms <= 0)
            return ActionResult::ok();
        const QJsonObject next = rules->advance(match->state, now_ms);
        auto room = store_.find(match->room_id);
        // An unchanged state means nothing was due. MatchClock drops a deadline before reporting
        // it, so without arming it again the match would wait for a timer that no longer exists.
        if (next == match->state || !room) {
            // Early, or a deadline of a change that did not stay: the stored one holds.
            matches_.arm(match->id, match->deadline_ms);
            return ActionResult::ok();
        }
        // A clock step belongs to no player: user 0, no nonce and no command content.
        const MatchStep step{QStringLiteral("clock"), 0, {}, {}, now_ms};
        if (!matches_.record(*match, *room, next, step) || !store_.save(*room))
            return ActionResult::fail(500, Errors::storage());
        told = told_of(store_, *match);
        return ActionResult::ok();
    });
    return told;
}

QSet<qint64> MatchEngine::settle(const QJsonObject& body, qint64 now_ms) {
    // A body that does not parse settles nothing; refusing it is left to the caller's own checks.
    const auto named = Fields::parse<Protocol::RoomAction>(body);
    if (!named.ok())
        return {};
    // Most calls find the clock far from its deadline: one read, and no write
    // transaction for them.
    QString match_id;
    qint64 deadline = 0;
    if (auto row = store_.db().exec(
            QStringLiteral("SELECT m.id, m.deadline_ms FROM rooms r JOIN matches m ON m.id = "
                           "r.match_id WHERE r.id = ? AND r.phase = 'PLAYING' AND m.ended_at = 0"),
            {named->room_id.toString()});
        row && row->next()) {
        match_id = row->value(0).toString();
        deadline = row->value(1).toLongLong();
    }
    // A deadline equal to now has come. No matching row leaves it at 0, which ends here too. The
    // match may change between this read and expire(), which is why expire() checks it again.
    if (deadline <= 0 || deadline > now_ms)
        return {};
    return expire(match_id, now_ms);
}

ActionResult MatchEngine::snapshot(const Caller& caller, const QJsonObject& body) {
    // The same moment serves the deadline and the view, so the view cannot show time left on a
    // deadline that was judged to be over.
    const qint64 now = Matches::now_ms();
    const QSet<qint64> told = settle(body, now);
    // Only reads: no write transaction, so answering views never waits for the writer.
    ActionResult result = [&] {
        ActionResult failure;
        const auto access = store_.access(caller, body, failure);
        if (!access)
            return failure;
        const auto match =
            access->room.match_id.isEmpty() ? std::nullopt : matches_.find(access->room.match_id);
        if (!match)
            return ActionResult::fail(409, QStringLiteral("房间当前没有对局"));
        const GameRules* rules = Matches::rules_of(*match);
        // Built for the caller's user id, so the rules decide what this player gets to see. A game
        // without rules gives an empty view here, whereas command() refuses it.
        const QJsonObject view =
            rules ? rules->view(match->state, caller.user_id, now) : QJsonObject();
        return ActionResult::ok(answer(*match, {{Protocol::Keys::SNAPSHOT, view}}));
    }();
    // Set even if the caller was refused, because settle() may already have changed the match for
    // others.
    result.changed = told;
    return result;
}

ActionResult MatchEngine::command(const Caller& caller, const QJsonObject& body) {
    const auto command = Fields::parse<Protocol::Command>(body);
    const auto match_id = std::optional(command->match_id.toString());
    if (match_id->isEmpty())
        return ActionResult::fail(400, Fields::field_error(MATCH_ID));
    if (command.bad_key == REVISION)
        return ActionResult::fail(400, Fields::field_error(REVISION));
    const auto revision = std::optional(command->revision);
    const auto nonce = std::optional(command->nonce);
    if (nonce->isEmpty() || nonce->size() > MAX_NONCE || Fields::has_control(*nonce))
        return ActionResult::fail(400, Fields::field_error(NONCE));
    if (!command->payload.isObject())
        return ActionResult::fail(400, Fields::field_error(PAYLOAD));
    const QJsonObject payload = command->payload.toObject();
    // Measured in compact form, so spacing in the request does not count against the limit.
    if (QJsonDocument(payload).toJson(QJsonDocument::Compact).size() > MAX_PAYLOAD)
        return ActionResult::fail(413, QStringLiteral("操作内容过大"));

    // One moment for the clock and the move, so the move is judged at the time it was made.
    const qint64 now = Matches::now_ms();
    // Runs ahead of the move in a store_.run of its own. A move that comes after the deadline
    // therefore meets the state the clock has produced.
    QSet<qint64> told = settle(body, now);
    ActionResult result = store_.run([&] {
        ActionResult failure;
        auto access = store_.access(caller, body, failure);
        if (!access)
            return failure;
        RoomRecord& room = access->room;
        // The client may still show a match that the room has since replaced.
        if (room.match_id != *match_id)
            return ActionResult::fail(409, QStringLiteral("对局已变化，请返回房间后重试"));
        auto match = matches_.find(room.match_id);
        if (!match)
            return ActionResult::fail(409, QStringLiteral("房间当前没有对局"));
        if (!match->players.contains(caller.user_id))
            return ActionResult::fail(403, QStringLiteral("你不在这场对局中"));
        // A retry of a move that applied: its first answer was lost on the way.
        // The same nonce with another move is a mistake, not a retry.
        if (const auto logged = matches_.logged(match->id, caller.user_id, *nonce))
            return same_move(*logged, payload)
                       ? ActionResult::ok(answer(*match))
                       : ActionResult::fail(409,
                                            QStringLiteral("操作编号已用于另一步，请重新操作"));
        const GameRules* rules = Matches::rules_of(*match);
        if (!rules)
            return no_rules();
        // This check and the revision check come after the retry lookup on purpose: the first try
        // may itself have ended the match or raised the revision, and its retry would then be
        // refused.
        if (match->ended || room.phase != u"PLAYING")
            return ActionResult::fail(409, QStringLiteral("对局已经结束"));
        // The move has to be made on the latest state. A player who saw revision 7 while the match
        // is now at 8 is refused and has to look again.
        if (*revision != match->revision)
            return ActionResult::fail(409, QStringLiteral("对局已更新，请按最新局面重新操作"));
        // A refused move comes back as an error text, and nothing is stored for it.
        const GameRules::Change change = rules->apply(match->state, caller.user_id, payload, now);
        if (!change.error.isEmpty())
            return ActionResult::fail(409, change.error);
        // Logs the command as the rules accepted it, not the raw payload. This is what same_move()
        // later compares a retry with.
        const MatchStep step{QStringLiteral("command"), caller.user_id, *nonce, change.accepted,
                             now};
        // The room is saved after record(), which is handed it as well.
        if (!matches_.record(*match, room, change.state, step) || !store_.save(room))
            return ActionResult::fail(500, Errors::storage());
        ActionResult done = ActionResult::ok(answer(*match));
        done.changed = told_of(store_, *match);
        return done;
    });
    // Adds the users affected by the deadline, who have to hear of it even if the move itself was
    // refused.
    result.changed.unite(told);
    return result;
}
