/*
 * Carries out the setup actions of a room as guarded read-check-write steps. Each action runs
 * through with_room, which opens the transaction and loads the room with its members, then refuses
 * requests made in the wrong phase or against outdated settings before anything is written.
 * Changes to the game, rules or match are made on the loaded record and end in settle, which
 * stores it and clears readiness. Package and readiness reports touch only the caller's member row
 * and notify directly.
 */
#include "room_setup.h"

#include "fields.h"
#include "invitations.h"
#include "matches.h"
#include "room_rules.h"
#include "room_store.h"

namespace {

using Protocol::Keys::GAME_ID;
using Protocol::Keys::MATCH_ID;
using Protocol::Keys::SELECTION;
// The status value, unlike Protocol::Keys::READY, which names a request field. It must stay above
// PACKAGE_STATES, which copies it during initialization in declaration order.
const QString READY = QStringLiteral("READY");
const QStringList PACKAGE_STATES = {READY, QStringLiteral("NEED_DOWNLOAD"),
                                    QStringLiteral("NEED_UPDATE"), QStringLiteral("DOWNLOADING"),
                                    QStringLiteral("PENDING_RESTART")};

// The selection is compared for equality, not order. With the room at 5, a request still carrying
// 4 gets 409, so a press made on an old screen cannot act on new settings; a missing or malformed
// number gets 400.
std::optional<ActionResult> stale_selection(const QJsonObject& body, const RoomRecord& room) {
    Protocol::Reader reader(body, Protocol::Reader::Mode::Exact);
    const auto selection = reader.integer(SELECTION, true);
    if (!selection)
        return ActionResult::fail(400, Fields::field_error(SELECTION));
    if (*selection != room.selection)
        return ActionResult::fail(409, QStringLiteral("房间的游戏或规则已更改，请确认后重试"));
    return std::nullopt;
}

// `match_id` names the match the press was meant for; "" before the first one.
std::optional<ActionResult> stale_match(const QJsonObject& body, const RoomRecord& room) {
    // Only a malformed match id is reported here; other bad fields of the body are not looked at.
    const auto pressed = Fields::parse<Protocol::MatchAction>(body);
    if (pressed.bad_key == MATCH_ID)
        return ActionResult::fail(400, Fields::field_error(MATCH_ID));
    // A request without the field skips the check. One that sends it must match exactly, so ""
    // fits only while the room has no match id.
    if (!pressed->match_id.isUndefined() && pressed->match_id.toString() != room.match_id)
        return ActionResult::fail(409, QStringLiteral("对局已变化，请确认后重试"));
    return std::nullopt;
}

// Stricter than a test for "PLAYING": a room whose match is over but which has not gone back to
// waiting is refused as well. `what` completes the message with the action's name.
std::optional<ActionResult> not_waiting(const RoomRecord& room, const QString& what) {
    if (room.phase != u"WAITING")
        return ActionResult::fail(409, QStringLiteral("只能在等待对局时%1").arg(what));
    return std::nullopt;
}

} // namespace

RoomSetup::RoomSetup(RoomStore& store, Invitations& invitations, Matches& matches)
    : store_(store), invitations_(invitations), matches_(matches) {}

// Membership and host checks happen inside the same transaction as the change, so they still hold
// when it writes. An empty `not_host` admits any member. `change` works on a loaded copy: edits to
// the room are lost unless it saves them, and a failure it returns keeps the transaction from
// committing.
ActionResult RoomSetup::with_room(const Caller& caller, const QJsonObject& body,
                                  const QString& not_host,
                                  const std::function<ActionResult(RoomAccess&)>& change) {
    return store_.run([&] {
        ActionResult failure;
        auto access = store_.access(caller, body, failure, not_host);
        return access ? change(*access) : failure;
    });
}

// Expects the record to be fully edited, since save writes its settings as they stand. The host's
// ready flag is cleared too. The notification's result becomes the action's result, so a failure
// there also undoes the save.
ActionResult RoomSetup::settle(RoomAccess& access) {
    if (!store_.save(access.room) || !store_.clear_ready(access.room.id))
        return ActionResult::fail(500, Errors::storage());
    return invitations_.changed(access.room.id, {});
}

