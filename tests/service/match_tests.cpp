// Matches of bomb_plane against the real executable: every refused command
// leaves the match as it was, retried nonces apply once, a match played to
// its end counts in both records, clocks end a match at its deadline and
// survive a restart, and nobody sees the other side's hidden planes.
#include "games/bomb_plane_rules.h"
#include "service_harness.h"
#include "support/json_text.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Player = ServiceAccount;

// Two players in a bomb_plane room with a running match, and a stranger.
struct Duel {
    Player host, guest, outsider;
    // `room` is set by `open_duel`. `match` stays empty until the first start and is replaced by
    // each rematch.
    QString room, match;
};

// A short write counts as a failure too, not just a file that can't be opened.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// `x` and `y` are the cell of the plane's head: the win test downs planes by shooting at these
// same coordinates.
QJsonObject plane(int x, int y, const char* dir) {
    return {{u"x"_qs, x}, {u"y"_qs, y}, {u"dir"_qs, QString::fromLatin1(dir)}};
}

// The host's planes point up, the guest's down: a view that shows a "down"
// plane to the host shows one of the guest's.
QJsonArray host_layout() {
    // x 2 and x 7 keep the wings inside columns 0 to 4 and 5 to 9. The data table below has x 1
    // refused as off the grid.
    return {plane(2, 0, "up"), plane(7, 0, "up"), plane(2, 5, "up")};
}
QJsonArray guest_layout() {
    // The win test's `heads` list repeats these three positions, so the two must change together.
    return {plane(2, 9, "down"), plane(7, 9, "down"), plane(2, 4, "down")};
}

QJsonObject place(const QJsonArray& planes) {
    return {{u"type"_qs, u"place"_qs}, {u"planes"_qs, planes}};
}

QJsonObject shoot(int x, int y) {
    return {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, x}, {u"y"_qs, y}};
}

// The values are strings because the published room options list their choices as strings. "0"
// leaves a clock off. The host is fixed as first mover so that tests know whose turn it is.
QJsonObject config(const char* place_s = "0", const char* total_s = "0", const char* move_s = "0") {
    return {{u"place_time_sec"_qs, QString::fromLatin1(place_s)},
            {u"total_time_sec"_qs, QString::fromLatin1(total_s)},
            {u"move_time_sec"_qs, QString::fromLatin1(move_s)},
            {u"first_player"_qs, u"HOST_FIRST"_qs}};
}

// The compact form has no spaces, which the searches for `"dir":"down"` in the win test depend on.
QString text_of(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// These two fields change with time alone, so two views of an untouched match would differ in
// them. The view is taken by value and the caller's object keeps both.
QJsonObject without_time(QJsonObject view) {
    view.remove(u"now_ms"_qs);
    view.remove(u"clock_ms"_qs);
    return view;
}

} // namespace

