// A match played between two accounts through the service's own actions
// appears on both players' profiles, with the opponent, the result and why
// the match ended.
#include "main/account/profile_screens.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "network/network.h"
#include "packages/packages.h"
#include "service_harness.h"
#include "support/service_player.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QLabel>
#include <QTest>

namespace {

// Names the package that is installed and the game the room is created with; both must be the
// same.
const QString GAME = u"bomb_plane"_qs;

// A plane is given by one cell and a direction. In the match below, a shot at that cell is what
// brings the plane down.
QJsonObject plane(int x, int y, const char* dir) {
    return {{u"x"_qs, x}, {u"y"_qs, y}, {u"dir"_qs, QString::fromLatin1(dir)}};
}

using Player = test::ServicePlayer;

} // namespace

// One service is shared by the whole class and started once, because publishing the game package
// belongs to the setup.
class RecentMatchesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceHarness> service;
    // Numbers the commands of both players, which gives each its own nonce: move-1, move-2 and so
    // on.
    int moves = 0;

    QJsonObject snapshot(const Player& who, const QJsonValue& room_id) {
        return service->post(u"snapshot"_qs, {{u"room_id"_qs, room_id}}, who.token).json;
    }
    // Reads the snapshot anew before every command, because the command must name the current
    // match and revision, and the other player's move has changed them in the meantime.
    bool command(const Player& who, const QJsonValue& room_id, const QJsonObject& payload) {
        const QJsonObject now = snapshot(who, room_id);
        const ServiceReply reply =
            service->post(u"command"_qs,
                          {{u"room_id"_qs, room_id},
                           {u"match_id"_qs, now.value(u"id"_qs)},
                           {u"revision"_qs, now.value(u"revision"_qs)},
                           {u"nonce"_qs, QStringLiteral("move-%1").arg(++moves)},
                           {u"payload"_qs, payload}},
                          who.token);
        // Callers see only true or false, so the service's reason is logged here.
        if (!reply.ok())
            qWarning() << "command refused:" << reply.error();
        return reply.ok();
    }
    static QJsonObject shoot(int x, int y) {
        return {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, x}, {u"y"_qs, y}};
    }

    // The catalog check must be over before a package can be installed from it. Success is an
    // answer with an empty error text; an error text or no answer within 30 seconds counts as
    // failure.
    static bool install(Player& player) {
        if (!QTest::qWaitFor([&] { return !player.main->flows().catalog->checking_catalog; },
                             10000))
            return false;
        return test::wait_for(player.main->packs()->install(GAME), 30000) ==
               std::optional(QString());
    }

