#pragma once

#include "action.h"
#include "invitations.h"
#include "matches.h"
#include "room_membership.h"
#include "room_setup.h"
#include "room_store.h"

#include <QList>

#include <functional>
#include <utility>

class Database;

// Friend rooms: every room action of the service and the snapshot's `room`.
class Rooms {
public:
    using Run = std::function<ActionResult(const Caller&, const QJsonObject&)>;

    explicit Rooms(Database& db);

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
};
