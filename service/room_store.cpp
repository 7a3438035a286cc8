/*
 * Maps rooms and their members between database rows and records, and gives actions their
 * transaction and their permission check. An action calls run, obtains the room and its member
 * list from access, edits the record and writes it back with save, while member changes go
 * straight to their own rows. Updates caused by members also refresh the room's activity time,
 * which idle_rooms later compares with a cutoff. The bool methods report whether the statements
 * ran, not whether a row matched.
 */
#include "room_store.h"

#include "database.h"
#include "digest.h"
#include "fields.h"
#include "row.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

using Protocol::Keys::ROOM_ID;
// Codes run from 1000 to 9999, so they always have four digits.
constexpr int FIRST_CODE = 1000;
constexpr int CODES = 9000;

// Must list each column room_from reads. Creation, closing and activity times are not loaded, so
// they cannot be changed through a record.
const QString ROOM_COLUMNS =
    QStringLiteral("id, code, open, game_id, rules, phase, host, max_players, min_players, "
                   "match_id, revision, selection, game_config");

RoomRecord room_from(const Row& row) {
    RoomRecord room;
    room.id = row.text("id");
    room.code = row.text("code");
    room.open = row.flag("open");
    room.game_id = row.text("game_id");
    room.rules = RoomStore::decode(row.text("rules"));
    room.phase = row.text("phase");
    room.host = row.integer("host");
    room.max_players = row.integer("max_players");
    room.min_players = row.integer("min_players");
    room.match_id = row.text("match_id");
    room.revision = row.integer("revision");
    room.selection = row.integer("selection");
    room.game_config = row.object("game_config");
    return room;
}

