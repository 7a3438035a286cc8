#pragma once

#include "action.h"

#include <functional>

class Database;
class Rooms;

// The whole StateSnapshot of one user: me, room, contacts, system, online_summary.
class State {
public:
    using Online = std::function<bool(qint64 user)>;
    State(Database& db, Rooms& rooms, Online online);

    ActionResult snapshot(const Caller& caller);

private:
    QJsonObject system_channel(qint64 user, qint64 read, bool can_publish);

    Database& db_;
    Rooms& rooms_;
    Online online_;
};
