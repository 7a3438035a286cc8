#pragma once

#include "action.h"
#include "invitations.h"
#include "match_clock.h"

#include "match_engine.h"
#include "match_results.h"
#include "matches.h"
#include "room_membership.h"
#include "room_setup.h"
#include "room_store.h"
#include <QTimer>

#include <QList>
#include <QStringList>

#include <functional>
#include <utility>

class Database;

// Friend rooms: every room action of the service and the snapshot's `room`.
class Rooms {
public:
    using Run = std::function<ActionResult(const Caller&, const QJsonObject&)>;

    // `push` tells users whose snapshot changed without an action of theirs
    // (a match's clock ran out).
    using Push = std::function<void(const QSet<qint64>& users)>;

    Rooms(Database& db, Push push);

    // Arms the deadlines of the running matches; after the database is open.
    // On PostgreSQL, where other instances share the matches, it also looks
    // for due deadlines every DUE_POLL_MS, so that a deadline another
    // instance armed fires even when that instance is gone.
    void start_clocks();
    static constexpr int DUE_POLL_MS = 500;
    // Closes rooms waiting with no change for `idle_seconds`; their members
    // are told through their snapshot.
    void close_idle_rooms(qint64 idle_seconds);

    // The room actions by name, for the action table.
    QList<std::pair<QString, Run>> actions();
    // The `room` of `user`'s snapshot: the room with its members, or an empty object.
    QJsonObject snapshot(qint64 user);

private:
    Database& db_;
    RoomStore store_;
    Invitations invitations_;
    Matches matches_;
    RoomMembership membership_;
    RoomSetup setup_;
    MatchResults results_;
    MatchEngine engine_;
    Push push_;
    MatchClock clock_;
    QTimer due_poll_;
    QTimer idle_sweep_;
};
