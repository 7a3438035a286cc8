// Two signed-in apps play bomb_plane against the real service: each installs
// the published package, opens the match in its own game scene, sends its
// moves through the bridge as the game does, hears every newer revision once
// and in order, and the host's rematch closes and reopens both games.
#include "bridge/platform_bridge.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "main/rooms/game_host.h"
#include "network/network.h"
#include "packages/packages.h"
#include "service_harness.h"
#include "support/service_player.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString GAME = u"bomb_plane"_qs;

// `x` and `y` give the plane's head, the cell the other side has to hit.
QJsonObject plane(int x, int y, const char* dir) {
    return {{u"x"_qs, x}, {u"y"_qs, y}, {u"dir"_qs, QString::fromLatin1(dir)}};
}
// Built as JSON and then converted, so the nested planes become variant lists and maps along with
// the outer object.
QVariantMap place(const QJsonArray& planes) {
    return QJsonObject{{u"type"_qs, u"place"_qs}, {u"planes"_qs, planes}}.toVariantMap();
}
QVariantMap shoot(int x, int y) {
    return {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, x}, {u"y"_qs, y}};
}
// Heads at the given cells; the guest's are the host's targets.
const QJsonArray HOST_PLANES = {plane(2, 0, "up"), plane(7, 0, "up"), plane(2, 5, "up")};
// The cells (2,9), (7,9) and (2,4) are repeated in the test's `heads` list; change both together
// or the host's shots will miss.
const QJsonArray GUEST_PLANES = {plane(2, 9, "down"), plane(7, 9, "down"), plane(2, 4, "down")};

// A player whose game hears the room's events: what the bridge passed on,
// and its own moves sent as the game sends them.
struct MatchPlayer : test::ServicePlayer {
    qint64 id = 0;
    // Both spies watch the base class's bridge. As members of the derived class they are created
    // after it and destroyed before it.
    std::unique_ptr<QSignalSpy> events;
    std::unique_ptr<QSignalSpy> played;
    int moves = 0;

    // Creates the account and hands its token to the other constructor, which looks up the id from
    // that token.
    MatchPlayer(ServiceHarness& service, const QString& user, const QString& nickname)
        : MatchPlayer(service, service.make_user(user, nickname)) {}
    MatchPlayer(ServiceHarness& service, const QString& signed_in)
        : ServicePlayer(service.deployment_dir(), signed_in, {.in_window = true}),
          id(service.user_id(token)),
          events(std::make_unique<QSignalSpy>(bridge.get(), &PlatformBridge::room_event)),
          played(std::make_unique<QSignalSpy>(bridge.get(), &PlatformBridge::play_requested)) {}
    GameHost& host() { return *main->flows().game; }
    QJsonObject room() const { return main->room(); }
    // The revision the game holds, or -1 when the context has none, as after returning to the
    // lobby.
    qint64 revision() const { return bridge->context().value(u"revision"_qs, -1).toLongLong(); }
    // What the game was told, in order: revisions, and -1 for a refusal.
    QList<qint64> heard() const {
        QList<qint64> out;
        for (const QList<QVariant>& event : *events) {
            const QVariantMap payload = event.at(0).toMap();
            out << (payload.contains(u"error"_qs) ? -1
                                                  : payload.value(u"revision"_qs).toLongLong());
        }
        return out;
    }
    // Searches from the newest event back, so accepted revisions heard after a refusal do not hide
    // it. Empty if nothing was refused.
    QString last_error() const {
        for (qsizetype i = events->size() - 1; i >= 0; --i)
            if (const QVariantMap payload = events->at(i).at(0).toMap();
                payload.contains(u"error"_qs))
                return payload.value(u"error"_qs).toString();
        return {};
    }
    // As the game's own move: through the bridge, with a fresh operation id.
    void move(const QVariantMap& payload) {
        // The id joins the player's id and a counter padded to 28 digits, so no two moves share
        // one. Player 7's first move gives `7-`, then 27 zeros and a 1.
        bridge->submit_command(
            payload, QStringLiteral("%1-%2").arg(id).arg(++moves, 28, 10, QLatin1Char('0')));
    }
};

