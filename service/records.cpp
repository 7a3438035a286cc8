/*
 * Turns database rows into the JSON objects the service answers with. The person fields are built
 * in one place, and the larger records extend that object or nest it. Each function reads columns
 * by name, so a query has to select or alias its columns to match.
 */
#include "records.h"

#include "core/protocol/keys.h"

namespace Records {

using namespace Protocol::Keys;

QJsonObject person_json(const Row& row) {
    return {{ID, row.integer("id")},
            {NICKNAME, row.text("nickname")},
            {AVATAR, row.integer("avatar")},
            {AVATAR_HASH, row.text("avatar_hash")}};
}

QJsonObject found_user_json(const Row& row) {
    QJsonObject user = person_json(row);
    user[SHORT_ID] = row.text("short_id");
    return user;
}

// The username is added here and not in found_user_json, so a search for others does not reveal
// it.
QJsonObject own_profile_json(const Row& row) {
    QJsonObject me = found_user_json(row);
    me[USERNAME] = row.text("username");
    return me;
}

QJsonObject summary_json(const Row& row) {
    return {{WINS, row.integer("wins")},
            {LOSSES, row.integer("losses")},
            {DRAWS, row.integer("draws")},
            {BEST_STREAK, row.integer("best_streak")}};
}

// ID is the other person's, from person_json; SENDER is a separate column.
QJsonObject contact_json(const Row& row) {
    QJsonObject contact = person_json(row);
    contact[ACCEPTED] = row.flag("accepted");
    contact[SENDER] = row.integer("sender");
    contact[NOTE] = row.text("note");
    return contact;
}

// The card comes first so that the message's own columns win: an "id" inside extra is overwritten
// by the row's.
QJsonObject message_json(const Row& row) {
    QJsonObject message = row.object("extra"); // a room invitation's card
    message[ID] = row.integer("id");
    message[STAMP] = row.integer("stamp");
    message[BODY] = row.text("body");
    message[SENDER] = row.integer("sender");
    message[ROOM_ID] = row.text("room_id");
    return message;
}

// Has the same keys as a plain message, with an empty room id, as no room belongs to it.
QJsonObject announcement_json(const Row& row) {
    return {{ID, row.integer("id")},
            {STAMP, row.integer("stamp")},
            {BODY, row.text("body")},
            {SENDER, row.integer("sender")},
            {ROOM_ID, QString()}};
}

QJsonObject ranking_json(const Row& row) {
    QJsonObject player = person_json(row);
    player[POSITION] = row.integer("position");
    player[WINS] = row.integer("wins");
    player[TOTAL] = row.integer("total");
    return player;
}

QJsonObject standing_json(const Row& row) {
    return {{POSITION, row.integer("position")},
            {WINS, row.integer("wins")},
            {TOTAL, row.integer("total")}};
}

// The opponent is nested, so the row's id and nickname are the opponent's, while the match has its
// own match_id column.
QJsonObject match_result_json(const Row& row) {
    return {{MATCH_ID, row.text("match_id")},    {GAME_ID, row.text("game_id")},
            {RESULT, row.text("result")},        {REASON, row.text("reason")},
            {ENDED_AT, row.integer("ended_at")}, {OPPONENT, person_json(row)}};
}

QJsonObject member_json(const Row& row) {
    QJsonObject member = person_json(row);
    member[PACKAGE_STATUS] = row.text("package_status");
    member[READY] = row.flag("ready");
    return member;
}

} // namespace Records
