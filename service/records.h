#pragma once

#include "row.h"

#include <QJsonObject>
#include <QString>

// The records the service answers with, each made from a row whose columns
// carry the names below.
namespace Records {

// The columns of a person, from `users` named `u`.
inline const QString PERSON_COLUMNS = QStringLiteral("u.id, u.nickname, u.avatar, u.avatar_hash");

// id, nickname, avatar, avatar_hash
QJsonObject person_json(const Row& row);
// A person with: short_id
QJsonObject found_user_json(const Row& row);
// A person with: username, short_id
QJsonObject own_profile_json(const Row& row);
// wins, losses, draws, best_streak
QJsonObject summary_json(const Row& row);
// A person with their contact: accepted, sender, note
QJsonObject contact_json(const Row& row);
// A chat message: id, stamp, body, sender, room_id, and an invitation's card in extra
QJsonObject message_json(const Row& row);
// An announcement: id, stamp, body, sender
QJsonObject announcement_json(const Row& row);
// A ranked player: a person with position, wins, total
QJsonObject ranking_json(const Row& row);
// The caller's own place: position, wins, total
QJsonObject standing_json(const Row& row);
// A result: match_id, game_id, result, reason, ended_at, and the opponent as a person
QJsonObject match_result_json(const Row& row);
// A room member: a person with package_status, ready
QJsonObject member_json(const Row& row);

} // namespace Records