private slots:
    void initTestCase() {
        service = std::make_unique<ServiceHarness>();
        const QString error = service->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The package must be published before any app starts, so that the catalog the apps load
        // already lists it.
        const auto published =
            service->command({u"publish"_qs, service->dir(), QStringLiteral(BOMB_PLANE_PCK)});
        QVERIFY2(published.exit_code == 0, published.err.constData());
    }
    void cleanupTestCase() { service.reset(); }

    void a_finished_match_shows_on_both_profiles_with_result_and_reason() {
        Player host(service->deployment_dir(), service->make_user(u"recent_host"_qs, u"机长"_qs));
        Player guest(service->deployment_dir(), service->make_user(u"recent_guest"_qs, u"副驾"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(host.main->view(), u"home"_qs, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(guest.main->view(), u"home"_qs, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!host.main->flows().catalog->checking_catalog, 10000);

        host.main->go(u"profile"_qs);
        // The empty list is seen first, so the record found at the end must come from this match.
        QTRY_VERIFY_WITH_TIMEOUT(host.texts().contains(u"还没有对局记录"_qs), 10000);
        host.main->go(u"home"_qs);

        QVERIFY(install(host));
        QVERIFY(install(guest));
        // The room is created and joined with the rules version of the installed catalog, so both
        // players name the same rules.
        const QJsonObject game = Packages::entry(GAME, host.main->packs()->catalog);
        QVERIFY(!game.isEmpty());
        const ServiceReply created =
            service->post(u"create"_qs,
                          {{u"game_id"_qs, GAME},
                           {u"rules"_qs, game.value(u"rules_version"_qs)},
                           {u"payload"_qs, QJsonObject{{u"first_player"_qs, u"HOST_FIRST"_qs}}}},
                          host.token);
        QVERIFY2(created.ok(), qPrintable(created.error()));
        const QJsonValue room_id = created.json.value(u"id"_qs);
        QVERIFY(
            service
                ->post(u"join"_qs,
                       {{u"room_id"_qs, room_id}, {u"rules"_qs, game.value(u"rules_version"_qs)}},
                       guest.token)
                .ok());
        // The guest joined through the service, not through its app, so the app learns of the room
        // later. Its match_id and selection are needed for the ready call.
        QTRY_VERIFY_WITH_TIMEOUT(!guest.main->room().isEmpty(), 10000);
        const QJsonObject room = guest.main->room();
        const auto ready = [&] {
            return service
                ->post(u"ready"_qs,
                       {{u"room_id"_qs, room_id},
                        {u"match_id"_qs, room.value(u"match_id"_qs)},
                        {u"selection"_qs, room.value(u"selection"_qs)},
                        {u"ready"_qs, true}},
                       guest.token)
                .ok();
        };
        // Each poll posts the request again until the service accepts it, so a refusal at first
        // does not fail the test.
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 10000);
        QVERIFY(service
                    ->post(u"start"_qs, {{u"room_id"_qs, room_id}, {u"match_id"_qs, QString()}},
                           host.token)
                    .ok());

        // Both sides place three planes before the first shot, as the shots need a target board.
        QVERIFY(command(
            host, room_id,
            {{u"type"_qs, u"place"_qs},
             {u"planes"_qs, QJsonArray{plane(2, 0, "up"), plane(7, 0, "up"), plane(2, 5, "up")}}}));
        QVERIFY(command(guest, room_id,
                        {{u"type"_qs, u"place"_qs},
                         {u"planes"_qs, QJsonArray{plane(2, 9, "down"), plane(7, 9, "down"),
                                                   plane(2, 4, "down")}}}));
        // The host shoots first, as chosen on creation, and the turns alternate. Its shots (2, 9),
        // (7, 9) and (2, 4) are exactly the cells of the guest's three planes; the guest's two
        // shots only use up the turns in between.
        QVERIFY(command(host, room_id, shoot(2, 9)));
        QVERIFY(command(guest, room_id, shoot(0, 9)));
        QVERIFY(command(host, room_id, shoot(7, 9)));
        QVERIFY(command(guest, room_id, shoot(1, 9)));
        QVERIFY(command(host, room_id, shoot(2, 4)));
        // The winner is settled on the service before the profiles are opened, so they can load
        // the finished match.
        QCOMPARE(snapshot(host, room_id)
                     .value(u"snapshot"_qs)
                     .toObject()
                     .value(u"winner"_qs)
                     .toInteger(),
                 service->user_id(host.token));

        host.main->go(u"profile"_qs);
        guest.main->go(u"profile"_qs);
        // The same match is worded from each side: the host shot down all three planes, the guest
        // lost them.
        QTRY_VERIFY_WITH_TIMEOUT(host.texts().contains(u"你击落了对方全部 3 架飞机"_qs), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(guest.texts().contains(u"对方击落了你全部 3 架飞机"_qs), 10000);
        QVERIFY(host.texts().contains(u"副驾"_qs));
        QVERIFY(host.texts().contains(u"胜"_qs));
        QVERIFY(guest.texts().contains(u"机长"_qs));
        QVERIFY(guest.texts().contains(u"负"_qs));
        QVERIFY(!host.texts().contains(u"还没有对局记录"_qs));
        // One match was played, so one entry is expected; a second would mean it was recorded or
        // merged twice.
        QCOMPARE(host.main->flows().profile->state().recent_matches.size(), 1);
    }
};

QTEST_MAIN(RecentMatchesTest)
#include "recent_matches_test.moc"
