#pragma once

#include "action.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Database;

// One room as stored.
struct RoomRecord {
    QString id;
    QString code;
    bool open = true;
    QString game_id;
    QJsonValue rules = QString(); // the game's rules version, "" without a game
    QString phase = QStringLiteral("WAITING");
    qint64 host = 0;
    qint64 max_players = 2;
    qint64 min_players = 2;
    QString match_id;
    qint64 revision = 0;
    qint64 selection = 0;
    QJsonObject game_config;
};

struct RoomMemberRecord {
    qint64 user = 0;
    bool ready = false;
    QString package_status = QStringLiteral("READY");
};

// A room as a member's action found it: the room, its members in seat order,
// and the caller's own entry.
struct RoomAccess {
    RoomRecord room;
    QList<RoomMemberRecord> members;
    RoomMemberRecord me;
    bool is_host(qint64 user) const { return room.host == user; }
};

// Reads and writes rooms and their members. Every statement is parameterised;
// callers run the writes inside one transaction (`run`).
class RoomStore {
public:
    explicit RoomStore(Database& db);

    Database& db() { return db_; }

    // Runs `body` in one transaction; a refusal (an answer with `error`) or a
    // failed statement leaves nothing of it.
    ActionResult run(const std::function<ActionResult()>& body);

    std::optional<RoomRecord> find(const QString& id);
    std::optional<QString> open_room_with_code(const QString& code);
    // The id of the room `user` is in, "" when none.
    QString room_of(qint64 user);
    // Marks the room `user` is in as active now.
    bool touch_room_of(qint64 user);
    // Open rooms not playing that nothing changed in for `idle_seconds`.
    QStringList idle_rooms(qint64 idle_seconds);
    QList<RoomMemberRecord> members(const QString& room_id);

    // The open room named by `room_id` of the body with the caller in it, or
    // the failure to answer. With `host_only`, the caller must be its host and
    // `not_host` is the refusal otherwise.
    std::optional<RoomAccess> access(const Caller& caller, const QJsonObject& body,
                                     ActionResult& failure, const QString& not_host = {});

    // A new room with a random id and a random code unique among open rooms;
    // false when no code is free or a statement failed.
    bool insert(RoomRecord& room);
    bool save(const RoomRecord& room);
    bool add_member(const QString& room_id, qint64 user);
    bool remove_member(qint64 user);
    bool set_ready(qint64 user, bool ready);
    bool set_package_status(qint64 user, const QString& status);
    // Readiness goes when the game, the rules or the match changes.
    bool clear_ready(const QString& room_id);
    // Every member's package status back to the default, for a new game.
    bool reset_package_status(const QString& room_id);
    // Removes every member and closes the room; its code is free again.
    bool close(const QString& room_id);

    // Everyone in the room now.
    QSet<qint64> member_ids(const QString& room_id);

    static QString encode(const QJsonValue& value);
    static QJsonValue decode(const QString& text);

    static QString not_found() { return QStringLiteral("房间不存在或已解散"); }

private:
    Database& db_;
};