// All tests share one running service and its database. They stay apart because each opens its own
// duel with newly made users, so records start at zero and logs are looked up by match id.
class MatchTests : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceHarness> service;
    // One counter feeds both user names and nonces, so neither repeats during a run.
    int serial = 0;

    Player user(const QString& nickname) {
        Player player;
        // `make_user` hands back a token, and the numeric id is then looked up with it. The id is
        // what leaderboard and match entries are compared with.
        player.token = service->make_user(QStringLiteral("duelist%1").arg(++serial), nickname);
        player.id = service->user_id(player.token);
        return player;
    }

    // Hexadecimal padded to 32 digits: a serial of 26 ends in "1a".
    QString fresh_nonce() { return QStringLiteral("%1").arg(++serial, 32, 16, QLatin1Char('0')); }

    ServiceReply act(const Player& who, const QString& action, const QJsonObject& body) {
        return service->post(action, body, who.token);
    }

    // Errors are not reported here. A reply without the wanted key becomes an empty object in the
    // helpers below, and the test fails when it compares a value.
    QJsonObject state_of(const Player& who) {
        return service->post(u"state"_qs, {}, who.token).json;
    }
    QJsonObject room_of(const Player& who) { return state_of(who).value(u"room"_qs).toObject(); }
    QJsonObject summary_of(const Player& who) {
        return state_of(who).value(u"online_summary"_qs).toObject();
    }

    // A started match between two new players with `game_config`.
    bool open_duel(Duel& duel, const QJsonObject& game_config = config()) {
        duel.host = user(u"房主"_qs);
        duel.guest = user(u"客人"_qs);
        duel.outsider = user(u"路人"_qs);
        const auto created = act(
            duel.host, u"create"_qs,
            {{u"game_id"_qs, u"bomb_plane"_qs}, {u"rules"_qs, 1}, {u"payload"_qs, game_config}});
        // Read before the reply is checked. If the creation failed, the `&&` chain below returns
        // false without trying to join.
        duel.room = created.json.value(u"id"_qs).toString();
        return created.ok() &&
               act(duel.guest, u"join"_qs, {{u"room_id"_qs, duel.room}, {u"rules"_qs, 1}}).ok() &&
               rematch(duel);
    }

    // The guest gets ready and the host starts (again, after a finished match).
    bool rematch(Duel& duel) {
        // For a first start `duel.match` is empty, and for a rematch it is the finished match. The
        // room's current selection is read just before, because the guest's readiness is sent for
        // that selection.
        if (!act(duel.guest, u"ready"_qs,
                 {{u"room_id"_qs, duel.room},
                  {u"match_id"_qs, duel.match},
                  {u"selection"_qs, room_of(duel.host).value(u"selection"_qs).toInteger()},
                  {u"ready"_qs, true}})
                 .ok() ||
            !act(duel.host, u"start"_qs, {{u"room_id"_qs, duel.room}, {u"match_id"_qs, duel.match}})
                 .ok())
            return false;
        // Overwrites the old id, so a caller that still needs the previous match must copy it
        // first. On a refused ready or start the old id stays.
        duel.match = room_of(duel.host).value(u"match_id"_qs).toString();
        return !duel.match.isEmpty();
    }

    ServiceReply snapshot(const Player& who, const Duel& duel) {
        return act(who, u"snapshot"_qs, {{u"room_id"_qs, duel.room}});
    }

    qint64 revision(const Duel& duel) {
        // Always asks as the host, whoever is about to act. A failed snapshot reads as 0, which
        // looks the same as a match without moves.
        return snapshot(duel.host, duel).json.value(u"revision"_qs).toInteger();
    }

    ServiceReply command(const Player& who, const Duel& duel, const QJsonObject& payload,
                         const QString& nonce = {}) {
        // The revision is fetched right before sending, so it is current even when a nonce is
        // being retried. Tests that need a stale or wrong revision build the body themselves. An
        // empty nonce means a fresh one.
        return act(who, u"command"_qs,
                   {{u"room_id"_qs, duel.room},
                    {u"match_id"_qs, duel.match},
                    {u"revision"_qs, revision(duel)},
                    {u"nonce"_qs, nonce.isEmpty() ? fresh_nonce() : nonce},
                    {u"payload"_qs, payload}});
    }

    bool placed(const Duel& duel) {
        // Takes an unplaced match from revision 0 to 2 and into the playing phase, with the host
        // to shoot first.
        return command(duel.host, duel, place(host_layout())).ok() &&
               command(duel.guest, duel, place(guest_layout())).ok();
    }

    qint64 logged(const Duel& duel) {
        // Counts rows of every kind, not only commands; `replayed` relies on that for its loop.
        return service
            ->sql_value(u"SELECT COUNT(*) FROM match_log WHERE match_id = ?"_qs, {duel.match})
            .toLongLong();
    }

    // What both players and the database hold of the match, clocks aside.
    QString picture(const Duel& duel) {
        // Both views are needed because each side sees only part of the state. After both have
        // placed, the text ends in "2PLAYING2": revision, phase and number of log rows. A change
        // to any of them makes two pictures differ.
        const QJsonObject host = snapshot(duel.host, duel).json;
        const QJsonObject guest = snapshot(duel.guest, duel).json;
        return text_of(without_time(host.value(u"snapshot"_qs).toObject())) +
               text_of(without_time(guest.value(u"snapshot"_qs).toObject())) +
               QString::number(host.value(u"revision"_qs).toInteger()) +
               room_of(duel.host).value(u"phase"_qs).toString() + QString::number(logged(duel));
    }

    // Replays the match's log through the rules from how it began.
    QJsonObject replayed(const Duel& duel) {
        // Uses the rules directly, without the service, so equality with `stored_state` shows that
        // the log alone is enough to rebuild a match. Start data comes from the `matches` row:
        // players in their stored order, config, start time and seed.
        const BombPlaneRules rules;
        QList<qint64> players;
        for (const QJsonValue& id :
             QJsonDocument::fromJson(
                 service->sql_value(u"SELECT players FROM matches WHERE id = ?"_qs, {duel.match})
                     .toString()
                     .toUtf8())
                 .array())
            players << id.toInteger();
        const QJsonObject game_config = test::json(
            service->sql_value(u"SELECT game_config FROM matches WHERE id = ?"_qs, {duel.match})
                .toString()
                .toUtf8());
        const qint64 seed =
            service->sql_value(u"SELECT seed FROM matches WHERE id = ?"_qs, {duel.match})
                .toLongLong();
        const qint64 started =
            service->sql_value(u"SELECT started_ms FROM matches WHERE id = ?"_qs, {duel.match})
                .toLongLong();
        QJsonObject state = rules.start(players, game_config, started, quint32(seed));
        // Expects one log row per revision, numbered from 1 without gaps, so the row count is also
        // the last revision.
        for (qint64 revision = 1; revision <= logged(duel); ++revision) {
            auto column = [&](const char* name) {
                return service->sql_value(QStringLiteral("SELECT %1 FROM match_log WHERE "
                                                         "match_id = ? AND revision = ?")
                                              .arg(QLatin1String(name)),
                                          {duel.match, revision});
            };
            const qint64 at = column("at_ms").toLongLong();
            // Time is moved on before the command is applied, so clocks stand where they stood at
            // that moment. For a row that isn't a command, such as a timeout, this step alone has
            // to produce the new state.
            state = rules.advance(state, at);
            if (column("kind").toString() == u"command") {
                // The logged payload goes in as stored, so anything the log dropped must not
                // matter to the rules.
                const auto change = rules.apply(state, column("player").toLongLong(),
                                                test::json(column("payload").toByteArray()), at);
                // Returning the error in place of a state makes the caller's comparison fail with
                // the message visible.
                if (!change.error.isEmpty())
                    return {{u"error"_qs, change.error}};
                state = change.state;
            }
        }
        return state;
    }

    QJsonObject stored_state(const Duel& duel) {
        // The full state with both sides' planes, unlike a snapshot, which is cut down to one
        // player's view.
        return test::json(
            service->sql_value(u"SELECT state FROM matches WHERE id = ?"_qs, {duel.match})
                .toByteArray());
    }

