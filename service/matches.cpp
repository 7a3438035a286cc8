#include "matches.h"

#include "database.h"
#include "digest.h"
#include "room_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

Matches::Matches(Database& db) : db_(db) {}

bool Matches::begin(RoomRecord& room, const QList<qint64>& players) {
    if (!end(room))
        return false;
    QJsonArray seats;
    for (qint64 player : players)
        seats.append(player);
    const QString id = Digest::random_hex(8);
    if (!db_.exec(QStringLiteral("INSERT INTO matches(id, room_id, game_id, players, revision, "
                                 "created_at) VALUES(?, ?, ?, ?, 0, ?)"),
                  {id, room.id, room.game_id,
                   QString::fromUtf8(QJsonDocument(seats).toJson(QJsonDocument::Compact)),
                   QDateTime::currentSecsSinceEpoch()}))
        return false;
    room.match_id = id;
    room.revision = 0;
    room.phase = QStringLiteral("PLAYING");
    return true;
}

bool Matches::end(RoomRecord& room) {
    if (!db_.exec(QStringLiteral("UPDATE matches SET ended_at = ? WHERE room_id = ? AND "
                                 "ended_at = 0"),
                  {QDateTime::currentSecsSinceEpoch(), room.id}))
        return false;
    room.match_id.clear();
    room.revision = 0;
    room.phase = QStringLiteral("WAITING");
    return true;
}
