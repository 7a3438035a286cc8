// Friend rooms against the real executable: creating, joining, readiness,
// package status, rules, matches, invitations, and every refusal leaving the
// room as it was.
#include "service_harness.h"
#include "support/json_text.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Player = ServiceAccount;

// A file that cannot be opened and a write that comes up short both answer false, so the callers'
// QVERIFY stops the set-up there.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Joining the names gives one string for the whole set of fields, so an added field fails a
// comparison just as a missing one does. Expected strings must list the names in sorted order.
QString keys_of(const QJsonObject& object) {
    QStringList names = object.keys();
    names.sort();
    return names.join(u',');
}

// A room as members of the table fixture see it, and the values its bodies name.
struct Lobby {
    // make_lobby() fills all five. The underscore in friend_ is needed because `friend` is a C++
    // keyword.
    Player host, guest, friend_, other, extra;
    // `match` stays empty until prepare() has started a match, which is also what requests about a
    // waiting room must send. `used_nonce` is set by invite().
    QString room, code, match, used_nonce;
    // Zero means no invitation, the same value a join sends when it uses none.
    qint64 invite = 0;
};

} // namespace

// All tests share one service process and its database, with the games "party" and "duel"
// published once at the start. Rooms and users of earlier tests stay behind, so each test makes
// its own users and compares totals with a count taken beforehand, or looks only at its own rows.
// Requests go through act(), and their effect is read back through the state of a player, by
// pushed events, or straight from the database.
class RoomsTests : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceHarness> service;
    // Counts up for account names and nonces alike and is not reset between tests, so neither
    // repeats during the run.
    int serial = 0;

    // Nicknames may repeat between tests because the account name carries the serial number: the
    // first account is player1, whatever its nickname.
    Player user(const QString& nickname) {
        Player player;
        player.token = service->make_user(QStringLiteral("player%1").arg(++serial), nickname);
        player.id = service->user_id(player.token);
        return player;
    }

    // Pads the serial number with zeros to 32 hexadecimal digits: 26 becomes thirty zeros followed
    // by 1a.
    QString fresh_nonce() { return QStringLiteral("%1").arg(++serial, 32, 16, QLatin1Char('0')); }

    // Hands back the whole reply, refused or not, so that callers can check the status and error
    // text as well as success.
    ServiceReply act(const Player& who, const char* action, const QJsonObject& body) {
        return service->post(QString::fromLatin1(action), body, who.token);
    }

    // The state is fetched anew on every call, so two calls around a request show what that
    // request changed.
    QJsonObject state_of(const Player& who) {
        return service->post(QStringLiteral("state"), {}, who.token).json;
    }

    // A user without a room gives an empty object here, which is why tests compare with
    // QJsonObject() to say "in no room".
    QJsonObject room_of(const Player& who) {
        return state_of(who).value(QStringLiteral("room")).toObject();
    }

    static QJsonArray members(const QJsonObject& room) {
        return room.value(QStringLiteral("members")).toArray();
    }

    // Finds the member by id, not by position. Someone who is not in the room gives an empty
    // object, whose fields then read as false or empty text.
    static QJsonObject member(const QJsonObject& room, const Player& who) {
        for (const QJsonValue& m : members(room))
            if (m[QStringLiteral("id")].toInteger() == who.id)
                return m.toObject();
        return {};
    }

    // The newest message of the chat between `who` and `peer`.
    QJsonObject newest_message(const Player& who, const Player& peer) {
        // Relies on the service listing the newest message first. An empty chat gives an empty
        // object, so an id read from it is 0.
        return act(who, "chat", {{QStringLiteral("peer"), peer.id}, {QStringLiteral("before"), 0}})
            .json.value(QStringLiteral("messages"))[0]
            .toObject();
    }

    // Fills the @name placeholders of a q()-style body.
    QJsonObject body(const QByteArray& text, const Lobby& lobby) {
        // Ids such as @guest stand unquoted in the rows and become JSON numbers, while '@room' and
        // '@nonce' are quoted there and become strings: with guest id 7, 'peer':@guest is sent as
        // the number 7.
        QByteArray filled = test::q(text.constData());
        const QHash<QByteArray, QByteArray> values{
            {"@room", lobby.room.toUtf8()},
            {"@match", lobby.match.toUtf8()},
            {"@used", lobby.used_nonce.toUtf8()},
            {"@nonce", fresh_nonce().toUtf8()},
            {"@invite", QByteArray::number(lobby.invite)},
            {"@host", QByteArray::number(lobby.host.id)},
            {"@guest", QByteArray::number(lobby.guest.id)},
            {"@friend", QByteArray::number(lobby.friend_.id)},
            {"@other", QByteArray::number(lobby.other.id)}};
        // QHash has no fixed order, so the result must not depend on which name is replaced first.
        // That holds while no placeholder is the beginning of another and no value contains one.
        for (auto it = values.begin(); it != values.end(); ++it)
            filled.replace(it.key(), it.value());
        // An unreadable body parses to an empty object. Without the warning, a typing error in a
        // row would show up only as an unexpected refusal from the service.
        const QJsonObject object = test::json(filled);
        if (object.isEmpty())
            qWarning("body is not JSON: %s", filled.constData());
        return object;
    }

    // Matches the "party" game as initTestCase() publishes it. The rules version is the number 1
    // on purpose: the text '1' is refused as an old version.
    QJsonObject create_body(const QJsonObject& payload = {}) {
        return {{QStringLiteral("game_id"), QStringLiteral("party")},
                {QStringLiteral("rules"), 1},
                {QStringLiteral("platform_version"), 14},
                {QStringLiteral("payload"), payload}};
    }

    // The default rules fit "party". Passing QJsonValue::Undefined leaves the field out
    // altogether, as inspect and rooms without a game need it; a null would still be sent. An
    // invite id of 0 means entering without an invitation.
    QJsonObject join_body(const QString& room, const QJsonValue& rules = 1, qint64 invite = 0) {
        QJsonObject join{{QStringLiteral("room_id"), room},
                         {QStringLiteral("invite_id"), invite},
                         {QStringLiteral("platform_version"), 14}};
        // Only Undefined drops the field, so a test can still send a wrong version, or null, on
        // purpose.
        if (!rules.isUndefined())
            join[QStringLiteral("rules")] = rules;
        return join;
    }

    // Host and guest in a "party" room; a friend of the host outside it; a
    // stranger with a room of their own; another friend for a third seat.
    bool make_lobby(Lobby& lobby) {
        // Five new accounts for each lobby, so rows cannot meet through a room or friendship left
        // over from an earlier row.
        lobby.host = user(QStringLiteral("房主"));
        lobby.guest = user(QStringLiteral("客人"));
        lobby.friend_ = user(QStringLiteral("朋友"));
        lobby.other = user(QStringLiteral("路人"));
        lobby.extra = user(QStringLiteral("同伴"));
        // `other` is left out here, which makes it the stranger that the host may not invite.
        if (!service->befriend(lobby.host.token, lobby.guest.token) ||
            !service->befriend(lobby.host.token, lobby.friend_.token) ||
            !service->befriend(lobby.host.token, lobby.extra.token))
            return false;
        // RANDOM is not the default for this rule, so a configure that was wrongly accepted with
        // HOST_FIRST would show in the room's state.
        const auto created =
            act(lobby.host, "create",
                create_body({{QStringLiteral("first_player"), QStringLiteral("RANDOM")}}));
        // If the creation failed, the id and code are just empty; the return below tests
        // created.ok() first and sends no join then.
        lobby.room = created.json.value(QStringLiteral("id")).toString();
        lobby.code = room_of(lobby.host).value(QStringLiteral("code")).toString();
        return created.ok() && act(lobby.guest, "join", join_body(lobby.room)).ok() &&
               act(lobby.other, "create", {{QStringLiteral("game_id"), QString()}}).ok();
    }

    // `selection` must be the room's current count or the service refuses the press as stale. The
    // match id comes from the lobby and is empty while the room waits.
    bool guest_ready(const Lobby& lobby, qint64 selection = 0) {
        return act(lobby.guest, "ready",
                   {{QStringLiteral("room_id"), lobby.room},
                    {QStringLiteral("match_id"), lobby.match},
                    {QStringLiteral("selection"), selection},
                    {QStringLiteral("ready"), true}})
            .ok();
    }

    // Names the game, rules and selection the report is about, because a report about an earlier
    // choice of the room is refused. It always speaks of "party", so it fits only rooms playing
    // that game.
    bool report(const Player& who, const Lobby& lobby, const char* status, qint64 selection = 0) {
        return act(who, "package_state",
                   {{QStringLiteral("room_id"), lobby.room},
                    {QStringLiteral("game_id"), QStringLiteral("party")},
                    {QStringLiteral("rules"), 1},
                    {QStringLiteral("selection"), selection},
                    {QStringLiteral("package_status"), QString::fromLatin1(status)}})
            .ok();
    }

    // Sends an invitation from the host to `to` and answers its message id.
    qint64 invite(Lobby& lobby, const Player& to) {
        // Kept in the lobby so that a row can send the same nonce again, through @used, for a
        // different message.
        lobby.used_nonce = fresh_nonce();
        const auto sent = act(lobby.host, "invite",
                              {{QStringLiteral("peer"), to.id},
                               {QStringLiteral("room_id"), lobby.room},
                               {QStringLiteral("nonce"), lobby.used_nonce}});
        // The id is looked up in the recipient's chat with the host, where the invitation just
        // sent is the newest message. A refused invitation gives 0, which prepare() takes as
        // failure.
        return sent.ok() ? newest_message(to, lobby.host).value(QStringLiteral("id")).toInteger()
                         : 0;
    }

    // Moves an invitation's deadline into the past in the database, so that no test has to wait
    // ten minutes for it to run out.
    bool expire(qint64 message) {
        QJsonObject extra = test::json(
            service->sql_value(QStringLiteral("SELECT extra FROM messages WHERE id = ?"), {message})
                .toString()
                .toUtf8());
        // Only the deadline changes. The rest of the JSON was read first because the update below
        // replaces the whole column.
        extra[QStringLiteral("deadline")] = QDateTime::currentSecsSinceEpoch() - 1;
        return service->sql(
            QStringLiteral("UPDATE messages SET extra = ? WHERE id = ?"),
            {QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact)), message});
    }

    // Brings a fresh lobby into the state a row names in its setup column. The steps build on
    // make_lobby(), so that must have succeeded before.
    bool prepare(const QString& step, Lobby& lobby) {
        // Host and guest hold two of the three seats in "party"; `extra` takes the last one.
        if (step == u"fill")
            return act(lobby.extra, "join", join_body(lobby.room)).ok();
        // The guest has to be ready first, since a start is refused while a member is not. The
        // start names an empty match id because the room has none yet.
        if (step == u"playing") {
            if (!guest_ready(lobby) || !act(lobby.host, "start",
                                            {{QStringLiteral("room_id"), lobby.room},
                                             {QStringLiteral("match_id"), QString()}})
                                            .ok())
                return false;
            // Later requests about this match must name its id, which rows reach through @match.
            lobby.match = room_of(lobby.host).value(QStringLiteral("match_id")).toString();
            return true;
        }
        // Leaves the host as the only member, one short of the two players "party" needs.
        if (step == u"alone")
            return act(lobby.guest, "leave", {{QStringLiteral("room_id"), lobby.room}}).ok();
        if (step == u"guest_package")
            return report(lobby.guest, lobby, "NEED_DOWNLOAD");
        // The guest is made ready as well, so that the only thing still in the way of a start is
        // the host's own package.
        if (step == u"host_package")
            return guest_ready(lobby) && report(lobby.host, lobby, "NEED_UPDATE");
        // The assignment stores the id for @invite, and the comparison with 0 stops the step
        // before expire() if no invitation was sent.
        if (step == u"expired_invite")
            return (lobby.invite = invite(lobby, lobby.friend_)) > 0 && expire(lobby.invite);
        // The invitation goes to `extra`, while the rows let `friend_` use its id or send its
        // nonce again.
        if (step == u"foreign_invite")
            return (lobby.invite = invite(lobby, lobby.extra)) > 0;
        // An empty name needs no preparation. Any other name left over at this point is unknown
        // and answers false, so a misspelt setup fails its row instead of running in the wrong
        // state.
        return step.isEmpty();
    }

    // The rows use "host", "guest", "other" and "friend"; whatever is not one of the first three
    // acts as the friend. A new role needs its own branch here.
    Player actor(const QString& name, const Lobby& lobby) {
        if (name == u"host")
            return lobby.host;
        if (name == u"guest")
            return lobby.guest;
        if (name == u"other")
            return lobby.other;
        return lobby.friend_;
    }

