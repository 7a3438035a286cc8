/*
 * Wires the room services together over one shared store and match table, and drives the two
 * things that happen without a member's request: match deadlines and the closing of idle rooms. An
 * armed deadline goes from the matches to the clock, from there to the engine's expiry, and the
 * users that returns go to the push callback. Requests take another path: a table maps action
 * names to methods of the services, which report through their result. The timers do nothing until
 * they are started, which needs an open database.
 */
#include "rooms.h"

#include "core/protocol/keys.h"
#include "core/protocol/protocol.h"
#include "database.h"
#include "records.h"

#include <QJsonArray>

// The services keep pointers or references to one another, so the declaration order of the members
// matters: the store and matches come before what uses them, and the engine and push callback
// before the clock whose callback calls both.
Rooms::Rooms(Database& db, Push push)
    : db_(db), store_(db), invitations_(store_), matches_(db),
      membership_(store_, invitations_, matches_), setup_(store_, invitations_, matches_),
      results_(db), engine_(store_, matches_), push_(std::move(push)),
      clock_([this](const QString& match_id, qint64 now_ms) {
          push_(engine_.expire(match_id, now_ms));
      }) {
    matches_.on_armed(
        [this](const QString& match_id, qint64 deadline_ms) { clock_.arm(match_id, deadline_ms); });
}

void Rooms::start_clocks() {
    // Deadlines stored before this process started were never announced through on_armed, so they
    // are armed here from the table.
    for (const auto& [match_id, deadline_ms] : matches_.deadlines())
        clock_.arm(match_id, deadline_ms);
    if (!db_.dialect().postgres())
        return;
    // Whichever instance comes first handles a deadline: expire() re-reads
    // the match under the database-wide writer lock, so a second attempt
    // finds the clock already moved and changes nothing.
    due_poll_.setInterval(DUE_POLL_MS);
    // Rooms is no QObject, so the clock serves as the connection's context. Each call of this
    // method adds another connection; call it once.
    QObject::connect(&due_poll_, &QTimer::timeout, &clock_, [this] {
        const qint64 now = Matches::now_ms();
        // The ids are collected first, so the query is finished before expire() writes to the same
        // database. A failed query leaves the list empty and the next tick tries again.
        QStringList due;
        if (auto rows = db_.exec(QStringLiteral("SELECT id FROM matches WHERE ended_at = 0 AND "
                                                "deadline_ms > 0 AND deadline_ms <= ? ORDER BY "
                                                "deadline_ms LIMIT 100"),
                                 {now})) {
            const Row match(*rows);
            while (rows->next())
                due << match.text("id");
        }
        for (const QString& match_id : due)
            push_(engine_.expire(match_id, now));
    });
    due_poll_.start();
}

void Rooms::close_idle_rooms(qint64 idle_seconds) {
    // A quarter of the idle time, in milliseconds, kept between half a second and a minute: 120
    // idle seconds give a sweep every 30 seconds, 600 would give 150 and are cut to 60.
    idle_sweep_.setInterval(int(qBound(qint64(500), idle_seconds * 250, qint64(60'000))));
    QObject::connect(&idle_sweep_, &QTimer::timeout, &clock_, [this, idle_seconds] {
        QSet<qint64> told;
        // One transaction covers the whole sweep: a single failed close undoes the earlier ones
        // too, and those rooms are found again next time.
        store_.run([&] {
            for (const QString& id : store_.idle_rooms(idle_seconds)) {
                // Read before close(), which removes the members.
                const QSet<qint64> members = store_.member_ids(id);
                if (!store_.close(id))
                    return ActionResult::fail(500, Errors::storage());
                told.unite(members);
            }
            return ActionResult::ok();
        });
        // Pushed after the transaction has ended, so that snapshots built in response see the
        // rooms already closed.
        push_(told);
    });
    idle_sweep_.start();
}

QList<std::pair<QString, Rooms::Run>> Rooms::actions() {
    // The returned callables hold raw pointers to this object's services and must not be called
    // after it is gone.
    auto bind = [](auto* target, auto method) {
        return [target, method](const Caller& c, const QJsonObject& b) {
            return (target->*method)(c, b);
        };
    };
    return {
        {Protocol::Lookup::action(), bind(&membership_, &RoomMembership::lookup)},
        {Protocol::Inspect::action(), bind(&membership_, &RoomMembership::inspect)},
        {Protocol::Join::action(), bind(&membership_, &RoomMembership::join)},
        {Protocol::Create::action(), bind(&membership_, &RoomMembership::create)},
        {Protocol::Leave::action(), bind(&membership_, &RoomMembership::leave)},
        {Protocol::Kick::action(), bind(&membership_, &RoomMembership::kick)},
        {Protocol::SwitchGame::action(), bind(&setup_, &RoomSetup::switch_game)},
        {Protocol::Configure::action(), bind(&setup_, &RoomSetup::configure)},
        {Protocol::PackageState::action(), bind(&setup_, &RoomSetup::package_state)},
        {Protocol::Ready::action(), bind(&setup_, &RoomSetup::ready)},
        {Protocol::Start::action(), bind(&setup_, &RoomSetup::start)},
        {Protocol::Waiting::action(), bind(&setup_, &RoomSetup::waiting)},
        {Protocol::Invite::action(), bind(&invitations_, &Invitations::invite)},
        {Protocol::Snapshot::action(), bind(&engine_, &MatchEngine::snapshot)},
        {Protocol::Command::action(), bind(&engine_, &MatchEngine::command)},
        {Protocol::Matches::action(), bind(&results_, &MatchResults::recent)},
    };
}

QJsonObject Rooms::snapshot(qint64 user) {
    const QString id = store_.room_of(user);
    const auto room = id.isEmpty() ? std::nullopt : store_.find(id);
    if (!room)
        return {};
    QJsonArray members;
    // Only the fixed column list is pasted into the text; the room id is bound. If the statement
    // fails, the room is still returned, with an empty member list.
    auto rows = db_.exec(QStringLiteral("SELECT %1, m.package_status, m.ready FROM room_members m "
                                        "JOIN users u ON u.id = m.user_id "
                                        "WHERE m.room_id = ? ORDER BY m.seat")
                             .arg(Records::PERSON_COLUMNS),
                         {room->id});
    if (rows) {
        const Row member(*rows);
        while (rows->next())
            members.append(Records::member_json(member));
    }
    using namespace Protocol::Keys;
    return {{ID, room->id},
            {CODE, room->code},
            {GAME_ID, room->game_id},
            {RULES, room->rules},
            {PHASE, room->phase},
            {HOST, room->host},
            {MEMBERS, members},
            {MAX_PLAYERS, room->max_players},
            {MIN_PLAYERS, room->min_players},
            {MATCH_ID, room->match_id},
            {REVISION, room->revision},
            {SELECTION, room->selection},
            {GAME_CONFIG, room->game_config}};
}