// True if the revisions strictly rise; refusals, recorded as -1, are left out. 3, -1, 4 passes,
// while 3, 3 fails as a repeat and 4, 3 as out of order. An empty list passes.
bool ascending_once(const QList<qint64>& revisions) {
    QList<qint64> seen;
    for (qint64 r : revisions)
        if (r >= 0)
            seen << r;
    for (qsizetype i = 1; i < seen.size(); ++i)
        if (seen[i] <= seen[i - 1])
            return false;
    return true;
}

} // namespace

class MatchSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceHarness> service;

    // Asks the service itself, so the apps' revisions are compared with an independent source. A
    // reply without a revision reads as 0.
    qint64 match_revision(const MatchPlayer& who) {
        return service
            ->post(u"snapshot"_qs, {{u"room_id"_qs, who.room().value(u"id"_qs)}}, who.token)
            .json.value(u"revision"_qs)
            .toInteger();
    }
    // One accepted move: the match moves on, and both games hold its revision.
    bool step(MatchPlayer& mover, MatchPlayer& other, const QVariantMap& payload) {
        // Taken before the move is sent; read afterwards, it might already include the move and
        // the wait would never see a rise.
        const qint64 before = match_revision(mover);
        mover.move(payload);
        return QTest::qWaitFor(
            [&] {
                // Read again on each poll, since both games must match the service's present
                // revision and not just pass the old one. A refused move raises nothing, so the
                // step fails after ten seconds.
                const qint64 now = match_revision(mover);
                return now > before && mover.revision() == now && other.revision() == now;
            },
            10000);
    }
    // Posts the guest's readiness directly, without the room screen. The match id and selection
    // come from the guest's room at the time of the call, so the same helper serves the first
    // match and the rematch.
    bool ready(MatchPlayer& guest) {
        const QJsonObject room = guest.room();
        return service
            ->post(u"ready"_qs,
                   {{u"room_id"_qs, room.value(u"id"_qs)},
                    {u"match_id"_qs, room.value(u"match_id"_qs)},
                    {u"selection"_qs, room.value(u"selection"_qs)},
                    {u"ready"_qs, true}},
                   guest.token)
            .ok();
    }
    static bool install(MatchPlayer& player) {
        // The app's own catalog check has to finish first, so that it does not overlap the refresh
        // and install below.
        if (!QTest::qWaitFor([&] { return !player.main->flows().catalog->checking_catalog; },
                             10000))
            return false;
        // Refreshes only when the catalog lacks the game. `wait_for` succeeds with an optional
        // holding an empty string; an error text, or no value at all, counts as failure.
        if (Packages::entry(GAME, player.main->packs()->catalog).isEmpty() &&
            test::wait_for(player.main->packs()->refresh()) != std::optional(QString()))
            return false;
        return test::wait_for(player.main->packs()->install(GAME), 30000) ==
               std::optional(QString());
    }

