/*
 * Prepares Main for the home, rules and room pictures in two steps. rooms_view runs before the
 * page is shown: it replaces the catalog, puts a room into the state when the name calls for one,
 * and answers which page to open. rooms_view_shown runs once the page is up and adds the running
 * download. The game and room objects are written by hand, so ids and player limits have to match
 * between them.
 */
#include "rooms_views.h"

#include "core/protocol/reader.h"
#include "main/main.h"
#include "main/rooms/home_screen.h"
#include "packages/packages.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Text that does not parse gives an empty object, not an error, so a slip in one of the literals
// below shows up only as missing data.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QJsonObject bomb_plane() {
    return json(R"({"id":"bomb_plane","name":"炸飞机","max_players":2,"min_players":2,
        "rules_version":1,"size":3145728,"room_options":[
        {"key":"place_time_sec","label":"布阵时间","choices":["0","45","60","90"]},
        {"key":"total_time_sec","label":"每方总用时","choices":["0","180","360","600"]},
        {"key":"move_time_sec","label":"每回合用时","choices":["0","15","30","45"]},
        {"key":"first_player","label":"先手","choices":["HOST_FIRST","GUEST_FIRST","RANDOM"]}]})");
}

QJsonObject party() {
    return json(R"({"id":"party_quiz","name":"派对问答","max_players":4,"min_players":2,
        "rules_version":1,"size":1048576})");
}

// package_status and ready are independent: with the defaults a member has the package status
// READY but is not ready. Nicknames are decoded as UTF-8 because they hold Chinese text.
QJsonObject person(qint64 id, const char* nickname, int avatar, const char* status = "READY",
                   bool ready = false) {
    return {{u"id"_qs, id},
            {u"nickname"_qs, QString::fromUtf8(nickname)},
            {u"avatar"_qs, avatar},
            {u"avatar_hash"_qs, QString()},
            {u"package_status"_qs, QString::fromLatin1(status)},
            {u"ready"_qs, ready}};
}

QJsonObject room(const QString& game, qint64 host, const QJsonArray& members,
                 const QString& phase = u"WAITING"_qs) {
    // The limits repeat those in bomb_plane() and party(), 2 and 4 players, and must change with
    // them. The match id m1 is set only in the PLAYING phase.
    const bool bomb = game == u"bomb_plane";
    return {{u"id"_qs, u"r1"_qs},
            {u"code"_qs, u"4821"_qs},
            {u"game_id"_qs, game},
            {u"rules"_qs, 1},
            {u"phase"_qs, phase},
            {u"host"_qs, host},
            {u"members"_qs, members},
            {u"max_players"_qs, bomb ? 2 : 4},
            {u"min_players"_qs, 2},
            {u"match_id"_qs, phase == u"PLAYING" ? u"m1"_qs : QString()},
            {u"revision"_qs, 0},
            {u"selection"_qs, 1},
            {u"game_config"_qs,
             bomb ? json(R"({"place_time_sec":"60","total_time_sec":"360","move_time_sec":"30",
                             "first_player":"RANDOM"})")
                  : QJsonObject()}};
}

void use_catalog(Main& main, const QList<QJsonObject>& games) {
    QJsonArray list;
    for (const QJsonObject& game : games)
        list << game;
    main.packs()->catalog = {{u"games"_qs, list}};
}

} // namespace

QString rooms_view(Main& main, const QString& name) {
    static const QStringList names = {u"home-one"_qs,  u"home-two"_qs,    u"home-download"_qs,
                                      u"configure"_qs, u"room-host"_qs,   u"room-guest"_qs,
                                      u"room-full"_qs, u"room-playing"_qs};
    if (!names.contains(name))
        return {};
    // Each of these views except home-one gets both games, as home-download and room-full refer to
    // party_quiz. The catalog is in place before choose_config runs below.
    use_catalog(main, name == u"home-one" ? QList{bomb_plane()} : QList{bomb_plane(), party()});
    const qint64 me = Protocol::integer_or(main.me().value(u"id"_qs), 1);
    // The host id decides whose side is shown: the user's own id in room-host and room-full, 3 in
    // room-guest and room-playing, where the user is the second member.
    if (name == u"room-host")
        main.set_state_value(u"room"_qs, room(u"bomb_plane"_qs, me, {person(me, "小安", 2)}));
    else if (name == u"room-guest")
        main.set_state_value(
            u"room"_qs, room(u"bomb_plane"_qs, 3, {person(3, "阿泽", 5), person(me, "小安", 2)}));
    else if (name == u"room-full")
        main.set_state_value(
            u"room"_qs,
            room(u"party_quiz"_qs, me,
                 {person(me, "小安", 2), person(3, "阿泽", 5, "READY", true),
                  person(5, "Mia", 8, "DOWNLOADING"), person(6, "一位名字很长很长的好友", 4)}));
    else if (name == u"room-playing")
        main.set_state_value(u"room"_qs,
                             room(u"bomb_plane"_qs, 3,
                                  {person(3, "阿泽", 5), person(me, "小安", 2, "READY", true)},
                                  u"PLAYING"_qs));
    if (name == u"configure") {
        main.flows().home->choose_config(bomb_plane());
        return u"configure"_qs;
    }
    return name.startsWith(u"room") ? u"room"_qs : u"home"_qs;
}

void rooms_view_shown(Main& main, const QString& name) {
    if (name != u"home-download")
        return;
    // A download as it runs: the card says so, the line at the end counts.
    main.packs()->transfers.insert(u"party_quiz"_qs, std::make_shared<TransferControl>());
    // The transfer is registered before render(), so the card is drawn with it. The progress of 42
    // goes out last, after show_download has been told which game to follow.
    main.render();
    main.flows().home->show_download(u"party_quiz"_qs);
    emit main.packs()->progress(u"party_quiz"_qs, 42);
}