ActionResult RoomSetup::switch_game(const Caller& caller, const QJsonObject& body) {
    return with_room(caller, body, QStringLiteral("只有房主可以更换游戏"), [&](RoomAccess& a) {
        if (auto refused = not_waiting(a.room, QStringLiteral("更换游戏")))
            return *refused;
        if (auto refused = stale_selection(body, a.room))
            return *refused;
        const auto change = Fields::parse<Protocol::SwitchGame>(body);
        const auto game_id = std::optional(change->game_id);
        if (game_id->isEmpty())
            return ActionResult::fail(400, Fields::field_error(GAME_ID));
        const auto game = RoomRules::game(store_.db(), *game_id);
        if (!game)
            return ActionResult::fail(404, QStringLiteral("游戏不存在或已下架"));
        // The client must name the version the catalog holds now; otherwise the room would be set
        // to rules its host does not have.
        if (change->rules != game->value(QStringLiteral("rules_version")))
            return ActionResult::fail(409, QStringLiteral("游戏版本已更新，请先更新游戏"));
        // Nobody is dropped to make room: three members and a limit of 2 leave the old game in
        // place.
        if (a.members.size() > RoomRules::max_players(*game))
            return ActionResult::fail(409, QStringLiteral("房间人数超过这个游戏的人数上限"));
        // The limits and version are copied into the room, and start() reads the minimum from
        // there, so a later catalog change does not move them until the next switch. The old rule
        // values are discarded for the new game's defaults.
        a.room.game_id = *game_id;
        a.room.rules = game->value(QStringLiteral("rules_version"));
        a.room.max_players = RoomRules::max_players(*game);
        a.room.min_players = RoomRules::min_players(*game);
        a.room.game_config = RoomRules::defaults(*game);
        // Raised before settle so that the new number is saved with the settings it stands for;
        // requests prepared for the old game then fail stale_selection.
        ++a.room.selection;
        // What each member's device holds of the new game is theirs to report.
        if (!store_.reset_package_status(a.room.id))
            return ActionResult::fail(500, Errors::storage());
        return settle(a);
    });
}

ActionResult RoomSetup::configure(const Caller& caller, const QJsonObject& body) {
    return with_room(caller, body, QStringLiteral("只有房主可以调整规则"), [&](RoomAccess& a) {
        if (auto refused = not_waiting(a.room, QStringLiteral("调整规则")))
            return *refused;
        if (auto refused = stale_selection(body, a.room))
            return *refused;
        if (a.room.game_id.isEmpty())
            return ActionResult::fail(409, QStringLiteral("房间还没有选择游戏"));
        const auto rules = Fields::parse<Protocol::Configure>(body);
        if (rules->game_id != a.room.game_id)
            return ActionResult::fail(409, QStringLiteral("房间的游戏已更换，请重新设置规则"));
        // Options are read afresh from the catalog, so a choice withdrawn since the last change is
        // replaced by its default even if the host did not touch it.
        const auto game = RoomRules::game(store_.db(), a.room.game_id);
        if (!game)
            return ActionResult::fail(404, QStringLiteral("游戏不存在或已下架"));
        QJsonObject config;
        const QString error = RoomRules::apply(*game, a.room.game_config, rules->payload, config);
        if (!error.isEmpty())
            return ActionResult::fail(400, error);
        // Sending the rules already in force succeeds without raising `selection`, so nobody loses
        // readiness and no pending request goes stale.
        if (config == a.room.game_config)
            return ActionResult::ok();
        a.room.game_config = config;
        ++a.room.selection;
        return settle(a);
    });
}

ActionResult RoomSetup::package_state(const Caller& caller, const QJsonObject& body) {
    const auto report = Fields::parse<Protocol::PackageState>(body);
    const auto status = std::optional(report->package_status);
    // An unknown status is refused before a transaction is opened.
    if (!PACKAGE_STATES.contains(*status))
        return ActionResult::fail(400, Fields::field_error(Protocol::Keys::PACKAGE_STATUS));
    return with_room(caller, body, {}, [&](RoomAccess& a) {
        if (auto refused = stale_selection(body, a.room))
            return *refused;
        // A package report is valid for one game and one rules version. Without this check, a late
        // report about the previous game could mark a member as ready to play the new one.
        if (a.room.game_id.isEmpty() || report->game_id != a.room.game_id ||
            report->rules != a.room.rules)
            return ActionResult::fail(409, QStringLiteral("房间的游戏已更换，请确认后重试"));
        // Repeated reports end here, with no write and no notification to the room.
        if (a.me.package_status == *status)
            return ActionResult::ok();
        // Any status but "READY" also withdraws the member's readiness within the same update.
        if (!store_.set_package_status(caller.user_id, *status))
            return ActionResult::fail(500, Errors::storage());
        return invitations_.changed(a.room.id, {});
    });
}

