/*
 * Runs two service instances, first and second, on one PostgreSQL database and checks that users,
 * rooms, matches, retries and notifications behave as if there were one service. init() starts
 * first, publishes the bomb_plane game and starts second beside it; a test then acts through one
 * instance and looks for the effect through the other, by request, EventClient socket or SQL.
 * open_duel() prepares a started match, and command(), end_of(), logged() and record_of() drive
 * and inspect it. Tests that kill an instance kill second, so first stays there to answer the
 * checks.
 */
#include "service_harness.h"
#include "support/json_text.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Gives n as 32 lowercase hex digits padded with zeros, so different numbers give different keys:
// 41 becomes thirty zeros and 29. It serves for message and command nonces and for Idempotency-Key
// values.
QString nonce(int n) {
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

using Player = ServiceAccount;

// x and y name the cell of the plane's head: the shots that down the guest's planes in the full
// match below aim at exactly these coordinates.
QJsonObject plane(int x, int y, const char* dir) {
    return {{QStringLiteral("x"), x},
            {QStringLiteral("y"), y},
            {QStringLiteral("dir"), QString::fromLatin1(dir)}};
}

QJsonObject place(const QJsonArray& planes) {
    return {{QStringLiteral("type"), QStringLiteral("place")}, {QStringLiteral("planes"), planes}};
}

QJsonObject shoot(int x, int y) {
    return {{QStringLiteral("type"), QStringLiteral("shoot")},
            {QStringLiteral("x"), x},
            {QStringLiteral("y"), y}};
}

// The host's planes point up, the guest's down.
QJsonArray host_layout() {
    return {plane(2, 0, "up"), plane(7, 0, "up"), plane(2, 5, "up")};
}
QJsonArray guest_layout() {
    return {plane(2, 9, "down"), plane(7, 9, "down"), plane(2, 4, "down")};
}

// The values travel as strings and stay within the choices that init() publishes for bomb_plane: 1
// or 0 for placing, 0 for the total, 0 or 2 for a move.
QJsonObject clocks(const char* place_s, const char* move_s) {
    return {{QStringLiteral("place_time_sec"), QString::fromLatin1(place_s)},
            {QStringLiteral("total_time_sec"), QStringLiteral("0")},
            {QStringLiteral("move_time_sec"), QString::fromLatin1(move_s)},
            {QStringLiteral("first_player"), QStringLiteral("HOST_FIRST")}};
}

} // namespace

