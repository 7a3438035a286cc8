/*
 * Handles how users find, inspect, enter, create and leave rooms, and how a host removes a member.
 * Requests are parsed first; the methods that change a room then do their checks and writes inside
 * store_.run. inspect and join share entry_of and refusal, so a room is shown and entered under
 * the same conditions. Changes finish in invitations_.changed, which is handed the members from
 * before the change.
 */
#include "room_membership.h"

#include "fields.h"
#include "invitations.h"
#include "matches.h"
#include "room_rules.h"
#include "room_store.h"

#include <QRegularExpression>

namespace {

using namespace Protocol::Keys;

QJsonObject id_only(const QString& id) {
    return {{ID, id}};
}

} // namespace

RoomMembership::RoomMembership(RoomStore& store, Invitations& invitations, Matches& matches)
    : store_(store), invitations_(invitations), matches_(matches) {}

// The code is matched as text, so leading zeros count: "0042" is valid and "42" is not. Only the
// room's id is returned; whether the caller may enter is left to inspect and join.
ActionResult RoomMembership::lookup(const Caller&, const QJsonObject& body) {
    static const QRegularExpression FOUR_DIGITS(QStringLiteral("^[0-9]{4}$"));
    const auto asked = Fields::parse<Protocol::Lookup>(body);
    const QString& code = asked->code;
    if (!asked.ok() || !FOUR_DIGITS.match(code).hasMatch())
        return ActionResult::fail(400, QStringLiteral("请输入四位数字房号"));
    const auto id = store_.open_room_with_code(code);
    if (!id)
        return ActionResult::fail(404, QStringLiteral("没有找到这个房号的房间"));
    return ActionResult::ok(id_only(*id));
}

// Sets `failure` only when it returns nothing. A bad or empty room id is reported before a bad
// invitation id; a negative invitation id is refused, while 0 passes.
std::optional<RoomMembership::Entry> RoomMembership::entry_of(const QJsonObject& body,
                                                              ActionResult& failure) {
    const auto target = Fields::parse<Protocol::Inspect>(body);
    const QString room_id = target->room_id.toString();
    if (target.bad_key == ROOM_ID || room_id.isEmpty()) {
        failure = ActionResult::fail(400, Fields::field_error(ROOM_ID));
        return std::nullopt;
    }
    if (!target.ok() || target->invite_id < 0) {
        failure = ActionResult::fail(400, Fields::field_error(INVITE_ID));
        return std::nullopt;
    }
    return Entry{room_id, target->invite_id};
}

// Nothing returned means the user may enter or is already inside, which `member` tells apart.
// `room` is filled only once an open room has been found, so callers must not use it after a
// refusal.
std::optional<ActionResult> RoomMembership::refusal(qint64 user, const Entry& entry,
                                                    RoomRecord& room, bool& member) {
    if (auto refused = invitations_.check(user, entry.invite_id, entry.room_id))
        return refused;
    const auto found = store_.find(entry.room_id);
    if (!found || !found->open)
        return ActionResult::fail(404, RoomStore::not_found());
    room = *found;
    const QString current = store_.room_of(user);
    member = current == room.id;
    // Must come before the checks below: someone already in a full or playing room would otherwise
    // be told that they cannot join it.
    if (member)
        return std::nullopt;
    if (!current.isEmpty())
        return ActionResult::fail(409, QStringLiteral("你已在其他房间中，请先离开"));
    if (room.phase == u"PLAYING")
        return ActionResult::fail(409, QStringLiteral("对局进行中，暂时不能加入"));
    // With max_players 2 the second member is still let in, and a third finds two there and is
    // refused.
    if (store_.members(room.id).size() >= room.max_players)
        return ActionResult::fail(409, QStringLiteral("房间已满"));
    return std::nullopt;
}

// Changes nothing and reserves no place: the room may fill up or start playing before the user
// joins, so join runs the same checks again.
ActionResult RoomMembership::inspect(const Caller& caller, const QJsonObject& body) {
    ActionResult failure;
    const auto entry = entry_of(body, failure);
    if (!entry)
        return failure;
    RoomRecord room;
    bool member = false;
    if (auto refused = refusal(caller.user_id, *entry, room, member))
        return *refused;
    return ActionResult::ok({{ID, room.id},
                             {CODE, room.code},
                             {GAME_ID, room.game_id},
                             {RULES, room.rules},
                             {PHASE, room.phase},
                             {OCCUPANTS, store_.members(room.id).size()},
                             {CAPACITY, room.max_players}});
}