QString text_of(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

RoomStore::RoomStore(Database& db) : db_(db) {}

// A failed result makes the transaction callback return false, and the caller gets that failure
// unchanged. Only when the body succeeded but the commit did not is a storage error put in its
// place, so success is never reported for unsaved work.
ActionResult RoomStore::run(const std::function<ActionResult()>& body) {
    ActionResult result;
    const bool committed = db_.transaction([&] {
        result = body();
        return !result.failed();
    });
    if (!committed && !result.failed())
        return ActionResult::fail(500, Errors::storage());
    return result;
}

// A QJsonDocument holds only an array or object at the top, so the value is wrapped: 3 is stored
// as [3] and "a" as ["a"]. This keeps numbers and strings apart when they are compared later.
QString RoomStore::encode(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// Text that does not parse, or an empty array, gives an undefined value.
QJsonValue RoomStore::decode(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).array().at(0);
}

// Closed rooms are found too; callers that need an open one must check the flag, as access does.
std::optional<RoomRecord> RoomStore::find(const QString& id) {
    auto row =
        db_.exec(QStringLiteral("SELECT %1 FROM rooms WHERE id = ?").arg(ROOM_COLUMNS), {id});
    if (!row || !row->next())
        return std::nullopt;
    return room_from(Row(*row));
}

// The open filter matters because a closed room keeps its code, which a newer room may be using.
std::optional<QString> RoomStore::open_room_with_code(const QString& code) {
    const QVariant id =
        db_.scalar(QStringLiteral("SELECT id FROM rooms WHERE code = ? AND open = 1"), {code});
    if (!id.isValid())
        return std::nullopt;
    return id.toString();
}

// Empty when the user is in no room.
QString RoomStore::room_of(qint64 user) {
    return db_.scalar(QStringLiteral("SELECT room_id FROM room_members WHERE user_id = ?"), {user})
        .toString();
}

// Seat order is part of the result, since start() passes it on to the match. A failed query gives
// an empty list.
QList<RoomMemberRecord> RoomStore::members(const QString& room_id) {
    QList<RoomMemberRecord> list;
    auto rows = db_.exec(QStringLiteral("SELECT user_id, ready, package_status FROM room_members "
                                        "WHERE room_id = ? ORDER BY seat"),
                         {room_id});
    if (!rows)
        return list;
    // Made once before the loop: it reads whichever row the query currently stands on.
    const Row member(*rows);
    while (rows->next())
        list.append(
            {member.integer("user_id"), member.flag("ready"), member.text("package_status")});
    return list;
}

QSet<qint64> RoomStore::member_ids(const QString& room_id) {
    QSet<qint64> ids;
    for (const RoomMemberRecord& member : members(room_id))
        ids << member.user;
    return ids;
}

// Checks go from the request to the room to the caller: 400 for a bad id, 404 for a room that is
// missing or closed, 403 for an outsider or, if `not_host` has text, for a member who is not the
// host. `failure` is set only when nothing is returned.
std::optional<RoomAccess> RoomStore::access(const Caller& caller, const QJsonObject& body,
                                            ActionResult& failure, const QString& not_host) {
    const auto named = Fields::parse<Protocol::RoomAction>(body);
    const auto id = std::optional(named->room_id.toString());
    if (!named.ok() || id->isEmpty()) {
        failure = ActionResult::fail(400, Fields::field_error(ROOM_ID));
        return std::nullopt;
    }
    auto room = find(*id);
    if (!room || !room->open) {
        failure = ActionResult::fail(404, not_found());
        return std::nullopt;
    }
    RoomAccess found{*room, members(*id), {}};
    bool member = false;
    for (const RoomMemberRecord& m : std::as_const(found.members))
        if (m.user == caller.user_id) {
            // A copy: later edits to `me` reach neither the list nor the database.
            found.me = m;
            member = true;
        }
    if (!member) {
        failure = ActionResult::fail(403, QStringLiteral("你不在这个房间中"));
        return std::nullopt;
    }
    if (!not_host.isEmpty() && !found.is_host(caller.user_id)) {
        failure = ActionResult::fail(403, not_host);
        return std::nullopt;
    }
    return found;
}

bool RoomStore::insert(RoomRecord& room) {
    // Random, not sequential: a code says nothing about the rooms around it.
    const int start = int(QRandomGenerator::system()->bounded(CODES));
    QString code;
    // The stride 7919 shares no factor with 9000, so the walk visits each code once before giving
    // up. From start 5000 it tries 6000, then (5000 + 7919) % 9000 = 3919, giving 4919. Should
    // another room take the code before the insert, the unique index on open codes makes the
    // insert fail.
    for (int step = 0; step < CODES && code.isEmpty(); ++step) {
        const QString candidate = QString::number(FIRST_CODE + (start + step * 7919) % CODES);
        if (!open_room_with_code(candidate))
            code = candidate;
    }
    if (code.isEmpty())
        return false;
    // The caller's record receives its id and code here, before the insert; they mean nothing if
    // it returns false.
    room.id = Digest::random_hex(8);
    room.code = code;
    room.open = true;
    return bool(
        db_.exec(QStringLiteral(
                     "INSERT INTO rooms(id, code, open, game_id, rules, phase, host, "
                     "max_players, min_players, match_id, revision, selection, game_config, "
                     "created_at, active_at) VALUES(?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {room.id, room.code, room.game_id, encode(room.rules), room.phase, room.host,
                  room.max_players, room.min_players, room.match_id, room.revision, room.selection,
                  text_of(room.game_config), QDateTime::currentSecsSinceEpoch(),
                  QDateTime::currentSecsSinceEpoch()}));
}

// Overwrites the listed columns with the record's values, so the record should come from the same
// transaction or newer changes are lost. The code and open flag are left out; close() ends a room.
// `revision` is stored as given, not raised.
bool RoomStore::save(const RoomRecord& room) {
    return bool(db_.exec(QStringLiteral("UPDATE rooms SET game_id = ?, rules = ?, phase = ?, "
                                        "host = ?, max_players = ?, min_players = ?, "
                                        "match_id = ?, revision = ?, selection = ?, "
                                        "game_config = ?, active_at = ? WHERE id = ?"),
                         {room.game_id, encode(room.rules), room.phase, room.host, room.max_players,
                          room.min_players, room.match_id, room.revision, room.selection,
                          text_of(room.game_config), QDateTime::currentSecsSinceEpoch(), room.id}));
}

// The room is looked up through the member row, so this has an effect only while the user is a
// member.
bool RoomStore::touch_room_of(qint64 user) {
    return bool(db_.exec(QStringLiteral("UPDATE rooms SET active_at = ? WHERE id = (SELECT "
                                        "room_id FROM room_members WHERE user_id = ?)"),
                         {QDateTime::currentSecsSinceEpoch(), user}));
}

// At time 10000 with a limit of 600, a room last active at 9399 is listed and one at 9400 is not.
// Running matches are spared however long they last. At most 500 come back per call, so a larger
// backlog takes several.
QStringList RoomStore::idle_rooms(qint64 idle_seconds) {
    QStringList ids;
    if (auto rows = db_.exec(QStringLiteral("SELECT id FROM rooms WHERE open = 1 AND phase <> "
                                            "'PLAYING' AND active_at < ? LIMIT 500"),
                             {QDateTime::currentSecsSinceEpoch() - idle_seconds})) {
        const Row room(*rows);
        while (rows->next())
            ids << room.text("id");
    }
    return ids;
}

// The new seat is one above the highest: seats 1 and 3 give 4, an empty room gives 1. Gaps are not
// refilled, so seat order stays joining order. A user who is already in a room makes the insert
// fail, as user_id is the primary key.
bool RoomStore::add_member(const QString& room_id, qint64 user) {
    return bool(db_.exec(QStringLiteral("INSERT INTO room_members(user_id, room_id, seat) "
                                        "VALUES(?, ?, (SELECT COALESCE(MAX(seat), 0) + 1 "
                                        "FROM room_members WHERE room_id = ?))"),
                         {user, room_id, room_id})) &&
           touch_room_of(user);
}

bool RoomStore::remove_member(qint64 user) {
    // The touch comes first because it needs the member row that the delete removes.
    return touch_room_of(user) &&
           bool(db_.exec(QStringLiteral("DELETE FROM room_members WHERE user_id = ?"), {user}));
}

bool RoomStore::set_ready(qint64 user, bool ready) {
    return bool(db_.exec(QStringLiteral("UPDATE room_members SET ready = ? WHERE user_id = ?"),
                         {ready ? 1 : 0, user})) &&
           touch_room_of(user);
}

// `status` is bound twice, once as the new value and once for the CASE.
bool RoomStore::set_package_status(qint64 user, const QString& status) {
    // Not ready without the package: readiness waits for a "READY" report again.
    return bool(db_.exec(QStringLiteral("UPDATE room_members SET package_status = ?, "
                                        "ready = CASE WHEN ? = 'READY' THEN ready ELSE 0 END "
                                        "WHERE user_id = ?"),
                         {status, status, user})) &&
           touch_room_of(user);
}

// Covers the host's row as well, and leaves the activity time alone; settle has just refreshed
// that through save.
bool RoomStore::clear_ready(const QString& room_id) {
    return bool(
        db_.exec(QStringLiteral("UPDATE room_members SET ready = 0 WHERE room_id = ?"), {room_id}));
}

// Leaves readiness as it is; switch_game clears it afterwards through settle.
bool RoomStore::reset_package_status(const QString& room_id) {
    return bool(db_.exec(
        QStringLiteral("UPDATE room_members SET package_status = 'READY' WHERE room_id = ?"),
        {room_id}));
}

// Deleting the member rows frees everyone to enter another room, and clearing `open` releases the
// code while the room's row remains. Run it inside a transaction so both happen together, and read
// the members beforehand if they are still needed.
bool RoomStore::close(const QString& room_id) {
    return db_.exec(QStringLiteral("DELETE FROM room_members WHERE room_id = ?"), {room_id}) &&
           db_.exec(QStringLiteral("UPDATE rooms SET open = 0, closed_at = ? WHERE id = ?"),
                    {QDateTime::currentSecsSinceEpoch(), room_id});
}