// Two service instances on one PostgreSQL database, as behind a balancer.
class InstancesTests : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceHarness> first;
    std::unique_ptr<ServiceHarness> second;

    // Each player carries the instance their requests go through, so a test can move a player to
    // the other one by setting via. open_duel() fills in room and match.
    struct Duel {
        Player host, guest;
        QString room, match;
    };

    // Numbers the nonces of command(). QtTest runs the test functions on one object, so the count
    // goes on across them and no two calls of command() share a nonce.
    int serial = 0;

    // A bomb_plane match (by default with a one-second placing clock): the
    // host acts on the second instance (which starts the match and arms its
    // deadline), the guest on the first.
    bool open_duel(Duel& duel, const QJsonObject& game_config = clocks("1", "0")) {
        duel.host = {.token = second->make_user(QStringLiteral("host"), QStringLiteral("房主")),
                     .via = second.get()};
        duel.guest = {.token = first->make_user(QStringLiteral("guest"), QStringLiteral("客人")),
                      .via = first.get()};
        duel.host.id = second->user_id(duel.host.token);
        duel.guest.id = first->user_id(duel.guest.token);
        const auto created = duel.host.act(
            QStringLiteral("create"), {{QStringLiteral("game_id"), QStringLiteral("bomb_plane")},
                                       {QStringLiteral("rules"), 1},
                                       {QStringLiteral("payload"), game_config}});
        duel.room = created.json.value(QStringLiteral("id")).toString();
        if (!created.ok() ||
            !duel.guest
                 .act(QStringLiteral("join"),
                      {{QStringLiteral("room_id"), duel.room}, {QStringLiteral("rules"), 1}})
                 .ok())
            return false;
        // ready names the selection it answers, so the current number is read from the room first.
        // There is no match yet, which is why ready and start send an empty match_id.
        const auto state = duel.host.act(QStringLiteral("state"), {}).json;
        if (!duel.guest
                 .act(QStringLiteral("ready"),
                      {{QStringLiteral("room_id"), duel.room},
                       {QStringLiteral("match_id"), QString()},
                       {QStringLiteral("selection"),
                        state[QStringLiteral("room")][QStringLiteral("selection")].toInteger()},
                       {QStringLiteral("ready"), true}})
                 .ok() ||
            !duel.host
                 .act(QStringLiteral("start"), {{QStringLiteral("room_id"), duel.room},
                                                {QStringLiteral("match_id"), QString()}})
                 .ok())
            return false;
        duel.match = duel.host.act(QStringLiteral("state"), {})
                         .json[QStringLiteral("room")][QStringLiteral("match_id")]
                         .toString();
        return !duel.match.isEmpty();
    }

    qint64 revision(const Player& who, const Duel& duel) const {
        return who.act(QStringLiteral("snapshot"), {{QStringLiteral("room_id"), duel.room}})
            .json.value(QStringLiteral("revision"))
            .toInteger();
    }

    // Costs two requests: revision() first fetches the current number as the same player, then the
    // command carries it together with a fresh nonce. A refusal is handed back in the reply for
    // the caller to judge.
    ServiceReply command(const Player& who, const Duel& duel, const QJsonObject& payload) {
        return who.act(QStringLiteral("command"),
                       {{QStringLiteral("room_id"), duel.room},
                        {QStringLiteral("match_id"), duel.match},
                        {QStringLiteral("revision"), revision(who, duel)},
                        {QStringLiteral("nonce"), nonce(++serial)},
                        {QStringLiteral("payload"), payload}});
    }

    // The snapshot is drawn for the player who asks: after the same match the host's copy says win
    // and the guest's says loss.
    QJsonObject end_of(const Player& who, const Duel& duel) const {
        return who.act(QStringLiteral("snapshot"), {{QStringLiteral("room_id"), duel.room}})
            .json[QStringLiteral("snapshot")]
            .toObject();
    }

    // Counts through first, which no test kills. The log is in the shared database, so rows
    // written by either instance are included.
    int logged(const Duel& duel, const char* kind) const {
        return first
            ->sql_value(
                QStringLiteral("SELECT COUNT(*) FROM match_log WHERE match_id = ? AND kind = ?"),
                {duel.match, QString::fromLatin1(kind)})
            .toInt();
    }

    // Returns wins, losses and draws in that order, so {1, 0, 0} is one win. The column name is
    // put into the text because a placeholder can bind a value but not an identifier; the names
    // come from the fixed list here.
    QList<int> record_of(const Player& who) const {
        QList<int> record;
        for (const char* column : {"wins", "losses", "draws"})
            record << first
                          ->sql_value(QStringLiteral("SELECT %1 FROM users WHERE id = ?")
                                          .arg(QLatin1String(column)),
                                      {who.id})
                          .toInt();
        return record;
    }