private slots:
    // Runs once, before every test. A failed QVERIFY in here keeps the tests from running at all.
    void initTestCase() {
        service = std::make_unique<ServiceHarness>();
        const QString error = service->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The directory is deleted when this function returns, so publishing has to be finished by
        // then; command() answers with an exit code, which means it has.
        QTemporaryDir source;
        QVERIFY(write(source.filePath(QStringLiteral("party.pck")), "qres party package"));
        // Two of three seats are enough to start, so a room can be playable and still have a seat
        // to fill. In the time rule '0' stands second: the tests expect it as the default all the
        // same, which taking the first choice would not give.
        QVERIFY(write(source.filePath(QStringLiteral("party.json")),
                      test::q("{'name':'聚会','version_code':1,'rules_version':1,"
                              "'max_players':3,'min_players':2,'room_options':["
                              "{'key':'first_player','label':'先手',"
                              "'choices':['HOST_FIRST','GUEST_FIRST','RANDOM']},"
                              "{'key':'move_time_sec','label':'每回合用时',"
                              "'choices':['30','0','15']}]}")));
        QVERIFY(write(source.filePath(QStringLiteral("duel.pck")), "qres duel package"));
        // Differs from "party" in each value a room takes over: a text as rules version, two
        // seats, one player as minimum and no options. A switch between the two therefore shows in
        // every one of these fields.
        QVERIFY(write(source.filePath(QStringLiteral("duel.json")),
                      test::q("{'name':'对决','version_code':4,'rules_version':'b2',"
                              "'max_players':2,'min_players':1}")));
        // Only the .pck paths are passed. Each manifest lies beside its package under the same
        // base name.
        const auto published = service->command({QStringLiteral("publish"), service->dir(),
                                                 source.filePath(QStringLiteral("party.pck")),
                                                 source.filePath(QStringLiteral("duel.pck"))});
        QVERIFY2(published.exit_code == 0, published.err.constData());
    }

    // Ends the service while the test run is still in progress, not when the test object is
    // destroyed.
    void cleanupTestCase() { service.reset(); }

    // One long story in which each stage starts from the room the stage before left behind, so the
    // order of the blocks matters.
    void a_room_goes_from_creation_to_a_match_and_back() {
        const Player host = user(QStringLiteral("房主"));
        const Player guest = user(QStringLiteral("客人"));
        // Opened before the room exists, so that the pushes caused by the later steps can be
        // counted against what has already arrived.
        EventClient host_events(*service);
        QVERIFY(host_events.open(host.token));

        // The payload leaves out one rule the game has and names one it does not have, to see both
        // cases in the resulting game_config.
        const auto created =
            act(host, "create",
                create_body({{QStringLiteral("first_player"), QStringLiteral("GUEST_FIRST")},
                             {QStringLiteral("unknown"), QStringLiteral("x")}}));
        QVERIFY2(created.ok(), qPrintable(created.error()));
        const QString id = created.json.value(QStringLiteral("id")).toString();
        QVERIFY(!id.isEmpty());
        QJsonObject room = room_of(host);
        QCOMPARE(keys_of(room), QStringLiteral("code,game_config,game_id,host,id,match_id,"
                                               "max_players,members,min_players,phase,revision,"
                                               "rules,selection"));
        QCOMPARE(room.value(QStringLiteral("id")).toString(), id);
        const QString code = room.value(QStringLiteral("code")).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{4}$")).match(code).hasMatch(),
                 qPrintable(code));
        QCOMPARE(room.value(QStringLiteral("game_id")).toString(), QStringLiteral("party"));
        // Comparing QJsonValue objects checks the type too: the number 1 must not come back as the
        // text "1".
        QCOMPARE(room.value(QStringLiteral("rules")), QJsonValue(1));
        QCOMPARE(room.value(QStringLiteral("phase")).toString(), QStringLiteral("WAITING"));
        QCOMPARE(room.value(QStringLiteral("host")).toInteger(), host.id);
        QCOMPARE(room.value(QStringLiteral("max_players")).toInteger(), 3);
        QCOMPARE(room.value(QStringLiteral("min_players")).toInteger(), 2);
        QCOMPARE(room.value(QStringLiteral("match_id")).toString(), QString());
        QCOMPARE(room.value(QStringLiteral("revision")).toInteger(), 0);
        QCOMPARE(room.value(QStringLiteral("selection")).toInteger(), 0);
        // The chosen value, the default "no limit" for the time, nothing the game does not list.
        QCOMPARE(room.value(QStringLiteral("game_config")).toObject(),
                 test::json(test::q("{'first_player':'GUEST_FIRST','move_time_sec':'0'}")));
        QCOMPARE(members(room).size(), 1);
        const QJsonObject me = members(room)[0].toObject();
        QCOMPARE(keys_of(me),
                 QStringLiteral("avatar,avatar_hash,id,nickname,package_status,ready"));
        QCOMPARE(me.value(QStringLiteral("id")).toInteger(), host.id);
        QCOMPARE(me.value(QStringLiteral("nickname")).toString(), QStringLiteral("房主"));
        // The host counts as having the package from the start, without any report. `ready` stays
        // false for the host, who has nothing to confirm.
        QCOMPARE(me.value(QStringLiteral("package_status")).toString(), QStringLiteral("READY"));
        QCOMPARE(me.value(QStringLiteral("ready")).toBool(), false);

        const auto found = act(guest, "lookup", {{QStringLiteral("code"), code}});
        QCOMPARE(found.json.value(QStringLiteral("id")).toString(), id);
        // Sent without rules, because the answer is what tells the guest which game and which
        // rules version the room uses.
        const auto inspected = act(guest, "inspect", join_body(id, QJsonValue::Undefined));
        QVERIFY2(inspected.ok(), qPrintable(inspected.error()));
        QCOMPARE(inspected.json.value(QStringLiteral("game_id")).toString(),
                 QStringLiteral("party"));
        QCOMPARE(inspected.json.value(QStringLiteral("rules")), QJsonValue(1));
        // Taken before the request, since the push may arrive before the reply has been handled.
        // With 2 messages seen so far, the wait is for the third.
        int pushes = int(host_events.messages.size());
        QVERIFY(act(guest, "join", join_body(id)).ok());
        QVERIFY(host_events.wait_for_count(pushes + 1));
        room = room_of(host);
        // Both members must be shown the same room, field by field, not one version for the host
        // and another for the guest.
        QCOMPARE(room_of(guest), room);
        QCOMPARE(members(room).size(), 2);
        QCOMPARE(members(room)[1][QStringLiteral("id")].toInteger(), guest.id);

        // Only the fields that guest_ready() and report() read are filled. `match` stays empty,
        // which is right while the room waits.
        Lobby lobby;
        lobby.room = id;
        lobby.guest = guest;
        pushes = int(host_events.messages.size());
        QVERIFY(guest_ready(lobby));
        QVERIFY(host_events.wait_for_count(pushes + 1));
        QCOMPARE(member(room_of(host), guest).value(QStringLiteral("ready")).toBool(), true);

        // Losing the package costs the readiness; getting it back does not restore it.
        QVERIFY(report(guest, lobby, "NEED_DOWNLOAD"));
        QCOMPARE(member(room_of(host), guest).value(QStringLiteral("ready")).toBool(), false);
        QCOMPARE(member(room_of(host), guest).value(QStringLiteral("package_status")).toString(),
                 QStringLiteral("NEED_DOWNLOAD"));
        QVERIFY(report(guest, lobby, "DOWNLOADING"));
        QVERIFY(report(guest, lobby, "READY"));
        QCOMPARE(member(room_of(host), guest).value(QStringLiteral("ready")).toBool(), false);
        // Ready once more, so that the false expected after the rule change can only come from
        // that change.
        QVERIFY(guest_ready(lobby));

        // A rule change counts in `selection` and asks for readiness again.
        QVERIFY(act(host, "configure",
                    {{QStringLiteral("room_id"), id},
                     {QStringLiteral("game_id"), QStringLiteral("party")},
                     {QStringLiteral("selection"), 0},
                     {QStringLiteral("payload"),
                      QJsonObject{{QStringLiteral("first_player"), QStringLiteral("GUEST_FIRST")},
                                  {QStringLiteral("move_time_sec"), QStringLiteral("15")}}}})
                    .ok());
        room = room_of(guest);
        // The configure named selection 0 and was accepted, so the count is now 1. The next
        // guest_ready() has to send 1, as 0 would be stale from here on.
        QCOMPARE(room.value(QStringLiteral("selection")).toInteger(), 1);
        QCOMPARE(room.value(QStringLiteral("game_config")).toObject(),
                 test::json(test::q("{'first_player':'GUEST_FIRST','move_time_sec':'15'}")));
        QCOMPARE(member(room, guest).value(QStringLiteral("ready")).toBool(), false);
        QVERIFY(guest_ready(lobby, 1));

        pushes = int(host_events.messages.size());
        // The press names the match the host saw when pressing, and a waiting room has none, hence
        // the empty id.
        QVERIFY(act(host, "start",
                    {{QStringLiteral("room_id"), id}, {QStringLiteral("match_id"), QString()}})
                    .ok());
        QVERIFY(host_events.wait_for_count(pushes + 1));
        room = room_of(guest);
        QCOMPARE(room.value(QStringLiteral("phase")).toString(), QStringLiteral("PLAYING"));
        const QString match = room.value(QStringLiteral("match_id")).toString();
        QVERIFY(!match.isEmpty());
        QCOMPARE(room.value(QStringLiteral("revision")).toInteger(), 0);
        // Starting uses up the readiness, so the next match needs the guest to confirm again.
        QCOMPARE(member(room, guest).value(QStringLiteral("ready")).toBool(), false);
        QCOMPARE(room_of(host), room);
        // The players are stored as compact JSON with the host first: ids 3 and 4 give [3,4],
        // without spaces.
        QCOMPARE(
            service->sql_value(QStringLiteral("SELECT players FROM matches WHERE id = ?"), {match})
                .toString(),
            QStringLiteral("[%1,%2]").arg(host.id).arg(guest.id));

        // A running match is not ended by "waiting"; once it has finished, it is.
        QCOMPARE(act(host, "waiting",
                     {{QStringLiteral("room_id"), id}, {QStringLiteral("match_id"), match}})
                     .status,
                 409);
        // The refused request must not have moved the phase either.
        QCOMPARE(room_of(guest).value(QStringLiteral("phase")).toString(),
                 QStringLiteral("PLAYING"));
        // No game is played here that could finish the match, so the phase is set in the database
        // directly.
        QVERIFY(
            service->sql(QStringLiteral("UPDATE rooms SET phase = 'FINISHED' WHERE id = ?"), {id}));
        QVERIFY(act(host, "waiting",
                    {{QStringLiteral("room_id"), id}, {QStringLiteral("match_id"), match}})
                    .ok());
        room = room_of(guest);
        QCOMPARE(room.value(QStringLiteral("phase")).toString(), QStringLiteral("WAITING"));
        // Going back to waiting also clears the match id, so the next ready and start send an
        // empty one again.
        QCOMPARE(room.value(QStringLiteral("match_id")).toString(), QString());
        QCOMPARE(room.value(QStringLiteral("revision")).toInteger(), 0);

        // Opened only now, because the guest's side matters for the two events still to come:
        // being removed and the room closing.
        EventClient guest_events(*service);
        QVERIFY(guest_events.open(guest.token));
        pushes = int(guest_events.messages.size());
        QVERIFY(
            act(host, "kick", {{QStringLiteral("room_id"), id}, {QStringLiteral("peer"), guest.id}})
                .ok());
        QVERIFY(guest_events.wait_for_count(pushes + 1));
        // The kicked guest is told by a push and is then in no room, while the host's room goes on
        // with one member.
        QCOMPARE(room_of(guest), QJsonObject());
        QCOMPARE(members(room_of(host)).size(), 1);

        // Being kicked does not bar the guest from coming back.
        QVERIFY(act(guest, "join", join_body(id)).ok());
        pushes = int(guest_events.messages.size());
        // The host leaving closes the room for everybody; the role does not pass to the guest.
        QVERIFY(act(host, "leave", {{QStringLiteral("room_id"), id}}).ok());
        QVERIFY(guest_events.wait_for_count(pushes + 1));
        QCOMPARE(room_of(guest), QJsonObject());
        QCOMPARE(room_of(host), QJsonObject());
        // A closed room can be found neither by its code nor by its id.
        QCOMPARE(act(guest, "lookup", {{QStringLiteral("code"), code}}).status, 404);
        QCOMPARE(act(guest, "join", join_body(id)).error(), QStringLiteral("房间不存在或已解散"));
        // Nobody is held in the closed room.
        QVERIFY(act(guest, "create", {{QStringLiteral("game_id"), QString()}}).ok());
    }

    // Each row is one request that must be refused, with its exact status and error text. `setup`
    // names a step of prepare(), `who` a role of actor(), and `request` is a body whose
    // placeholders body() fills in.
    void refusals_leave_the_room_unchanged_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Error texts shared by several rows. They are compared in full, so a reworded message in
        // the service has to be changed here too.
        const QString stale = QStringLiteral("房间的游戏或规则已更改，请确认后重试");
        const QString old_match = QStringLiteral("对局已变化，请确认后重试");
        const QString outsider = QStringLiteral("你不在这个房间中");
        // Setup, role and action pass through fromLatin1() and must stay ASCII. The error is a
        // QString because it holds Chinese text.
        auto row = [](const char* name, const char* setup, const char* who, const char* action,
                      const char* request, int status, const QString& error) {
            QTest::newRow(name) << QString::fromLatin1(setup) << QString::fromLatin1(who)
                                << QString::fromLatin1(action) << QByteArray(request) << status
                                << error;
        };
        // Not the host.
        row("kick by a guest", "", "guest", "kick", "{'room_id':'@room','peer':@host}", 403,
            QStringLiteral("只有房主可以移出成员"));
        row("start by a guest", "", "guest", "start", "{'room_id':'@room','match_id':''}", 403,
            QStringLiteral("只有房主可以开始对局"));
        row("switch_game by a guest", "", "guest", "switch_game",
            "{'room_id':'@room','selection':0,'game_id':'duel','rules':'b2'}", 403,
            QStringLiteral("只有房主可以更换游戏"));
        row("configure by a guest", "", "guest", "configure",
            "{'room_id':'@room','game_id':'party','selection':0,'payload':{}}", 403,
            QStringLiteral("只有房主可以调整规则"));
        // The room is playing, which would refuse the host as well. Getting 403 and not 409 shows
        // that the role is checked before the phase.
        row("waiting by a guest", "playing", "guest", "waiting", "{'room_id':'@room'}", 403,
            QStringLiteral("只有房主可以让房间回到等待"));
        row("ready as the host", "", "host", "ready",
            "{'room_id':'@room','match_id':'','selection':0,'ready':true}", 400,
            QStringLiteral("房主无需准备"));
        // Stale presses.
        row("ready with a stale selection", "", "guest", "ready",
            "{'room_id':'@room','match_id':'','selection':1,'ready':true}", 409, stale);
        // The lobby's selection is 0. A count ahead of the room is refused just like one behind
        // it, since only the current number is accepted.
        row("configure with a stale selection", "", "host", "configure",
            "{'room_id':'@room','game_id':'party','selection':3,"
            "'payload':{'first_player':'HOST_FIRST'}}",
            409, stale);
        row("package_state with a stale selection", "", "guest", "package_state",
            "{'room_id':'@room','game_id':'party','rules':1,'selection':2,"
            "'package_status':'NEED_DOWNLOAD'}",
            409, stale);
        row("switch_game with a stale selection", "", "host", "switch_game",
            "{'room_id':'@room','selection':1,'game_id':'duel','rules':'b2'}", 409, stale);
        // A waiting room has an empty match id, so any id at all belongs to another match.
        row("ready for another match", "", "guest", "ready",
            "{'room_id':'@room','match_id':'0123','selection':0,'ready':true}", 409, old_match);
        row("start for another match", "", "host", "start", "{'room_id':'@room','match_id':'0123'}",
            409, old_match);
        // The selection is the current one here, so it is the game that is refused, with its own
        // message.
        row("package_state for another game", "", "guest", "package_state",
            "{'room_id':'@room','game_id':'duel','rules':'b2','selection':0,"
            "'package_status':'READY'}",
            409, QStringLiteral("房间的游戏已更换，请确认后重试"));
        row("configure for another game", "", "host", "configure",
            "{'room_id':'@room','game_id':'duel','selection':0,'payload':{}}", 409,
            QStringLiteral("房间的游戏已更换，请重新设置规则"));
        // Rule values.
        row("configure with a value not offered", "", "host", "configure",
            "{'room_id':'@room','game_id':'party','selection':0,"
            "'payload':{'first_player':'NOBODY'}}",
            400, QStringLiteral("规则「先手」没有这个选项"));
        // The game offers the text '30'. The number 30 is not the same choice.
        row("configure with a number for a choice", "", "host", "configure",
            "{'room_id':'@room','game_id':'party','selection':0,'payload':{'move_time_sec':30}}",
            400, QStringLiteral("规则「每回合用时」没有这个选项"));
        // The list contains a text the game does offer, yet rules must come as an object of names
        // and values.
        row("configure with rules that are not an object", "", "host", "configure",
            "{'room_id':'@room','game_id':'party','selection':0,'payload':['30']}", 400,
            QStringLiteral("房间规则格式无效"));
        // The friend is in no room, so the request gets past the one-room rule and fails on the
        // value.
        row("create with a value not offered", "", "friend", "create",
            "{'game_id':'party','rules':1,'platform_version':14,"
            "'payload':{'move_time_sec':'45'}}",
            400, QStringLiteral("规则「每回合用时」没有这个选项"));
        row("create with a game not published", "", "friend", "create",
            "{'game_id':'chess','rules':1,'platform_version':14,'payload':{}}", 404,
            QStringLiteral("游戏不存在或已下架"));
        // The published version is the number 1, so the text '1' counts as a different version.
        row("create with old rules", "", "friend", "create",
            "{'game_id':'party','rules':'1','platform_version':14,'payload':{}}", 409,
            QStringLiteral("游戏版本已更新，请先更新游戏"));
        row("switch_game with old rules", "", "host", "switch_game",
            "{'room_id':'@room','selection':0,'game_id':'duel','rules':'b1'}", 409,
            QStringLiteral("游戏版本已更新，请先更新游戏"));
        // Joining.
        row("join a full room", "fill", "friend", "join",
            "{'room_id':'@room','invite_id':0,'platform_version':14,'rules':1}", 409,
            QStringLiteral("房间已满"));
        // inspect carries no rules but meets the same refusals as join: full, playing, expired or
        // foreign invitation, already elsewhere.
        row("inspect a full room", "fill", "friend", "inspect",
            "{'room_id':'@room','invite_id':0,'platform_version':14}", 409,
            QStringLiteral("房间已满"));
        row("join with other rules", "", "friend", "join",
            "{'room_id':'@room','invite_id':0,'platform_version':14,'rules':2}", 409,
            QStringLiteral("游戏版本与房间规则不一致，请更新游戏后再加入"));
        // In a room with a game, a missing version is treated as a wrong one. Only a room without
        // a game can be joined like this.
        row("join without rules", "", "friend", "join",
            "{'room_id':'@room','invite_id':0,'platform_version':14}", 409,
            QStringLiteral("游戏版本与房间规则不一致，请更新游戏后再加入"));
        // Host and guest fill two of three seats, so the running match is the reason for the
        // refusal and not a lack of room.
        row("join a playing room", "playing", "friend", "join",
            "{'room_id':'@room','invite_id':0,'platform_version':14,'rules':1}", 409,
            QStringLiteral("对局进行中，暂时不能加入"));
        row("inspect a playing room", "playing", "friend", "inspect",
            "{'room_id':'@room','invite_id':0,'platform_version':14}", 409,
            QStringLiteral("对局进行中，暂时不能加入"));
        row("join an unknown room", "", "friend", "join",
            "{'room_id':'0000','invite_id':0,'platform_version':14,'rules':1}", 404,
            QStringLiteral("房间不存在或已解散"));
        // A malformed code is a bad request, 400, whereas a well-formed code that belongs to no
        // open room gives 404.
        row("lookup with three digits", "", "friend", "lookup", "{'code':'123'}", 400,
            QStringLiteral("请输入四位数字房号"));
        // Invitations used to enter.
        row("join with an expired invitation", "expired_invite", "friend", "join",
            "{'room_id':'@room','invite_id':@invite,'platform_version':14,'rules':1}", 410,
            QStringLiteral("邀请已过期"));
        row("inspect with an expired invitation", "expired_invite", "friend", "inspect",
            "{'room_id':'@room','invite_id':@invite,'platform_version':14}", 410,
            QStringLiteral("邀请已过期"));
        row("join with another's invitation", "foreign_invite", "friend", "join",
            "{'room_id':'@room','invite_id':@invite,'platform_version':14,'rules':1}", 403,
            QStringLiteral("这条邀请不是发给你的"));
        row("inspect with another's invitation", "foreign_invite", "friend", "inspect",
            "{'room_id':'@room','invite_id':@invite,'platform_version':14}", 403,
            QStringLiteral("这条邀请不是发给你的"));
        // One room per user.
        row("join while in another room", "", "other", "join",
            "{'room_id':'@room','invite_id':0,'platform_version':14,'rules':1}", 409,
            QStringLiteral("你已在其他房间中，请先离开"));
        row("inspect while in another room", "", "other", "inspect",
            "{'room_id':'@room','invite_id':0,'platform_version':14}", 409,
            QStringLiteral("你已在其他房间中，请先离开"));
        // The guest already sits in the host's room, so even a room without a game may not be
        // created.
        row("create while in a room", "", "guest", "create",
            "{'game_id':'','rules':'','platform_version':14,'payload':{}}", 409,
            QStringLiteral("你已在房间中，请先离开当前房间"));
        // Starting.
        row("start with a guest not ready", "", "host", "start",
            "{'room_id':'@room','match_id':''}", 409, QStringLiteral("还有成员未准备"));
        row("start with the host's package not ready", "host_package", "host", "start",
            "{'room_id':'@room','match_id':''}", 409, QStringLiteral("还有成员的游戏包未就绪"));
        // The number in the message is the minimum less the members present: 2 - 1 = 1.
        row("start alone", "alone", "host", "start", "{'room_id':'@room','match_id':''}", 409,
            QStringLiteral("还需 1 人才能开始"));
        // Names the running match correctly, so the press is not stale and the refusal is about
        // the match having started.
        row("start while playing", "playing", "host", "start",
            "{'room_id':'@room','match_id':'@match'}", 409, QStringLiteral("对局已经开始"));
        row("waiting while waiting", "", "host", "waiting", "{'room_id':'@room'}", 409,
            QStringLiteral("房间已在等待中"));
        row("waiting during a match", "playing", "host", "waiting",
            "{'room_id':'@room','match_id':'@match'}", 409,
            QStringLiteral("对局进行中，不能回到等待房"));
        // What a match or the package holds back.
        row("kick during a match", "playing", "host", "kick", "{'room_id':'@room','peer':@guest}",
            409, QStringLiteral("对局进行中，不能移出成员"));
        // Match id and selection are both current, which leaves the phase as the only reason to
        // refuse.
        row("ready during a match", "playing", "guest", "ready",
            "{'room_id':'@room','match_id':'@match','selection':0,'ready':true}", 409,
            QStringLiteral("对局进行中"));
        row("switch_game during a match", "playing", "host", "switch_game",
            "{'room_id':'@room','selection':0,'game_id':'duel','rules':'b2'}", 409,
            QStringLiteral("只能在等待对局时更换游戏"));
        row("configure during a match", "playing", "host", "configure",
            "{'room_id':'@room','game_id':'party','selection':0,'payload':{}}", 409,
            QStringLiteral("只能在等待对局时调整规则"));
        // Three members are in the room and "duel" seats two, so a switch would leave one without
        // a seat.
        row("switch_game to a game with fewer seats", "fill", "host", "switch_game",
            "{'room_id':'@room','selection':0,'game_id':'duel','rules':'b2'}", 409,
            QStringLiteral("房间人数超过这个游戏的人数上限"));
        // The setup reported NEED_DOWNLOAD for the guest, and readiness is refused until the
        // package is reported as READY.
        row("ready without the package", "guest_package", "guest", "ready",
            "{'room_id':'@room','match_id':'','selection':0,'ready':true}", 409,
            QStringLiteral("请先下载或更新游戏包"));
        row("package_state with an unknown value", "", "guest", "package_state",
            "{'room_id':'@room','game_id':'party','rules':1,'selection':0,"
            "'package_status':'BROKEN'}",
            400, QStringLiteral("请求参数 package_status 无效"));
        // The target is a friend of the host but not a member, and membership is what counts.
        row("kick someone not in the room", "", "host", "kick",
            "{'room_id':'@room','peer':@friend}", 404, QStringLiteral("对方不在这个房间中"));
        // Outsiders.
        row("ready by an outsider", "", "friend", "ready",
            "{'room_id':'@room','match_id':'','selection':0,'ready':true}", 403, outsider);
        row("leave by an outsider", "", "friend", "leave", "{'room_id':'@room'}", 403, outsider);
        row("invite into a room one is not in", "", "friend", "invite",
            "{'room_id':'@room','peer':@host,'nonce':'@nonce'}", 403, outsider);
        // Inviting.
        row("invite a stranger", "", "host", "invite",
            "{'room_id':'@room','peer':@other,'nonce':'@nonce'}", 403,
            QStringLiteral("只能邀请好友"));
        // The guest is a friend of the host, so the friendship rule is met and the refusal is
        // about being in the room already.
        row("invite a friend already in the room", "", "host", "invite",
            "{'room_id':'@room','peer':@guest,'nonce':'@nonce'}", 409,
            QStringLiteral("对方已在房间中"));
        row("invite into a full room", "fill", "host", "invite",
            "{'room_id':'@room','peer':@friend,'nonce':'@nonce'}", 409, QStringLiteral("房间已满"));
        // The setup spent this nonce on the invitation to `extra`. With another peer it is no
        // retry but a different message under the same number, so it conflicts.
        row("invite with a nonce used for another message", "foreign_invite", "host", "invite",
            "{'room_id':'@room','peer':@friend,'nonce':'@used'}", 409,
            QStringLiteral("这个邀请编号已用于另一条消息"));
    }

    // Builds a new lobby for every row, brings it into the wanted state, and compares what all
    // five players see before and after the refused request.
    void refusals_leave_the_room_unchanged() {
        QFETCH(QString, setup);
        QFETCH(QString, who);
        QFETCH(QString, action);
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QString, error);
        Lobby lobby;
        QVERIFY(make_lobby(lobby));
        QVERIFY2(prepare(setup, lobby), qPrintable(setup));
        // Includes players the row does not mention, so that a refusal with an effect on somebody
        // else is noticed too.
        const QList<Player> everyone{lobby.host, lobby.guest, lobby.friend_, lobby.other,
                                     lobby.extra};
        // Taken after prepare(), whose steps change the state on purpose, and before the request
        // under test.
        QList<QJsonObject> before;
        for (const Player& p : everyone)
            before << state_of(p);

        // body() has to run after prepare(), because @match, @invite and @used have their values
        // only then.
        const auto reply = service->post(action, body(request, lobby), actor(who, lobby).token);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.error(), error);
        for (int i = 0; i < everyone.size(); ++i)
            QCOMPARE(state_of(everyone[i]), before[i]);
    }

    // Follows a room from no game to "party" and on to "duel", with the selection going 0, 1, 2 as
    // each switch is accepted.
    void a_room_without_a_game_gets_one_by_switching() {
        const Player host = user(QStringLiteral("房主"));
        const Player guest = user(QStringLiteral("客人"));
        const auto created = act(host, "create",
                                 {{QStringLiteral("game_id"), QString()},
                                  {QStringLiteral("rules"), QString()},
                                  {QStringLiteral("platform_version"), 14},
                                  {QStringLiteral("payload"), QJsonObject()}});
        QVERIFY(created.ok());
        const QString id = created.json.value(QStringLiteral("id")).toString();
        QJsonObject room = room_of(host);
        QCOMPARE(room.value(QStringLiteral("game_id")).toString(), QString());
        QCOMPARE(room.value(QStringLiteral("rules")).toString(), QString());
        // Without a game to set the limits, the room gets two seats and needs two players.
        QCOMPARE(room.value(QStringLiteral("max_players")).toInteger(), 2);
        QCOMPARE(room.value(QStringLiteral("min_players")).toInteger(), 2);
        QCOMPARE(room.value(QStringLiteral("game_config")).toObject(), QJsonObject());
        // No game, no rules to match: the join carries none.
        const auto inspected = act(guest, "inspect", join_body(id, QJsonValue::Undefined));
        QCOMPARE(inspected.json.value(QStringLiteral("game_id")).toString(), QString());
        QVERIFY(act(guest, "join", join_body(id, QJsonValue::Undefined)).ok());
        // The guest cannot get ready and the host cannot start without a game, and each is told so
        // in different words.
        QCOMPARE(act(guest, "ready",
                     {{QStringLiteral("room_id"), id},
                      {QStringLiteral("match_id"), QString()},
                      {QStringLiteral("selection"), 0},
                      {QStringLiteral("ready"), true}})
                     .error(),
                 QStringLiteral("房间还没有选择游戏"));
        QCOMPARE(act(host, "start",
                     {{QStringLiteral("room_id"), id}, {QStringLiteral("match_id"), QString()}})
                     .error(),
                 QStringLiteral("请先选择游戏"));

        QVERIFY(act(host, "switch_game",
                    {{QStringLiteral("room_id"), id},
                     {QStringLiteral("selection"), 0},
                     {QStringLiteral("game_id"), QStringLiteral("party")},
                     {QStringLiteral("rules"), 1}})
                    .ok());
        room = room_of(guest);
        QCOMPARE(room.value(QStringLiteral("game_id")).toString(), QStringLiteral("party"));
        QCOMPARE(room.value(QStringLiteral("max_players")).toInteger(), 3);
        // The switch named selection 0 and raised it to 1, which is the number the guest's next
        // requests must carry.
        QCOMPARE(room.value(QStringLiteral("selection")).toInteger(), 1);
        // Nothing was chosen in the switch, so these are the defaults: the first choice for the
        // player, and '0' for the time although '30' is listed first.
        QCOMPARE(room.value(QStringLiteral("game_config")).toObject(),
                 test::json(test::q("{'first_player':'HOST_FIRST','move_time_sec':'0'}")));
        // Sets a status other than READY, so that the reset by the next switch can be seen.
        QVERIFY(act(guest, "package_state",
                    {{QStringLiteral("room_id"), id},
                     {QStringLiteral("game_id"), QStringLiteral("party")},
                     {QStringLiteral("rules"), 1},
                     {QStringLiteral("selection"), 1},
                     {QStringLiteral("package_status"), QStringLiteral("NEED_DOWNLOAD")}})
                    .ok());
        // Saying "not ready" is accepted even without the package; only becoming ready needs it.
        QVERIFY(act(guest, "ready",
                    {{QStringLiteral("room_id"), id},
                     {QStringLiteral("match_id"), QString()},
                     {QStringLiteral("selection"), 1},
                     {QStringLiteral("ready"), false}})
                    .ok());

        // Another game: its seats, its rules version, its rules, and every
        // member's package status to be reported anew.
        QVERIFY(act(host, "switch_game",
                    {{QStringLiteral("room_id"), id},
                     {QStringLiteral("selection"), 1},
                     {QStringLiteral("game_id"), QStringLiteral("duel")},
                     {QStringLiteral("rules"), QStringLiteral("b2")}})
                    .ok());
        room = room_of(host);
        QCOMPARE(room.value(QStringLiteral("rules")), QJsonValue(QStringLiteral("b2")));
        QCOMPARE(room.value(QStringLiteral("max_players")).toInteger(), 2);
        QCOMPARE(room.value(QStringLiteral("min_players")).toInteger(), 1);
        QCOMPARE(room.value(QStringLiteral("selection")).toInteger(), 2);
        QCOMPARE(room.value(QStringLiteral("game_config")).toObject(), QJsonObject());
        // The guest last reported NEED_DOWNLOAD, for "party". READY here shows that the old report
        // did not carry over to the new game.
        QCOMPARE(member(room, guest).value(QStringLiteral("package_status")).toString(),
                 QStringLiteral("READY"));
    }

    // A client that lost the reply to its join may send it again. The room has no game and thus
    // two seats, so the retry arrives when the room is already full.
    void a_retried_join_finds_the_user_already_in() {
        const Player host = user(QStringLiteral("房主"));
        const Player guest = user(QStringLiteral("客人"));
        const Player third = user(QStringLiteral("第三人"));
        // The game id alone is enough to create a room without a game; the other fields may be
        // missing.
        QVERIFY(act(host, "create", {{QStringLiteral("game_id"), QString()}}).ok());
        const QString id = room_of(host).value(QStringLiteral("id")).toString();
        QVERIFY(act(guest, "join", join_body(id, QJsonValue::Undefined)).ok());
        // Kept to show that the repeated join adds no second member and does not touch any other
        // field.
        const QJsonObject room = room_of(host);
        // Full by now, yet the guest's own retry is no refusal and changes nothing.
        QVERIFY(act(guest, "inspect", join_body(id, QJsonValue::Undefined)).ok());
        QVERIFY(act(guest, "join", join_body(id, QJsonValue::Undefined)).ok());
        QCOMPARE(room_of(host), room);
        // The same request from someone who is not a member gets the ordinary refusal, so the
        // exception is for members only.
        QCOMPARE(act(third, "join", join_body(id, QJsonValue::Undefined)).error(),
                 QStringLiteral("房间已满"));
    }

    // Looks at the invitation as the card shown in the chat. Its occupants, rules and code are
    // read again after each change to the room and must follow it, while the deadline stays fixed.
    void invitations_follow_the_room_and_let_the_friend_in() {
        const Player host = user(QStringLiteral("房主"));
        const Player friend_ = user(QStringLiteral("朋友"));
        QVERIFY(service->befriend(host.token, friend_.token));
        QVERIFY(act(host, "create",
                    create_body({{QStringLiteral("first_player"), QStringLiteral("RANDOM")}}))
                    .ok());
        const QJsonObject room = room_of(host);
        const QString id = room.value(QStringLiteral("id")).toString();
        EventClient friend_events(*service);
        QVERIFY(friend_events.open(friend_.token));

        // Kept as one object so that the second press sends the same nonce; a fresh nonce would
        // make it another invitation.
        const QJsonObject sent{{QStringLiteral("peer"), friend_.id},
                               {QStringLiteral("room_id"), id},
                               {QStringLiteral("nonce"), fresh_nonce()}};
        int pushes = int(friend_events.messages.size());
        // The lower bound for the deadline check below, so it has to be read before the invitation
        // is sent.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QVERIFY(act(host, "invite", sent).ok());
        QVERIFY(friend_events.wait_for_count(pushes + 1));
        // A retry of the same press stores nothing new.
        QVERIFY(act(host, "invite", sent).ok());
        // Counts the messages of this one room, since the table also holds those of other tests.
        QCOMPARE(
            service
                ->sql_value(QStringLiteral("SELECT COUNT(*) FROM messages WHERE room_id = ?"), {id})
                .toInt(),
            1);

        QJsonObject card = newest_message(friend_, host);
        QCOMPARE(card.value(QStringLiteral("sender")).toInteger(), host.id);
        QCOMPARE(card.value(QStringLiteral("room_id")).toString(), id);
        QCOMPARE(card.value(QStringLiteral("code")).toString(),
                 room.value(QStringLiteral("code")).toString());
        QCOMPARE(card.value(QStringLiteral("game_id")).toString(), QStringLiteral("party"));
        // The summary is JSON inside a string. Parsing it first keeps the order of the keys and
        // the spacing out of the comparison.
        QCOMPARE(test::json(card.value(QStringLiteral("rule_summary")).toString().toUtf8()),
                 room.value(QStringLiteral("game_config")).toObject());
        QCOMPARE(card.value(QStringLiteral("occupants")).toInteger(), 1);
        QCOMPARE(card.value(QStringLiteral("capacity")).toInteger(), 3);
        const qint64 deadline = card.value(QStringLiteral("deadline")).toInteger();
        // An invitation lasts 600 seconds. If `before` is 1000, the service stores it at 1001 and
        // the check runs at 1002, the deadline is 1601 and must lie between 1600 and 1602.
        QVERIFY2(deadline >= before + 600 && deadline <= QDateTime::currentSecsSinceEpoch() + 600,
                 qPrintable(QString::number(deadline - before)));
        const qint64 invite_id = card.value(QStringLiteral("id")).toInteger();

        QVERIFY(act(friend_, "inspect", join_body(id, QJsonValue::Undefined, invite_id)).ok());
        QVERIFY(act(friend_, "join", join_body(id, 1, invite_id)).ok());
        // Read from the host's side this time: it is still the same message, now showing two
        // occupants after the friend has joined.
        card = newest_message(host, friend_);
        QCOMPARE(card.value(QStringLiteral("occupants")).toInteger(), 2);

        // The card follows the rules; once the room is closed its code is gone.
        QVERIFY(act(host, "configure",
                    {{QStringLiteral("room_id"), id},
                     {QStringLiteral("game_id"), QStringLiteral("party")},
                     {QStringLiteral("selection"), 0},
                     {QStringLiteral("payload"),
                      QJsonObject{{QStringLiteral("move_time_sec"), QStringLiteral("30")}}}})
                    .ok());
        // The configure named only the time. The player rule keeps RANDOM and does not fall back
        // to its default, HOST_FIRST.
        QCOMPARE(test::json(newest_message(host, friend_)
                                .value(QStringLiteral("rule_summary"))
                                .toString()
                                .toUtf8()),
                 test::json(test::q("{'first_player':'RANDOM','move_time_sec':'30'}")));
        // The friend leaves first, so the push awaited below reaches someone who is no longer a
        // member and has only the card.
        QVERIFY(act(friend_, "leave", {{QStringLiteral("room_id"), id}}).ok());
        // Counted after the friend's own leaving, so pushes received up to here do not stand in
        // for the one about the closing.
        pushes = int(friend_events.messages.size());
        QVERIFY(act(host, "leave", {{QStringLiteral("room_id"), id}}).ok());
        QVERIFY(friend_events.wait_for_count(pushes + 1));
        card = newest_message(friend_, host);
        QCOMPARE(card.value(QStringLiteral("code")).toString(), QString());
        QCOMPARE(card.value(QStringLiteral("occupants")).toInteger(), 0);
        // Closing the room empties the card's code and occupants but leaves the deadline as it was
        // sent.
        QCOMPARE(card.value(QStringLiteral("deadline")).toInteger(), deadline);
    }

    // A game that needs three players but seats two could never start, so the publish command
    // itself has to refuse it.
    void publish_refuses_more_min_players_than_max_players() {
        QTemporaryDir source;
        QVERIFY(write(source.filePath(QStringLiteral("crowd.pck")), "qres crowd"));
        QVERIFY(write(source.filePath(QStringLiteral("crowd.json")),
                      test::q("{'version_code':1,'rules_version':1,'max_players':2,"
                              "'min_players':3}")));
        const auto refused = service->command({QStringLiteral("publish"), service->dir(),
                                               source.filePath(QStringLiteral("crowd.pck"))});
        QVERIFY(refused.exit_code != 0);
        // The message has to name the offending field, so that whoever publishes the game knows
        // what to correct.
        QVERIFY2(refused.err.contains("min_players"), refused.err.constData());
        // Only the two games from initTestCase() may be there. A test that publishes another one
        // would have to change this number.
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(*) FROM games")).toInt(), 2);
    }

    void a_failed_write_leaves_no_half_room() {
        const Player host = user(QStringLiteral("房主"));
        // Compared with the count afterwards and not with zero, because earlier tests leave rooms
        // in the table.
        const int rooms = service->sql_value(QStringLiteral("SELECT COUNT(*) FROM rooms")).toInt();
        // The room row is written, then its first member fails.
        QVERIFY(service->refuse_inserts(QStringLiteral("room_members"), true));
        const auto refused = act(host, "create", create_body());
        // Lifted before anything is checked: a failing QCOMPARE returns from the test at once and
        // would leave the service refusing members in every later test.
        QVERIFY(service->refuse_inserts(QStringLiteral("room_members"), false));
        QCOMPARE(refused.status, 500);
        QCOMPARE(refused.error(), QStringLiteral("服务暂时无法保存，请稍后重试"));
        // The room row written before the failure must have been taken back together with the
        // member.
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(*) FROM rooms")).toInt(), rooms);
        QCOMPARE(room_of(host), QJsonObject());
        // The failed attempt must not count as being in a room, or this second create would be
        // refused.
        QVERIFY(act(host, "create", create_body()).ok());
    }

    // First looks at six codes given out normally, then fills up the rest of the range to see the
    // last code, the refusal and the reuse.
    void codes_are_random_and_unique_among_open_rooms() {
        QList<Player> hosts;
        QStringList codes;
        for (int i = 0; i < 6; ++i) {
            hosts << user(QStringLiteral("房主%1").arg(i));
            QVERIFY(act(hosts.last(), "create", {{QStringLiteral("game_id"), QString()}}).ok());
            codes << room_of(hosts.last()).value(QStringLiteral("code")).toString();
        }
        // A set drops duplicates, so equal sizes mean that all six codes differ.
        QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), codes.size());
        bool sequential = true;
        // True only if every code is one more than the code before. One other step is enough to
        // show that they are not handed out in turn.
        for (int i = 1; i < codes.size(); ++i)
            sequential = sequential && codes[i].toInt() == codes[i - 1].toInt() + 1;
        QVERIFY2(!sequential, qPrintable(codes.join(u' ')));

        // Every other code taken by open rooms: the next room gets the one left.
        const QString left = QStringLiteral("4321");
        // Counts from 1000 to 9999 and inserts a room for each code except `left` and those that
        // open rooms already use, so no code is taken twice. The rows name no value for `open`;
        // the refusal further down shows that they count as open.
        QVERIFY(service->sql(
            QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1000 UNION ALL SELECT x + 1 FROM n "
                           "WHERE x < 9999) INSERT INTO rooms(id, code, host, created_at) "
                           "SELECT 'filler' || x, CAST(x AS TEXT), ?, 0 FROM n WHERE "
                           "CAST(x AS TEXT) != ? AND CAST(x AS TEXT) NOT IN "
                           "(SELECT code FROM rooms WHERE open = 1)"),
            {hosts.first().id, left}));
        const Player last = user(QStringLiteral("最后"));
        QVERIFY(act(last, "create", {{QStringLiteral("game_id"), QString()}}).ok());
        QCOMPARE(room_of(last).value(QStringLiteral("code")).toString(), left);
        const Player late = user(QStringLiteral("晚到"));
        const auto refused = act(late, "create", {{QStringLiteral("game_id"), QString()}});
        // Running out of codes is a passing condition, so it is answered with 503 and not as a
        // conflict in the request.
        QCOMPARE(refused.status, 503);
        QCOMPARE(refused.error(), QStringLiteral("当前房间太多，请稍后再试"));
        // The refused user must not be left in a room without a code.
        QCOMPARE(room_of(late), QJsonObject());
        // A closed room's code is free again.
        QVERIFY(
            act(last, "leave",
                {{QStringLiteral("room_id"), room_of(last).value(QStringLiteral("id")).toString()}})
                .ok());
        QVERIFY(act(late, "create", {{QStringLiteral("game_id"), QString()}}).ok());
        // The only code that can be free is the one just given up, so this proves both the release
        // and the reuse.
        QCOMPARE(room_of(late).value(QStringLiteral("code")).toString(), left);
        // With the filler rooms left in place nearly every code would stay taken, and a test added
        // after this one could not create its rooms.
        QVERIFY(service->sql(QStringLiteral("DELETE FROM rooms WHERE id LIKE 'filler%'")));
    }
};

QTEST_GUILESS_MAIN(RoomsTests)
#include "rooms_tests.moc"