private slots:
    void initTestCase() {
        service = std::make_unique<ServiceHarness>();
        const QString error = service->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const auto published =
            service->command({u"publish"_qs, service->dir(), QStringLiteral(BOMB_PLANE_PCK)});
        QVERIFY2(published.exit_code == 0, published.err.constData());
    }
    void cleanupTestCase() { service.reset(); }

    void two_apps_play_a_match_to_a_win_and_the_hosts_rematch_reopens_both_games() {
        MatchPlayer host(*service, u"pilot_host"_qs, u"机长"_qs);
        MatchPlayer guest(*service, u"pilot_guest"_qs, u"副驾"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(host.main->view(), u"home"_qs, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(guest.main->view(), u"home"_qs, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(host.main->net()->connected && guest.main->net()->connected,
                                 10000);
        // Both apps need the package before the start, because the guest's app opens the match
        // with no further step from the test.
        QVERIFY(install(host));
        QVERIFY(install(guest));

        // The room, as the home and room screens would make and fill it.
        const QJsonObject game = Packages::entry(GAME, host.main->packs()->catalog);
        // The rules version comes from the host's catalog and is sent again in the join.
        // `HOST_FIRST` fixes the turn order that the refused shot and the shooting loop below
        // depend on.
        const ServiceReply created =
            service->post(u"create"_qs,
                          {{u"game_id"_qs, GAME},
                           {u"rules"_qs, game.value(u"rules_version"_qs)},
                           {u"payload"_qs, QJsonObject{{u"place_time_sec"_qs, u"0"_qs},
                                                       {u"total_time_sec"_qs, u"0"_qs},
                                                       {u"move_time_sec"_qs, u"0"_qs},
                                                       {u"first_player"_qs, u"HOST_FIRST"_qs}}}},
                          host.token);
        QVERIFY2(created.ok(), qPrintable(created.error()));
        // Kept as a JSON value so that later requests send the id back in the type the service
        // gave it.
        const QJsonValue room_id = created.json.value(u"id"_qs);
        QVERIFY(
            service
                ->post(u"join"_qs,
                       {{u"room_id"_qs, room_id}, {u"rules"_qs, game.value(u"rules_version"_qs)}},
                       guest.token)
                .ok());
        // The room was made by direct requests, so the apps know of it only once the service tells
        // them.
        QTRY_VERIFY_WITH_TIMEOUT(!host.room().isEmpty() &&
                                     host.room().value(u"members"_qs).toArray().size() == 2,
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!guest.room().isEmpty(), 10000);
        host.main->go(u"room"_qs);
        guest.main->go(u"room"_qs);
        QVERIFY(ready(guest));
        // The match id is empty because this room has not had a match yet.
        QVERIFY(service
                    ->post(u"start"_qs, {{u"room_id"_qs, room_id}, {u"match_id"_qs, QString()}},
                           host.token)
                    .ok());

        // The guest's app opens the match by itself; the host's start button would.
        QTRY_VERIFY_WITH_TIMEOUT(guest.host().game_running(), 15000);
        // The host's app must have heard that play began before it is told to open the game.
        QTRY_COMPARE_WITH_TIMEOUT(host.room().value(u"phase"_qs).toString(), u"PLAYING"_qs, 10000);
        host.host().open_game();
        QTRY_VERIFY_WITH_TIMEOUT(host.host().game_running(), 15000);
        const QString match = host.room().value(u"match_id"_qs).toString();
        QVERIFY(!match.isEmpty());
        for (MatchPlayer* p : {&host, &guest}) {
            // One play request per opened match: a second here would mean the game was opened
            // twice.
            QCOMPARE(p->played->size(), 1);
            const QVariantMap context = p->bridge->context();
            QCOMPARE(context.value(u"match_id"_qs).toString(), match);
            QCOMPARE(context.value(u"room_id"_qs).toString(), room_id.toString());
            QCOMPARE(context.value(u"host_id"_qs).toLongLong(), host.id);
            QCOMPARE(context.value(u"me"_qs).toMap().value(u"id"_qs).toLongLong(), p->id);
            QCOMPARE(context.value(u"players"_qs).toList().size(), 2);
            QVERIFY(p->main->shell().isHidden());
            QVERIFY(p->host().active_scene->rootObject());
        }

        QVERIFY(step(host, guest, place(HOST_PLANES)));
        QVERIFY(step(guest, host, place(GUEST_PLANES)));
        // A shot out of turn: the guest's game hears the refusal alone.
        const qint64 before = guest.revision();
        // The host has the first shot, so this one must be refused. `step` cannot be used, as it
        // waits for a revision that will not come.
        guest.move(shoot(0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(guest.last_error(), u"还没轮到你"_qs, 10000);
        // Exactly one refusal, and the revision stays put: a refused move must not change the
        // match.
        QCOMPARE(guest.heard().count(-1), 1);
        QCOMPARE(guest.revision(), before);

        const QList<QPoint> heads = {{2, 9}, {7, 9}, {2, 4}};
        // The host hits (2,9), (7,9) and (2,4). After the first two the guest answers at (0,9) and
        // (1,9) to pass the turn back; the third ends the match, so no answer follows.
        for (qsizetype i = 0; i < heads.size(); ++i) {
            QVERIFY(step(host, guest, shoot(heads[i].x(), heads[i].y())));
            if (i + 1 < heads.size())
                QVERIFY(step(guest, host, shoot(int(i), 9)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(host.room().value(u"phase"_qs).toString(), u"FINISHED"_qs, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(guest.room().value(u"phase"_qs).toString(), u"FINISHED"_qs,
                                  10000);
        for (MatchPlayer* p : {&host, &guest}) {
            // The end of the match must not close the game; it stays open until a player leaves or
            // a rematch replaces it.
            QVERIFY(p->host().game_running());
            const QVariantMap last = p->bridge->context().value(u"snapshot"_qs).toMap();
            QCOMPARE(last.value(u"winner"_qs).toLongLong(), host.id);
            QVERIFY2(ascending_once(p->heard()),
                     qPrintable(QVariant::fromValue(p->heard()).toString()));
        }
        // The guest's refusal must not have reached the host's game.
        QCOMPARE(host.heard().count(-1), 0);
        // With the ordering proved above, a last revision equal to the service's shows that
        // neither game missed the end.
        QCOMPARE(host.heard().last(), match_revision(host));
        QCOMPARE(guest.heard().last(), match_revision(host));
        QCOMPARE(
            host.main->state().value(u"online_summary"_qs).toObject().value(u"wins"_qs).toInt(), 1);

        // A guest cannot ask for the rematch; it goes back to the room and gets ready.
        guest.bridge->request_rematch();
        // Nothing is expected to happen, so there is no condition to poll for; a quiet spell gives
        // a wrongly started rematch time to show.
        test::expect_nothing_more_for(300);
        QVERIFY(guest.host().game_running());
        guest.bridge->return_to_lobby();
        // Leaving takes effect at once, so these checks do not wait. An empty context also makes
        // `revision()` read -1.
        QCOMPARE(guest.main->view(), u"room"_qs);
        QVERIFY(guest.bridge->context().isEmpty());
        QVERIFY(!guest.main->shell().isHidden());
        QVERIFY(ready(guest));

        // The host's game asks for the rematch: both games reopen on the new match.
        QPointer<QQuickWidget> finished_scene = host.host().active_scene;
        host.bridge->request_rematch();
        // The QPointer turns null when the widget is deleted. This wait must precede
        // `game_running()`, which would still be true for the finished match's game.
        QTRY_VERIFY_WITH_TIMEOUT(!finished_scene, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(host.host().game_running(), 15000);
        // The guest had gone back to the room, so its game opening again shows that readiness
        // alone is enough to bring it in.
        QTRY_VERIFY_WITH_TIMEOUT(guest.host().game_running(), 15000);
        const QString rematch = host.room().value(u"match_id"_qs).toString();
        QVERIFY(rematch != match);
        for (MatchPlayer* p : {&host, &guest}) {
            // Two in total, one for each match.
            QCOMPARE(p->played->size(), 2);
            QCOMPARE(p->bridge->context().value(u"match_id"_qs).toString(), rematch);
            // A single scene in the window shows that the first match's widget was not left behind
            // under the new one.
            QCOMPARE(p->window.findChildren<QQuickWidget*>().size(), 1);
        }
    }
};

QTEST_MAIN(MatchSessionTest)
#include "match_session_test.moc"