ActionResult RoomSetup::ready(const Caller& caller, const QJsonObject& body) {
    const auto asked = Fields::parse<Protocol::Ready>(body);
    if (asked.bad_key == Protocol::Keys::READY)
        return ActionResult::fail(400, Fields::field_error(Protocol::Keys::READY));
    const QJsonValue wanted = asked->ready;
    return with_room(caller, body, {}, [&](RoomAccess& a) {
        // start() does not look at the host's flag, so there is nothing for the host to set.
        if (a.is_host(caller.user_id))
            return ActionResult::fail(400, QStringLiteral("房主无需准备"));
        if (a.room.game_id.isEmpty())
            return ActionResult::fail(409, QStringLiteral("房间还没有选择游戏"));
        // Only a running match blocks this, so members can get ready for the next one before the
        // room returns to waiting.
        if (a.room.phase == u"PLAYING")
            return ActionResult::fail(409, QStringLiteral("对局进行中"));
        if (auto refused = stale_selection(body, a.room))
            return *refused;
        if (auto refused = stale_match(body, a.room))
            return *refused;
        // Withdrawing readiness is allowed whatever the package status; only declaring it needs
        // the package.
        if (wanted.toBool() && a.me.package_status != READY)
            return ActionResult::fail(409, QStringLiteral("请先下载或更新游戏包"));
        if (a.me.ready == wanted.toBool())
            return ActionResult::ok();
        if (!store_.set_ready(caller.user_id, wanted.toBool()))
            return ActionResult::fail(500, Errors::storage());
        return invitations_.changed(a.room.id, {});
    });
}

// Phases other than "PLAYING" are accepted, so a finished match can be followed by another without
// passing through waiting().
ActionResult RoomSetup::start(const Caller& caller, const QJsonObject& body) {
    return with_room(caller, body, QStringLiteral("只有房主可以开始对局"), [&](RoomAccess& a) {
        if (a.room.phase == u"PLAYING")
            return ActionResult::fail(409, QStringLiteral("对局已经开始"));
        if (auto refused = stale_match(body, a.room))
            return *refused;
        if (a.room.game_id.isEmpty())
            return ActionResult::fail(409, QStringLiteral("请先选择游戏"));
        // With a minimum of 3 and two members, one is missing and the message says 1; zero or less
        // means enough are present.
        const qint64 missing = a.room.min_players - a.members.size();
        if (missing > 0)
            return ActionResult::fail(409, QStringLiteral("还需 %1 人才能开始").arg(missing));
        QList<qint64> players;
        // The host is excused from readiness but not from having the package. `players` follows
        // the order of members(), which is by seat.
        for (const RoomMemberRecord& member : std::as_const(a.members)) {
            if (member.user != a.room.host && !member.ready)
                return ActionResult::fail(409, QStringLiteral("还有成员未准备"));
            if (member.package_status != READY)
                return ActionResult::fail(409, QStringLiteral("还有成员的游戏包未就绪"));
            players << member.user;
        }
        // Must come before settle, which saves the room as begin leaves it and clears readiness,
        // so everyone has to confirm again for the following match.
        if (auto refused = matches_.begin(a.room, players))
            return *refused;
        return settle(a);
    });
}

// Applies only to a room whose match is over. The other two phases get separate messages, and
// stale_match keeps a delayed press from closing a later match than the one it was meant for.
ActionResult RoomSetup::waiting(const Caller& caller, const QJsonObject& body) {
    return with_room(
        caller, body, QStringLiteral("只有房主可以让房间回到等待"), [&](RoomAccess& a) {
            if (a.room.phase == u"WAITING")
                return ActionResult::fail(409, QStringLiteral("房间已在等待中"));
            if (a.room.phase == u"PLAYING")
                return ActionResult::fail(409, QStringLiteral("对局进行中，不能回到等待房"));
            if (auto refused = stale_match(body, a.room))
                return *refused;
            if (!matches_.end(a.room))
                return ActionResult::fail(500, Errors::storage());
            return settle(a);
        });
}
