#pragma once

#include <QList>
#include <QString>

class Database;
struct RoomRecord;

// The one place where a room's match begins and ends. Today a match holds
// only its players and revision 0 until the host ends it; a match engine
// takes over here, with the moves and snapshots of its game.
class Matches {
public:
    explicit Matches(Database& db);

    // Starts a match of `room` for `players` (seat order) and moves the room
    // to "PLAYING" with the new `match_id` and revision 0. False when a
    // statement failed.
    bool begin(RoomRecord& room, const QList<qint64>& players);
    // Ends the room's running match, if any; the room waits again without one.
    bool end(RoomRecord& room);

private:
    Database& db_;
};