private slots:
    void initTestCase() {
        service = std::make_unique<ServiceHarness>();
        // An empty string means the service started; anything else is the reason it did not.
        const QString error = service->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // bomb_plane with limits short enough to run out during a test.
        QTemporaryDir source;
        // The package content is only filler, as these tests play through the service and never
        // open it. The temporary directory lasts until the end of this function, which covers the
        // publish call.
        QVERIFY(write(source.filePath(u"bomb_plane.pck"_qs), "qres bomb_plane package"));
        QVERIFY(write(source.filePath(u"bomb_plane.json"_qs),
                      test::q("{'name':'炸飞机','version_code':1,'rules_version':1,"
                              "'max_players':2,'min_players':2,'room_options':["
                              "{'key':'place_time_sec','label':'布阵时间','choices':['0','1','3']},"
                              "{'key':'total_time_sec','label':'每方总用时','choices':['0','1']},"
                              "{'key':'move_time_sec','label':'每回合用时','choices':['0','1']},"
                              "{'key':'first_player','label':'先手',"
                              "'choices':['HOST_FIRST','GUEST_FIRST','RANDOM']}]}")));
        // Publishing happens while the service is already running, and must succeed before any
        // test creates a `bomb_plane` room.
        const auto published = service->command(
            {u"publish"_qs, service->dir(), source.filePath(u"bomb_plane.pck"_qs)});
        QVERIFY2(published.exit_code == 0, published.err.constData());
    }

    void cleanupTestCase() { service.reset(); }

    void refused_commands_change_nothing_data() {
        // `setup` says how far the match has got: empty for nothing placed, "host placed",
        // "placed" for both, or "shot" for both placed and one shot each.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("field"); // a field of the body that the row changes
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QJsonObject good = place(host_layout());
        auto row = [](const char* name, const char* setup, const char* who,
                      const QJsonObject& payload, const char* field, int status,
                      const QString& error) {
            // The name goes through "%s" so that it is never read as a format string itself.
            QTest::addRow("%s", name) << QString::fromLatin1(setup) << QString::fromLatin1(who)
                                      << payload << QString::fromLatin1(field) << status << error;
        };
        // The second plane's wings span columns 2 to 6 and run into the first one's 0 to 4. The
        // third is the same as in the valid layout.
        row("overlapping planes", "", "host",
            place({plane(2, 0, "up"), plane(4, 1, "up"), plane(2, 5, "up")}), "", 409,
            u"飞机不能重叠"_qs);
        // Differs from the valid layout in one number: with x 1 the left wing would need column
        // -1.
        row("plane off the grid", "", "host",
            place({plane(1, 0, "up"), plane(7, 0, "up"), plane(2, 5, "up")}), "", 409,
            u"飞机超出了棋盘"_qs);
        // The head at row 7 is on the grid, but the plane reaches down past row 9. The third plane
        // sits at the top so that no overlap can be the reason.
        row("tail off the grid", "", "guest",
            place({plane(2, 7, "up"), plane(7, 0, "up"), plane(2, 0, "up")}), "", 409,
            u"飞机超出了棋盘"_qs);
        row("two planes", "", "host", place({plane(2, 0, "up"), plane(7, 0, "up")}), "", 409,
            u"需要摆放 3 架飞机"_qs);
        row("four planes", "", "host",
            place({plane(2, 0, "up"), plane(7, 0, "up"), plane(2, 5, "up"), plane(7, 5, "up")}), "",
            409, u"需要摆放 3 架飞机"_qs);
        // The layout is valid, so the refusal can only come from placing a second time.
        row("placing twice", "host placed", "host", good, "", 409, u"你已经完成布阵"_qs);
        row("shooting while placing", "host placed", "host", shoot(0, 0), "", 409,
            u"双方布阵完成后才能开炮"_qs);
        row("shooting out of turn", "placed", "guest", shoot(0, 0), "", 409, u"还没轮到你"_qs);
        // In this setup the guest has shot as well, so it is the host's turn again and the
        // repeated cell is the only thing wrong.
        row("shooting the same cell twice", "shot", "host", shoot(9, 9), "", 409,
            u"这个格子已经打过了"_qs);
        // Cells run from 0 to 9, so 10 is the first value outside.
        row("shooting off the grid", "placed", "host", shoot(10, 0), "", 409,
            u"请选择棋盘内的格子"_qs);
        row("unknown command", "", "host", {{u"type"_qs, u"surrender"_qs}}, "", 409,
            u"无法识别的操作"_qs);
        // With both sides placed the match is at revision 2. This row sends 1 and the next one
        // sends 3, so an exact match is required and not just a minimum.
        row("stale revision", "placed", "host", shoot(0, 0), "old revision", 409,
            u"对局已更新，请按最新局面重新操作"_qs);
        row("revision from the future", "placed", "host", shoot(0, 0), "next revision", 409,
            u"对局已更新，请按最新局面重新操作"_qs);
        row("another room's match", "placed", "host", shoot(0, 0), "foreign match", 409,
            u"对局已变化，请返回房间后重试"_qs);
        row("not a member", "placed", "outsider", shoot(0, 0), "", 403, u"你不在这个房间中"_qs);
        // The 400 rows expect only the name of the bad field, which the test looks for inside the
        // error text.
        row("no nonce", "placed", "host", shoot(0, 0), "no nonce", 400, u"nonce"_qs);
        row("payload not an object", "placed", "host", shoot(0, 0), "text payload", 400,
            u"payload"_qs);
    }
    void refused_commands_change_nothing() {
        QFETCH(QString, setup);
        QFETCH(QString, who);
        QFETCH(QJsonObject, payload);
        QFETCH(QString, field);
        QFETCH(int, status);
        QFETCH(QString, error);
        Duel duel;
        QVERIFY(open_duel(duel));
        if (setup == u"host placed")
            QVERIFY(command(duel.host, duel, place(host_layout())).ok());
        if (setup == u"placed" || setup == u"shot")
            QVERIFY(placed(duel));
        if (setup == u"shot") {
            // Both shoot so that the turn returns to the host. The two shots at the same cell
            // don't clash, as each side fires at the other's grid.
            QVERIFY(command(duel.host, duel, shoot(9, 9)).ok());
            QVERIFY(command(duel.guest, duel, shoot(9, 9)).ok());
        }
        const Player actor = who == u"host"    ? duel.host
                             : who == u"guest" ? duel.guest
                                               : duel.outsider;
        // Built by hand instead of through `command`, because a row may spoil a single field while
        // the rest stays valid.
        QJsonObject body{{u"room_id"_qs, duel.room},
                         {u"match_id"_qs, duel.match},
                         {u"revision"_qs, revision(duel)},
                         {u"nonce"_qs, fresh_nonce()},
                         {u"payload"_qs, payload}};
        if (field == u"old revision")
            body[u"revision"_qs] = revision(duel) - 1;
        if (field == u"next revision")
            body[u"revision"_qs] = revision(duel) + 1;
        if (field == u"no nonce")
            body.remove(u"nonce"_qs);
        if (field == u"text payload")
            body[u"payload"_qs] = u"shoot 0 0"_qs;
        if (field == u"foreign match") {
            // The other match is real and running, so the refusal is about it belonging to another
            // room and not about an unknown id.
            Duel other;
            QVERIFY(open_duel(other));
            body[u"match_id"_qs] = other.match;
        }
        // Taken after the setup and right before the refused command, so any difference comes from
        // that command.
        const QString before = picture(duel);
        const ServiceReply refused = act(actor, u"command"_qs, body);
        QCOMPARE(refused.status, status);
        QVERIFY2(refused.error().contains(error), qPrintable(refused.error()));
        QCOMPARE(picture(duel), before);
    }

    void a_retried_nonce_applies_once_and_a_refused_one_may_be_used_again() {
        Duel duel;
        QVERIFY(open_duel(duel));
        const QJsonObject body{{u"room_id"_qs, duel.room},
                               {u"match_id"_qs, duel.match},
                               {u"revision"_qs, 0},
                               {u"nonce"_qs, u"a1"_qs},
                               {u"payload"_qs, place(host_layout())}};
        QVERIFY(act(duel.host, u"command"_qs, body).ok());
        // The retry names the revision the first try was made at; it still succeeds.
        const ServiceReply again = act(duel.host, u"command"_qs, body);
        QVERIFY2(again.ok(), qPrintable(again.error()));
        QCOMPARE(again.json.value(u"revision"_qs).toInteger(), 1);
        QCOMPARE(revision(duel), 1);
        QCOMPARE(logged(duel), 1);

        // One plane is too few, so this command is refused. The same nonce then works with a
        // different payload, which an accepted nonce would not allow: only applied moves use up
        // their nonce.
        const QString nonce = fresh_nonce();
        QCOMPARE(command(duel.guest, duel, place({plane(2, 0, "up")}), nonce).error(),
                 u"需要摆放 3 架飞机"_qs);
        QCOMPARE(revision(duel), 1);
        QVERIFY(command(duel.guest, duel, place(guest_layout()), nonce).ok());
        QCOMPARE(revision(duel), 2);
        QCOMPARE(snapshot(duel.guest, duel).json[u"snapshot"_qs][u"phase"_qs].toString(),
                 u"playing"_qs);
        // The nonces are each player's own: the host's "a1" does not hide the guest's.
        QJsonObject guest_body = body;
        guest_body[u"revision"_qs] = 2;
        guest_body[u"payload"_qs] = shoot(0, 0);
        // Being told to wait for the turn proves the command was judged as a new move. Had "a1"
        // been matched with the host's, the answer would have been a success or a complaint about
        // the reused nonce.
        QCOMPARE(act(duel.guest, u"command"_qs, guest_body).error(), u"还没轮到你"_qs);
    }

    void a_view_follows_the_stored_state_whoever_wrote_it() {
        Duel duel;
        QVERIFY(open_duel(duel));
        const QString before =
            snapshot(duel.guest, duel).json[u"snapshot"_qs][u"phase"_qs].toString();
        // The raw state from before any placing, kept so it can be written back later.
        const QByteArray first =
            service->sql_value(u"SELECT state FROM matches WHERE id = ?"_qs, {duel.match})
                .toByteArray();
        QVERIFY(placed(duel));
        QCOMPARE(snapshot(duel.guest, duel).json[u"snapshot"_qs][u"phase"_qs].toString(),
                 u"playing"_qs);
        // Another instance on the same database (here: the test) stores another state.
        QVERIFY(service->sql(u"UPDATE matches SET state = ? WHERE id = ?"_qs,
                             {QString::fromUtf8(first), duel.match}));
        // The service itself last stored a playing state, so an answer from its own memory would
        // still say "playing".
        QCOMPARE(snapshot(duel.guest, duel).json[u"snapshot"_qs][u"phase"_qs].toString(), before);
        // Guards the comparison above, which would prove nothing if both phases were equal.
        QVERIFY(before != u"playing"_qs);
    }

    void the_log_keeps_only_the_move_and_a_nonce_names_one_move() {
        Duel duel;
        QVERIFY(open_duel(duel));
        QJsonObject padded = place(host_layout());
        // Extra data goes in at two depths, beside the planes and inside one of them, to show that
        // both are dropped. At 100 characters it stays under the size limit tested below.
        padded[u"junk"_qs] = QString(100, u'x');
        QJsonArray planes = padded[u"planes"_qs].toArray();
        QJsonObject first = planes[0].toObject();
        first[u"note"_qs] = u"extra"_qs;
        // `planes` and `first` are copies, so each changed level has to be written back into the
        // one above it.
        planes[0] = first;
        padded[u"planes"_qs] = planes;
        const QString nonce = fresh_nonce();
        QVERIFY(command(duel.host, duel, padded, nonce).ok());
        const QString kept =
            service
                ->sql_value(u"SELECT payload FROM match_log WHERE match_id = ? AND kind = "
                            "'command'"_qs,
                            {duel.match})
                .toString();
        QVERIFY2(!kept.contains(u"junk"_qs) && !kept.contains(u"note"_qs), qPrintable(kept));
        QVERIFY(kept.contains(u"planes"_qs));

        // The same nonce again: the same move is a retry, another one a mistake.
        QVERIFY(command(duel.host, duel, padded, nonce).ok());
        // The host has already placed, yet the error is about the nonce and not about placing
        // twice, so the nonce check comes first.
        const ServiceReply reused = command(duel.host, duel, place(guest_layout()), nonce);
        QCOMPARE(reused.status, 409);
        QCOMPARE(reused.error(), u"操作编号已用于另一步，请重新操作"_qs);
        QCOMPARE(revision(duel), 1);

        QJsonObject huge = place(guest_layout());
        // The layout itself is valid and it is the guest's time to place, so only the size can
        // cause the refusal.
        huge[u"junk"_qs] = QString(5000, u'x');
        const ServiceReply refused = command(duel.guest, duel, huge);
        QCOMPARE(refused.status, 413);
        QCOMPARE(refused.error(), u"操作内容过大"_qs);
        QCOMPARE(revision(duel), 1);
        QCOMPARE(logged(duel), 1);
    }

    void a_match_played_to_a_win_counts_once_and_a_rematch_follows() {
        Duel duel;
        QVERIFY(open_duel(duel));
        const QJsonObject host_before = summary_of(duel.host);
        QCOMPARE(host_before,
                 test::json(test::q("{'wins':0,'losses':0,'draws':0,'best_streak':0}")));
        EventClient host_events(*service), guest_events(*service);
        QVERIFY(host_events.open(duel.host.token));
        QVERIFY(guest_events.open(duel.guest.token));
        QCOMPARE(room_of(duel.guest).value(u"phase"_qs).toString(), u"PLAYING"_qs);
        // A stranger with a valid login gets no view of the match at all.
        QCOMPARE(snapshot(duel.outsider, duel).error(), u"你不在这个房间中"_qs);

        const ServiceReply first = snapshot(duel.guest, duel);
        QCOMPARE(first.json.value(u"id"_qs).toString(), duel.match);
        QCOMPARE(first.json.value(u"revision"_qs).toInteger(), 0);
        QCOMPARE(first.json[u"snapshot"_qs][u"phase"_qs].toString(), u"placing"_qs);
        QVERIFY(placed(duel));

        // The host downs the guest's three planes; the guest misses in a corner.
        const QList<QPoint> heads{{2, 9}, {7, 9}, {2, 4}};
        const QList<QPoint> misses{{9, 5}, {8, 5}};
        for (int turn = 0; turn < 3; ++turn) {
            // Counted before the shot, so the waits below need at least one push that arrived
            // after this point, and earlier ones can't satisfy them.
            const int host_pushes = int(host_events.messages.size());
            const int guest_pushes = int(guest_events.messages.size());
            const qint64 at = revision(duel);
            const ServiceReply shot =
                command(duel.host, duel, shoot(heads[turn].x(), heads[turn].y()));
            QVERIFY2(shot.ok(), qPrintable(shot.error()));
            QCOMPARE(shot.json.value(u"revision"_qs).toInteger(), at + 1);
            QVERIFY(host_events.wait_for_count(host_pushes + 1));
            QVERIFY(guest_events.wait_for_count(guest_pushes + 1));
            // The room shows the same revision as the match, so a client can tell from its state
            // alone that there is something new to fetch.
            QCOMPARE(room_of(duel.guest).value(u"revision"_qs).toInteger(), at + 1);
            const QString host_view = text_of(snapshot(duel.host, duel).json);
            const QString guest_view = text_of(snapshot(duel.guest, duel).json);
            // The third hit ends the match, so hidden planes are checked and the guest answers
            // only in the first two turns. After turn 0 the host sees one "down" plane, after turn
            // 1 two. The guest has only missed and sees no "up" plane.
            if (turn < 2) {
                // Only the planes one has downed show on the other's side.
                QCOMPARE(host_view.count(u"\"dir\":\"down\""_qs), turn + 1);
                QCOMPARE(guest_view.count(u"\"dir\":\"up\""_qs), 0);
                QCOMPARE(snapshot(duel.host, duel)
                             .json[u"snapshot"_qs][u"last"_qs][u"result"_qs]
                             .toString(),
                         u"毁"_qs);
                QVERIFY(command(duel.guest, duel, shoot(misses[turn].x(), misses[turn].y())).ok());
            }
        }
        QCOMPARE(room_of(duel.host).value(u"phase"_qs).toString(), u"FINISHED"_qs);
        QCOMPARE(room_of(duel.guest).value(u"match_id"_qs).toString(), duel.match);
        const QJsonObject end = snapshot(duel.guest, duel).json[u"snapshot"_qs].toObject();
        QCOMPARE(end.value(u"result"_qs).toString(), u"loss"_qs);
        QCOMPARE(end.value(u"reason"_qs).toString(), u"destroyed"_qs);
        QCOMPARE(command(duel.guest, duel, shoot(0, 0)).error(), u"对局已经结束"_qs);
        // Compares the whole state, hidden planes included, with what the rules make of the log.
        QCOMPARE(replayed(duel), stored_state(duel));

        // A retry of the winning shot answers success and counts nothing twice.
        const QString win_nonce =
            service
                ->sql_value(u"SELECT nonce FROM match_log WHERE match_id = ? ORDER BY revision "
                            "DESC LIMIT 1"_qs,
                            {duel.match})
                .toString();
        // The payload has to repeat the last shot at (2, 4), because the nonce with another move
        // would be refused. Any new command on this finished match is refused too, so success here
        // comes from recognising the nonce.
        QVERIFY(act(duel.host, u"command"_qs,
                    {{u"room_id"_qs, duel.room},
                     {u"match_id"_qs, duel.match},
                     {u"revision"_qs, 0},
                     {u"nonce"_qs, win_nonce},
                     {u"payload"_qs, shoot(2, 4)}})
                    .ok());
        QCOMPARE(summary_of(duel.host),
                 test::json(test::q("{'wins':1,'losses':0,'draws':0,'best_streak':1}")));
        QCOMPARE(summary_of(duel.guest),
                 test::json(test::q("{'wins':0,'losses':1,'draws':0,'best_streak':0}")));
        // `mine` must agree with the summary: one win out of one match.
        const QJsonObject board = act(duel.host, u"leaderboard"_qs, {{u"offset"_qs, 0}}).json;
        QCOMPARE(board[u"mine"_qs][u"wins"_qs].toInteger(), 1);
        QCOMPARE(board[u"mine"_qs][u"total"_qs].toInteger(), 1);
        // The host is searched for and no position is assumed, since players from other tests
        // share this leaderboard.
        bool listed = false;
        for (const QJsonValue& entry : board[u"players"_qs].toArray())
            listed |=
                entry[u"id"_qs].toInteger() == duel.host.id && entry[u"wins"_qs].toInteger() == 1;
        QVERIFY(listed);
        const QJsonObject guest_board = act(duel.guest, u"leaderboard"_qs, {}).json;
        QCOMPARE(guest_board[u"mine"_qs][u"wins"_qs].toInteger(), 0);
        QCOMPARE(guest_board[u"mine"_qs][u"total"_qs].toInteger(), 1);
        // Results are told from the asking player's side, so the host reads "win" with the guest
        // as opponent.
        const QJsonObject recent =
            act(duel.host, u"matches"_qs, {}).json[u"matches"_qs][0].toObject();
        QCOMPARE(recent.value(u"match_id"_qs).toString(), duel.match);
        QCOMPARE(recent.value(u"result"_qs).toString(), u"win"_qs);
        QCOMPARE(recent.value(u"reason"_qs).toString(), u"destroyed"_qs);
        QCOMPARE(recent[u"opponent"_qs][u"id"_qs].toInteger(), duel.guest.id);
        QCOMPARE(recent[u"opponent"_qs][u"nickname"_qs].toString(), u"客人"_qs);
        QVERIFY(recent.value(u"ended_at"_qs).toInteger() > 0);

        // The rematch: a new match from the finished room, won by the guest this time.
        const QString first_match = duel.match;
        QVERIFY(rematch(duel));
        QVERIFY(duel.match != first_match);
        QCOMPARE(room_of(duel.guest).value(u"phase"_qs).toString(), u"PLAYING"_qs);
        // Revisions start again from 0 with each match; they do not run on across a room.
        QCOMPARE(revision(duel), 0);
        QVERIFY(placed(duel));
        // The heads from `host_layout`, in the same order.
        const QList<QPoint> host_heads{{2, 0}, {7, 0}, {2, 5}};
        for (int turn = 0; turn < 3; ++turn) {
            // The host still moves first and wastes three shots at (9, 9), (9, 8) and (9, 7). They
            // must differ, since shooting a cell twice is refused. The guest's third hit then ends
            // the match.
            QVERIFY(command(duel.host, duel, shoot(9, 9 - turn)).ok());
            QVERIFY(
                command(duel.guest, duel, shoot(host_heads[turn].x(), host_heads[turn].y())).ok());
        }
        QCOMPARE(room_of(duel.host).value(u"phase"_qs).toString(), u"FINISHED"_qs);
        // The loss leaves the host's best streak at 1, as it records the longest run and not the
        // current one.
        QCOMPARE(summary_of(duel.host),
                 test::json(test::q("{'wins':1,'losses':1,'draws':0,'best_streak':1}")));
        QCOMPARE(summary_of(duel.guest),
                 test::json(test::q("{'wins':1,'losses':1,'draws':0,'best_streak':1}")));
        const QJsonArray both = act(duel.host, u"matches"_qs, {}).json[u"matches"_qs].toArray();
        QCOMPARE(both.size(), 2);
        // Newest first, also when both ended within the same second.
        QCOMPARE(both[0][u"match_id"_qs].toString(), duel.match);
        QCOMPARE(both[1][u"match_id"_qs].toString(), first_match);
        // Going back to waiting clears the room's match id, so there is no snapshot to ask for,
        // while the finished match keeps its place in the records.
        QVERIFY(act(duel.host, u"waiting"_qs,
                    {{u"room_id"_qs, duel.room}, {u"match_id"_qs, duel.match}})
                    .ok());
        QCOMPARE(room_of(duel.guest).value(u"phase"_qs).toString(), u"WAITING"_qs);
        QCOMPARE(room_of(duel.guest).value(u"match_id"_qs).toString(), QString());
        QCOMPARE(snapshot(duel.host, duel).error(), u"房间当前没有对局"_qs);
    }

    void a_side_that_runs_out_of_time_loses_at_its_deadline_data() {
        QTest::addColumn<QJsonObject>("game_config");
        QTest::addColumn<int>("placing"); // 0 nobody, 1 the host, 2 both
        QTest::addColumn<QString>("host_result");
        QTest::addColumn<QString>("guest_result");
        QTest::addColumn<QString>("reason");
        // In the two rows with both sides placed, the host moves first and so it is the host's
        // clock that runs out.
        QTest::addRow("the first mover's move clock")
            << config("0", "0", "1") << 2 << u"loss"_qs << u"win"_qs << u"timeout"_qs;
        QTest::addRow("the first mover's total clock")
            << config("0", "1", "0") << 2 << u"loss"_qs << u"win"_qs << u"timeout"_qs;
        QTest::addRow("only the host placed")
            << config("1", "0", "0") << 1 << u"win"_qs << u"loss"_qs << u"place_timeout"_qs;
        // With neither side placed there is no one to favour, so the match is a draw and counts
        // under `draws`.
        QTest::addRow("nobody placed")
            << config("1", "0", "0") << 0 << u"draw"_qs << u"draw"_qs << u"place_timeout"_qs;
    }
    void a_side_that_runs_out_of_time_loses_at_its_deadline() {
        QFETCH(QJsonObject, game_config);
        QFETCH(int, placing);
        QFETCH(QString, host_result);
        QFETCH(QString, guest_result);
        QFETCH(QString, reason);
        Duel duel;
        QVERIFY(open_duel(duel, game_config));
        // Started after the match itself, so it can read slightly less than the real time. When
        // both sides place, it restarts, because the move and total clocks begin to matter only
        // then.
        QElapsedTimer clock;
        clock.start();
        if (placing >= 1)
            QVERIFY(command(duel.host, duel, place(host_layout())).ok());
        if (placing >= 2)
            QVERIFY(command(duel.guest, duel, place(guest_layout())).ok());
        if (placing >= 2)
            clock.restart();
        EventClient events(*service);
        QVERIFY(events.open(duel.guest.token));
        // The baseline is taken while the match is still running, as the next line checks, so the
        // awaited push is one that comes later.
        const int pushes = int(events.messages.size());
        QCOMPARE(room_of(duel.guest).value(u"phase"_qs).toString(), u"PLAYING"_qs);
        // Nobody acts: the service's own clock ends the match and tells both.
        QVERIFY(events.wait_for_count(pushes + 1, 5000));
        // The limit is 1000 ms. The 100 ms of slack covers the stopwatch starting a little after
        // the service's own clock, while an early end would still be caught.
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(room_of(duel.guest).value(u"phase"_qs).toString(), u"FINISHED"_qs);
        const QJsonObject host_view = snapshot(duel.host, duel).json[u"snapshot"_qs].toObject();
        QCOMPARE(host_view.value(u"result"_qs).toString(), host_result);
        QCOMPARE(host_view.value(u"reason"_qs).toString(), reason);
        QCOMPARE(snapshot(duel.guest, duel).json[u"snapshot"_qs][u"result"_qs].toString(),
                 guest_result);
        // Picks the record field that must have gone from 0 to 1 for the host, who is a new user
        // in each row.
        const QString key = host_result == u"win"    ? u"wins"_qs
                            : host_result == u"loss" ? u"losses"_qs
                                                     : u"draws"_qs;
        QCOMPARE(summary_of(duel.host).value(key).toInteger(), 1);
        // The timeout is not a command, so here the replay has to reach the final state by
        // advancing the clock to the logged time.
        QCOMPARE(replayed(duel), stored_state(duel));
    }

    void deadlines_survive_a_restart_of_the_service() {
        Duel duel;
        // Three seconds to place, which leaves time for the restart before the deadline on most
        // runs.
        QVERIFY(open_duel(duel, config("3", "0", "0")));
        QElapsedTimer clock;
        clock.start();
        // Only the host places, so the expected end is a win for the host at the placing deadline.
        QVERIFY(command(duel.host, duel, place(host_layout())).ok());
        // A clean stop must exit with 0, and `start` then brings the service up again on the data
        // of the running match.
        QCOMPARE(service->stop(), 0);
        QVERIFY(service->start().isEmpty());
        // Opened only after the restart, as a stream to the stopped process would bring no more
        // events.
        EventClient events(*service);
        QVERIFY(events.open(duel.guest.token));
        const int pushes = int(events.messages.size());
        // Only "state" is asked: it reads the room and never moves a clock itself.
        if (room_of(duel.guest).value(u"phase"_qs).toString() == u"PLAYING")
            QVERIFY(events.wait_for_count(pushes + 1, 8000));
        // The limit is 3000 ms with 100 ms of slack. A deadline forgotten in the restart would
        // never end the match, and one treated as already past would end it too soon and fail
        // here.
        QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(room_of(duel.guest).value(u"phase"_qs).toString(), u"FINISHED"_qs);
        QCOMPARE(snapshot(duel.host, duel).json[u"snapshot"_qs][u"result"_qs].toString(),
                 u"win"_qs);
        QCOMPARE(summary_of(duel.guest).value(u"losses"_qs).toInteger(), 1);
    }
};

QTEST_GUILESS_MAIN(MatchTests)
#include "match_tests.moc"