private slots:
    // Runs before each test function and each data row, so every run gets a new pair of instances.
    // A failed check here makes QtTest skip the test function itself.
    void init() {
        QVERIFY2(ServiceHarness::on_postgres(), "ZORVIK_TEST_POSTGRES names no cluster");
        first = std::make_unique<ServiceHarness>();
        second = std::make_unique<ServiceHarness>();
        QString error = first->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // bomb_plane with a placing clock of one second, published before the
        // second instance copies the folder.
        QTemporaryDir source;
        QVERIFY(write(source.filePath(QStringLiteral("bomb_plane.pck")), "qres bomb_plane"));
        QVERIFY(write(source.filePath(QStringLiteral("bomb_plane.json")),
                      test::q("{'name':'炸飞机','version_code':1,'rules_version':1,"
                              "'max_players':2,'min_players':2,'room_options':["
                              "{'key':'place_time_sec','label':'布阵时间','choices':['1','0']},"
                              "{'key':'total_time_sec','label':'每方总用时','choices':['0']},"
                              "{'key':'move_time_sec','label':'每回合用时','choices':['0','2']},"
                              "{'key':'first_player','label':'先手','choices':['HOST_FIRST']}]}")));
        const auto published = first->command({QStringLiteral("publish"), first->dir(),
                                               source.filePath(QStringLiteral("bomb_plane.pck"))});
        QVERIFY2(published.exit_code == 0, published.err.constData());
        error = second->start_beside(*first);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanup() {
        second.reset();
        first.reset();
    }

    void a_request_and_a_message_reach_the_socket_on_the_other_instance() {
        const QString a = first->register_user(QStringLiteral("alice"));
        const QString b = second->register_user(QStringLiteral("bob"));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        const qint64 a_id = first->user_id(a);
        const qint64 b_id = second->user_id(b);
        EventClient a_events(*first);
        EventClient b_events(*second);
        QVERIFY(a_events.open(a) && b_events.open(b));

        // Friendship takes a request and an acceptance, and each crosses between the instances:
        // the request through first must wake the socket on second, the acceptance through second
        // the socket on first.
        QVERIFY(first->post(QStringLiteral("request"), {{QStringLiteral("peer"), b_id}}, a).ok());
        QVERIFY(b_events.wait_for_count(1, 1000));
        // wait_for_count() is given a total, so the messages already received are counted before
        // the step and one is added. Counting afterwards could include the awaited push and then
        // wait for one too many.
        const auto before = a_events.messages.size();
        QVERIFY(second->post(QStringLiteral("accept"), {{QStringLiteral("peer"), a_id}}, b).ok());
        QVERIFY(a_events.wait_for_count(int(before) + 1, 1000));

        const auto before_chat = a_events.messages.size();
        const QJsonObject message{{QStringLiteral("peer"), a_id},
                                  {QStringLiteral("body"), QStringLiteral("你好")},
                                  {QStringLiteral("nonce"), nonce(1)}};
        QVERIFY(second->post(QStringLiteral("send"), message, b).ok());
        QVERIFY(a_events.wait_for_count(int(before_chat) + 1, 1000));
        // All messages on this socket so far are of the state kind, those after the chat message
        // included: the socket says that something changed and does not use another kind for chat.
        QCOMPARE(a_events.count_of(QStringLiteral("state")), int(a_events.messages.size()));

        // The same nonce through the other instance is the same message.
        QVERIFY(first->post(QStringLiteral("send"), message, b).ok());
        // Counted in the database, because the repeated send also answers ok and the reply alone
        // would not show a duplicate.
        QCOMPARE(first->sql_value(QStringLiteral("SELECT COUNT(*) FROM messages")).toInt(), 1);
    }

    void a_room_join_reaches_the_hosts_socket_on_the_other_instance() {
        const QString a = first->register_user(QStringLiteral("hanna"));
        const QString b = second->register_user(QStringLiteral("ivo"));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        const auto created = first->post(QStringLiteral("create"),
                                         {{QStringLiteral("game_id"), QStringLiteral("bomb_plane")},
                                          {QStringLiteral("rules"), 1},
                                          {QStringLiteral("payload"), clocks("0", "0")}},
                                         a);
        QVERIFY2(created.ok(), created.body.constData());
        const QString room = created.json.value(QStringLiteral("id")).toString();
        EventClient a_events(*first);
        QVERIFY(a_events.open(a));
        // Pushes caused by opening the socket get 200 ms to arrive before the count is taken; a
        // late one could otherwise pass for the push of the join.
        test::expect_nothing_more_for(200);
        const int pushes = int(a_events.messages.size());
        QVERIFY(second
                    ->post(QStringLiteral("join"),
                           {{QStringLiteral("room_id"), room}, {QStringLiteral("rules"), 1}}, b)
                    .ok());
        QVERIFY(a_events.wait_for_count(pushes + 1, 1000));
        const QJsonArray members = first->post(QStringLiteral("state"), {}, a)
                                       .json[QStringLiteral("room")][QStringLiteral("members")]
                                       .toArray();
        QCOMPARE(members.size(), 2);
    }

    void a_match_is_played_to_its_end_with_each_side_on_its_own_instance() {
        Duel duel;
        QVERIFY(open_duel(duel, clocks("0", "0")));
        EventClient host_events(*second), guest_events(*first);
        QVERIFY(host_events.open(duel.host.token) && guest_events.open(duel.guest.token));
        QVERIFY(command(duel.host, duel, place(host_layout())).ok());
        QVERIFY(command(duel.guest, duel, place(guest_layout())).ok());
        // The host downs the guest's three planes; the guest misses in a corner.
        const QList<QPoint> heads{{2, 9}, {7, 9}, {2, 4}};
        for (int turn = 0; turn < 3; ++turn) {
            // Each shot must wake the opponent's socket on the other instance. The count is taken
            // before the shot, so a push that arrives while the request is still running counts as
            // the new one.
            int pushes = int(guest_events.messages.size());
            const ServiceReply shot =
                command(duel.host, duel, shoot(heads[turn].x(), heads[turn].y()));
            QVERIFY2(shot.ok(), shot.body.constData());
            QVERIFY(guest_events.wait_for_count(pushes + 1, 1000));
            if (turn == 2)
                break;
            pushes = int(host_events.messages.size());
            const ServiceReply miss = command(duel.guest, duel, shoot(9, 5 + turn));
            QVERIFY2(miss.ok(), miss.body.constData());
            QVERIFY(host_events.wait_for_count(pushes + 1, 1000));
        }
        QCOMPARE(end_of(duel.guest, duel).value(QStringLiteral("result")).toString(),
                 QStringLiteral("loss"));
        QCOMPARE(end_of(duel.host, duel).value(QStringLiteral("result")).toString(),
                 QStringLiteral("win"));
        QCOMPARE(end_of(duel.host, duel).value(QStringLiteral("reason")).toString(),
                 QStringLiteral("destroyed"));
        // A finished match refuses further commands, and the log count that follows shows that the
        // refused shot left no entry: 2 placings, 3 host shots and 2 guest misses make 7.
        QCOMPARE(command(duel.guest, duel, shoot(0, 0)).error(), QStringLiteral("对局已经结束"));
        QCOMPARE(logged(duel, "command"), 7);
        QCOMPARE(record_of(duel.host), (QList<int>{1, 0, 0}));
        QCOMPARE(record_of(duel.guest), (QList<int>{0, 1, 0}));
    }

    void a_match_goes_on_on_the_other_instance_when_one_is_killed() {
        Duel duel;
        QVERIFY(open_duel(duel, clocks("0", "2")));
        QVERIFY(command(duel.guest, duel, place(guest_layout())).ok());
        QVERIFY(command(duel.host, duel, place(host_layout())).ok());
        // The third accepted command, after the two placings. It also starts the guest's
        // two-second turn, so the kill, the new socket and the guest's shot below have to fit into
        // that time.
        QVERIFY(command(duel.host, duel, shoot(9, 9)).ok());
        second->kill_now();
        // The host's instance is gone: the host comes back through the first one.
        duel.host.via = first.get();
        EventClient host_events(*first);
        QVERIFY(host_events.open(duel.host.token));
        // The first instance knows both placings and the shot, although two of the three went
        // through the killed one: the match is kept in the database.
        QCOMPARE(revision(duel.host, duel), 3);
        QVERIFY(command(duel.guest, duel, shoot(0, 0)).ok());
        QVERIFY(command(duel.host, duel, shoot(9, 8)).ok());
        // The guest lets the two-second turn run out: the host wins on time, once.
        const int pushes = int(host_events.messages.size());
        QVERIFY(host_events.wait_for_count(pushes + 1, 6000));
        // The silence lasts longer than a turn, 2500 ms against 2000, so a second firing of the
        // clock would show up here; the log count below checks the same thing again.
        test::expect_nothing_more_for(2500);
        QCOMPARE(end_of(duel.host, duel).value(QStringLiteral("reason")).toString(),
                 QStringLiteral("timeout"));
        QCOMPARE(end_of(duel.host, duel).value(QStringLiteral("result")).toString(),
                 QStringLiteral("win"));
        QCOMPARE(logged(duel, "clock"), 1);
        QCOMPARE(record_of(duel.host), (QList<int>{1, 0, 0}));
        QCOMPARE(record_of(duel.guest), (QList<int>{0, 1, 0}));
    }

    void a_retry_on_the_other_instance_gets_the_first_answer_without_acting_again() {
        const QString a = first->register_user(QStringLiteral("keyed"));
        const QString b = first->register_user(QStringLiteral("keyed_peer"));
        const qint64 b_id = first->user_id(b);
        QVERIFY(first->befriend(a, b));
        // A removal acts once: acting again on the other instance would answer 404.
        const ServiceHarness::Headers key{{"Idempotency-Key", nonce(41).toLatin1()}};
        const QJsonObject removal{{QStringLiteral("peer"), b_id}};
        const ServiceReply removed = first->post(QStringLiteral("remove"), removal, a, key);
        QVERIFY2(removed.ok(), removed.body.constData());
        const ServiceReply again = second->post(QStringLiteral("remove"), removal, a, key);
        QCOMPARE(again.status, removed.status);
        QCOMPARE(again.body, removed.body);
        // Without the key the request is carried out as a new one, and the contact is already
        // gone. So the matching answer above was a stored one and not a second removal.
        QCOMPARE(second->post(QStringLiteral("remove"), removal, a).status, 404);
        // The same key for another request is refused on either instance.
        const ServiceReply misused = second->post(QStringLiteral("renew"), {}, a, key);
        QCOMPARE(misused.status, 422);

        // A password change ends the session; its retry elsewhere still gets its answer.
        const ServiceHarness::Headers change_key{{"Idempotency-Key", nonce(42).toLatin1()}};
        const QJsonObject change{{QStringLiteral("password"), QStringLiteral("secret1")},
                                 {QStringLiteral("new_password"), QStringLiteral("secret2")}};
        const ServiceReply changed =
            second->post(QStringLiteral("password"), change, a, change_key);
        QVERIFY2(changed.ok(), changed.body.constData());
        // The token has lost its session by now, yet the retry with its key gets the kept answer
        // with status 200; the same request without the key gets 401.
        const ServiceReply retried = first->post(QStringLiteral("password"), change, a, change_key);
        QCOMPARE(retried.status, 200);
        QCOMPARE(retried.body, changed.body);
        QCOMPARE(first->post(QStringLiteral("password"), change, a).status, 401);

        // The change ended the session: only its own answer is still kept.
        QCOMPARE(first->sql_value(QStringLiteral("SELECT COUNT(*) FROM shared_answers")).toInt(),
                 1);

        // A key another instance is answering right now is busy; once that
        // instance has been silent too long (it died), the key is free again.
        const QByteArray pending_key = nonce(43).toLatin1();
        // Rebuilds the row id that the service looks up: the 32 raw bytes of the token's SHA-256,
        // a space and the 32-character key, all written as hex. That is 65 bytes, so 130 hex
        // digits. With another layout the service would not find the row, and the 503 below would
        // not come.
        const QString id = QString::fromLatin1(
            (QCryptographicHash::hash(b.toLatin1(), QCryptographicHash::Sha256) + ' ' + pending_key)
                .toHex());
        // The fingerprint ties a key to its request: SHA-256 over the path, a newline and the
        // body, here {} for an empty object. It has to match the renew call below, since a key
        // used for another request is answered with 422.
        const QString fingerprint = QString::fromLatin1(
            QCryptographicHash::hash("/api/renew\n{}", QCryptographicHash::Sha256).toHex());
        QVERIFY(first->sql(QStringLiteral("INSERT INTO shared_answers(id, fingerprint, status, "
                                          "body, at) VALUES(?, ?, 0, '', ?)"),
                           {id, fingerprint, QDateTime::currentMSecsSinceEpoch()}));
        const ServiceHarness::Headers pending{{"Idempotency-Key", pending_key}};
        QCOMPARE(second->post(QStringLiteral("renew"), {}, b, pending).status, 503);
        // Moves the row a minute into the past instead of waiting. The claim then counts as
        // abandoned, and the renewal runs and replaces status 0 with 200.
        QVERIFY(first->sql(QStringLiteral("UPDATE shared_answers SET at = at - 60000 WHERE id = ?"),
                           {id}));
        QVERIFY(second->post(QStringLiteral("renew"), {}, b, pending).ok());
        QCOMPARE(
            first->sql_value(QStringLiteral("SELECT status FROM shared_answers WHERE id = ?"), {id})
                .toInt(),
            200);

        // An answer older than the window is gone: the same key acts anew.
        const QString c = first->register_user(QStringLiteral("keyed_third"));
        QVERIFY(first->befriend(b, c));
        const ServiceHarness::Headers old_key{{"Idempotency-Key", nonce(44).toLatin1()}};
        const QJsonObject unfriend{{QStringLiteral("peer"), first->user_id(c)}};
        QVERIFY(first->post(QStringLiteral("remove"), unfriend, b, old_key).ok());
        QVERIFY(first->befriend(b, c));
        // Ages the stored answers by 600001 ms, one millisecond more than ten minutes, so the key
        // counts as unused again.
        QVERIFY(first->sql(QStringLiteral("UPDATE shared_answers SET at = at - 600001")));
        QVERIFY(second->post(QStringLiteral("remove"), unfriend, b, old_key).ok());
        // An ok reply alone could be the old answer repeated. The pair was befriended again in
        // between, so an empty contacts table shows that the second removal was really carried
        // out.
        QCOMPARE(first->sql_value(QStringLiteral("SELECT COUNT(*) FROM contacts")).toInt(), 0);
    }

    void a_deadline_fires_once_and_outlives_the_instance_that_armed_it_data() {
        QTest::addColumn<bool>("kill");
        QTest::addRow("both instances running") << false;
        QTest::addRow("the arming instance killed") << true;
    }
    void a_deadline_fires_once_and_outlives_the_instance_that_armed_it() {
        QFETCH(bool, kill);
        Duel duel;
        QElapsedTimer clock;
        // Started before open_duel() arms the deadline, so the measured time covers the whole
        // placing second. Asking for 900 ms leaves 100 ms of tolerance and still catches a
        // deadline that fires at once.
        clock.start();
        QVERIFY(open_duel(duel));
        const Player& guest = duel.guest;
        const QString& room = duel.room;
        const QString& match = duel.match;
        EventClient events(*first);
        QVERIFY(events.open(guest.token));
        const int pushes = int(events.messages.size());
        if (kill)
            second->kill_now();
        // Nobody places: the placing clock ends the match in a draw, once.
        QVERIFY(events.wait_for_count(pushes + 1, 5000));
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        test::expect_nothing_more_for(1200);
        const auto view =
            guest.act(QStringLiteral("snapshot"), {{QStringLiteral("room_id"), room}}).json;
        QCOMPARE(view[QStringLiteral("snapshot")][QStringLiteral("reason")].toString(),
                 QStringLiteral("place_timeout"));
        QCOMPARE(
            first
                ->sql_value(
                    QStringLiteral(
                        "SELECT COUNT(*) FROM match_log WHERE match_id = ? AND kind = 'clock'"),
                    {match})
                .toInt(),
            1);
        QCOMPARE(
            first->sql_value(QStringLiteral("SELECT draws FROM users WHERE id = ?"), {guest.id})
                .toInt(),
            1);
    }

    void the_same_command_nonce_sent_to_both_instances_at_once_applies_once() {
        Duel duel;
        QVERIFY(open_duel(duel));
        const QJsonObject plane_up{{QStringLiteral("x"), 2},
                                   {QStringLiteral("y"), 0},
                                   {QStringLiteral("dir"), QStringLiteral("up")}};
        // Built by hand instead of through command(), which would take a new nonce and ask for the
        // revision on each call. The six calls have to be identical, with revision 0 for a match
        // in which nothing has been played yet.
        QJsonObject body{
            {QStringLiteral("room_id"), duel.room},
            {QStringLiteral("match_id"), duel.match},
            {QStringLiteral("revision"), 0},
            {QStringLiteral("nonce"), QStringLiteral("n1")},
            {QStringLiteral("payload"),
             QJsonObject{
                 {QStringLiteral("type"), QStringLiteral("place")},
                 {QStringLiteral("planes"),
                  QJsonArray{plane_up,
                             QJsonObject{{QStringLiteral("x"), 7},
                                         {QStringLiteral("y"), 0},
                                         {QStringLiteral("dir"), QStringLiteral("up")}},
                             QJsonObject{{QStringLiteral("x"), 2},
                                         {QStringLiteral("y"), 5},
                                         {QStringLiteral("dir"), QStringLiteral("up")}}}}}}};
        QList<ServiceHarness::Call> calls;
        // Even values of i go to second and odd ones to first, three copies each, sent together so
        // that the instances compete for the same nonce.
        for (int i = 0; i < 6; ++i)
            calls << ServiceHarness::Call{i % 2 ? first.get() : second.get(),
                                          QStringLiteral("command"), body, duel.host.token};
        const auto replies = ServiceHarness::post_together(calls);
        // All six calls are answered with ok and revision 1, the one that acted as well as the
        // repeats, so the log has to show that one command was applied.
        for (const ServiceReply& reply : replies) {
            QVERIFY2(reply.ok(), reply.body.constData());
            QCOMPARE(reply.json.value(QStringLiteral("revision")).toInteger(), 1);
        }
        QCOMPARE(
            first
                ->sql_value(
                    QStringLiteral(
                        "SELECT COUNT(*) FROM match_log WHERE match_id = ? AND kind = 'command'"),
                    {duel.match})
                .toInt(),
            1);
    }

    void room_codes_stay_unique_when_two_instances_create_rooms_at_once() {
        // A thousand accounts with sessions, made in the database at once:
        // registering them one by one would hash a thousand passwords.
        constexpr int CROWD = 1000;
        QVERIFY(first->sql(
            QStringLiteral("INSERT INTO users(username, password_hash, short_id, created_at) "
                           "SELECT 'crowd' || g, 'x', 'c' || g, 0 FROM generate_series(1, ?) g"),
            {CROWD}));
        // The service stores the hex SHA-256 of a token, so the statement hashes the same text
        // that the calls below send: the number as 64 hex digits with leading zeros. For 255 both
        // sides give 62 zeros and ff.
        QVERIFY(first->sql(
            QStringLiteral("INSERT INTO sessions(token_hash, user_id, created_at, expires_at) "
                           "SELECT encode(sha256(convert_to(lpad(to_hex(g), 64, '0'), 'UTF8')), "
                           "'hex'), (SELECT id FROM users WHERE username = 'crowd' || g), 0, "
                           "4000000000 FROM generate_series(1, ?) g"),
            {CROWD}));
        QList<ServiceHarness::Call> calls;
        for (int i = 1; i <= CROWD; ++i)
            calls << ServiceHarness::Call{i % 2 ? first.get() : second.get(),
                                          QStringLiteral("create"),
                                          {{QStringLiteral("game_id"), QString()}},
                                          QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'))};
        const auto created = ServiceHarness::post_together(calls);
        QSet<QString> rooms;
        for (const ServiceReply& reply : created) {
            QVERIFY2(reply.ok(), reply.body.constData());
            rooms << reply.json.value(QStringLiteral("id")).toString();
        }
        // The room ids are compared first, then the number of open rooms, then the codes among
        // them. A code given to two open rooms would leave COUNT(DISTINCT code) below 1000.
        QCOMPARE(rooms.size(), CROWD);
        QCOMPARE(
            first->sql_value(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE open = 1")).toInt(),
            CROWD);
        QCOMPARE(
            first
                ->sql_value(QStringLiteral("SELECT COUNT(DISTINCT code) FROM rooms WHERE open = 1"))
                .toInt(),
            CROWD);
        // And every room closes again when its host leaves through either instance.
        QList<ServiceHarness::Call> leaving;
        // Reply i is taken as the answer to call i, which pairs each room id with the account that
        // created it. This relies on post_together() returning its replies in the order of the
        // calls.
        for (qsizetype i = 0; i < created.size(); ++i)
            leaving << ServiceHarness::Call{
                calls[i].service,
                QStringLiteral("leave"),
                {{QStringLiteral("room_id"),
                  created[i].json.value(QStringLiteral("id")).toString()}},
                calls[i].token};
        for (const ServiceReply& left : ServiceHarness::post_together(leaving))
            QVERIFY2(left.ok(), left.body.constData());
        QCOMPARE(
            first->sql_value(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE open = 1")).toInt(),
            0);
    }

    void a_friend_is_online_through_either_instance_until_theirs_dies() {
        const QString a = first->register_user(QStringLiteral("anna"));
        const QString b = second->register_user(QStringLiteral("ben"));
        const qint64 a_id = first->user_id(a);
        const qint64 b_id = second->user_id(b);
        QVERIFY(first->post(QStringLiteral("request"), {{QStringLiteral("peer"), b_id}}, a).ok());
        QVERIFY(second->post(QStringLiteral("accept"), {{QStringLiteral("peer"), a_id}}, b).ok());
        // Asks first for the contacts and reads the presence of the first entry, the sole friend
        // here. With no contacts it gives an empty string, which matches neither of the two texts
        // compared below.
        const auto presence_of_ben = [&] {
            const QJsonArray contacts = first->post(QStringLiteral("state"), {}, a)
                                            .json[QStringLiteral("contacts")]
                                            .toArray();
            return contacts.isEmpty() ? QString()
                                      : contacts.first()[QStringLiteral("presence")].toString();
        };
        // The friend has just made a request through second and still counts as offline, so
        // presence follows the open event socket and not the session.
        QCOMPARE(presence_of_ben(), QStringLiteral("离线"));
        EventClient a_events(*first);
        QVERIFY(a_events.open(a));
        int pushes = int(a_events.messages.size());
        EventClient b_events(*second);
        QVERIFY(b_events.open(b));
        QVERIFY(a_events.wait_for_count(pushes + 1, 1000));
        QCOMPARE(presence_of_ben(), QStringLiteral("在线"));
        // Ben's instance dies with his socket open: once its heartbeat has
        // expired, Anna's instance tells her and he is offline.
        pushes = int(a_events.messages.size());
        second->kill_now();
        // The killed instance cannot report that its socket is gone, so the wait has to be long
        // enough for its heartbeat to expire.
        QVERIFY(a_events.wait_for_count(pushes + 1, 25000));
        QCOMPARE(presence_of_ben(), QStringLiteral("离线"));
    }

    void a_dropped_database_connection_comes_back_and_tells_every_socket() {
        const QString a = first->register_user(QStringLiteral("dora"));
        const QString b = second->register_user(QStringLiteral("emil"));
        const qint64 b_id = second->user_id(b);
        EventClient b_events(*second);
        QVERIFY(b_events.open(b));
        test::expect_nothing_more_for(300);
        int pushes = int(b_events.messages.size());
        // Every connection of both instances to the database ends at once.
        QVERIFY(first->sql(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND pid <> pg_backend_pid()")));
        // Whatever was pushed meanwhile may be lost: the socket is told to fetch its state.
        QVERIFY(b_events.wait_for_count(pushes + 1, 5000));
        pushes = int(b_events.messages.size());
        // Shows that news passes between the instances again: the request goes into first and must
        // wake the socket on second.
        QVERIFY(first->post(QStringLiteral("request"), {{QStringLiteral("peer"), b_id}}, a).ok());
        QVERIFY(b_events.wait_for_count(pushes + 1, 1000));
        QVERIFY(second->post(QStringLiteral("state"), {}, b).ok());
    }

    void an_operator_password_reset_closes_sockets_on_every_instance() {
        const QString token = first->register_user(QStringLiteral("carol"));
        EventClient on_second(*second);
        QVERIFY(on_second.open(token));
        // The command works on the folder of first and is given the new password as its input,
        // while the open socket hangs on second, so the reset has to reach an instance it was not
        // run against.
        const auto reset = first->command(
            {QStringLiteral("reset-password"), first->dir(), QStringLiteral("carol")},
            "another1\n");
        QCOMPARE(reset.exit_code, 0);
        QVERIFY(on_second.wait_closed(3000));
        // The client is told why it loses its connection: exactly one revoked message must have
        // arrived by the time the socket is closed.
        QCOMPARE(on_second.count_of(QStringLiteral("revoked")), 1);
    }
};

QTEST_GUILESS_MAIN(InstancesTests)
#include "instances_tests.moc"