ActionResult RoomMembership::join(const Caller& caller, const QJsonObject& body) {
    ActionResult failure;
    const auto entry = entry_of(body, failure);
    if (!entry)
        return failure;
    // The checks run in the same store_.run as the insertion, so that the decision and the new
    // member belong together.
    return store_.run([&] {
        RoomRecord room;
        bool member = false;
        if (auto refused = refusal(caller.user_id, *entry, room, member))
            return *refused;
        // A join retried after a lost answer finds the user already in.
        if (member)
            return ActionResult::ok(id_only(room.id));
        // The rules are compared only when the room has a game. The body is parsed a second time
        // here because entry_of reads it as an Inspect, without the rules.
        if (!room.game_id.isEmpty() && Fields::parse<Protocol::Join>(body)->rules != room.rules)
            return ActionResult::fail(
                409, QStringLiteral("游戏版本与房间规则不一致，请更新游戏后再加入"));
        // Read before add_member, so the set lacks the newcomer.
        const QSet<qint64> before = store_.member_ids(room.id);
        if (!store_.add_member(room.id, caller.user_id))
            return ActionResult::fail(500, Errors::storage());
        return invitations_.changed(room.id, before, id_only(room.id));
    });
}

// Makes the caller host and first member of a new room, with or without a game. A user who is in
// any room already is refused.
ActionResult RoomMembership::create(const Caller& caller, const QJsonObject& body) {
    const auto asked = Fields::parse<Protocol::Create>(body);
    if (!asked.ok())
        return ActionResult::fail(400, Fields::field_error(asked.bad_key));
    // A missing game_id is treated like an empty one: the room is created without a game, and the
    // rules and payload sent along are not looked at.
    const auto game_id = std::optional(asked->game_id.value_or(QString()));
    return store_.run([&] {
        if (!store_.room_of(caller.user_id).isEmpty())
            return ActionResult::fail(409, QStringLiteral("你已在房间中，请先离开当前房间"));
        RoomRecord room;
        room.host = caller.user_id;
        if (!game_id->isEmpty()) {
            const auto game = RoomRules::game(store_.db(), *game_id);
            if (!game)
                return ActionResult::fail(404, QStringLiteral("游戏不存在或已下架"));
            // The client must hold the rules version now published, since the room takes that
            // version as its own below.
            if (asked->rules != game->value(QStringLiteral("rules_version")))
                return ActionResult::fail(409, QStringLiteral("游戏版本已更新，请先更新游戏"));
            const QString error = RoomRules::apply(*game, {}, asked->payload, room.game_config);
            if (!error.isEmpty())
                return ActionResult::fail(400, error);
            room.game_id = *game_id;
            // The room keeps its own copy of the version, which join compares with later, so
            // publishing the game again does not alter what this room expects.
            room.rules = game->value(QStringLiteral("rules_version"));
            room.max_players = RoomRules::max_players(*game);
            room.min_players = RoomRules::min_players(*game);
        }
        // This method sets no room id itself, and add_member needs one, so the insertion has to
        // come first.
        if (!store_.insert(room))
            return ActionResult::fail(503, QStringLiteral("当前房间太多，请稍后再试"));
        if (!store_.add_member(room.id, caller.user_id))
            return ActionResult::fail(500, Errors::storage());
        return invitations_.changed(room.id, {}, id_only(room.id));
    });
}

// The room does not outlive its host: when the host leaves, or the only member does, its match is
// ended and the room closed. Anyone else is just removed.
ActionResult RoomMembership::leave(const Caller& caller, const QJsonObject& body) {
    return store_.run([&] {
        ActionResult failure;
        auto access = store_.access(caller, body, failure);
        if (!access)
            return failure;
        // Taken before the change, so that a closed room's members and the one who leaves are
        // still in the set given to changed.
        const QSet<qint64> before = store_.member_ids(access->room.id);
        const bool ok = access->is_host(caller.user_id) || before.size() == 1
                            ? matches_.end(access->room) && store_.save(access->room) &&
                                  store_.close(access->room.id)
                            : store_.remove_member(caller.user_id);
        if (!ok)
            return ActionResult::fail(500, Errors::storage());
        return invitations_.changed(access->room.id, before);
    });
}

// Checks only the peer field itself; the room and the caller's right to act on it are left to
// store_.access, which gets the same body.
ActionResult RoomMembership::kick(const Caller& caller, const QJsonObject& body) {
    const auto kick = Fields::parse<Protocol::Kick>(body);
    if (kick.bad_key == Protocol::Keys::PEER)
        return ActionResult::fail(400, Fields::field_error(Protocol::Keys::PEER));
    const auto peer = std::optional(kick->peer);
    return store_.run([&] {
        ActionResult failure;
        auto access = store_.access(caller, body, failure, QStringLiteral("只有房主可以移出成员"));
        if (!access)
            return failure;
        // A host who removed themselves would leave the room standing without a host; leave closes
        // it instead.
        if (*peer == caller.user_id)
            return ActionResult::fail(400, QStringLiteral("不能移出自己"));
        const QSet<qint64> before = store_.member_ids(access->room.id);
        // remove_member is given only a user id, no room. Without this check a host could take a
        // user out of a different room.
        if (!before.contains(*peer))
            return ActionResult::fail(404, QStringLiteral("对方不在这个房间中"));
        if (access->room.phase == u"PLAYING")
            return ActionResult::fail(409, QStringLiteral("对局进行中，不能移出成员"));
        if (!store_.remove_member(*peer))
            return ActionResult::fail(500, Errors::storage());
        return invitations_.changed(access->room.id, before);
    });
}
