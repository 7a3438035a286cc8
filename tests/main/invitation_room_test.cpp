/*
 * Drives an app with a saved session against a local test server, from a friend's chat to a game
 * invitation that needs a package download first. Both tests use the same canned service answers
 * and take the server's request log as evidence of which calls were made and with what bodies.
 * Each waits for the catalog check to end and home to appear before it opens the chat. The first
 * lets the chain of download, create and invite run to its end; the second changes the account
 * during the download and expects the chain to stop there.
 */
#include "../packages/fixtures.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "main/messaging/contacts.h"
#include "main/messaging/invitations.h"
#include "network/network.h"
#include "packages/packages.h"
#include "support/json_text.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QTest>

using test::json;
using test::q;

namespace {

// 小安 (7) and their friend 阿明 (3), outside any room: the service answers the
// chat, making the room and the invitation.
void serve_friend_chat(TestServer& server) {
    server.on("POST", "/api/chat", Answer::json(q("{'messages':[]}")));
    server.on("POST", "/api/create", Answer::json(q("{'id':'r7','code':'2468'}")));
    server.on("POST", "/api/invite", Answer::json("{}"));
    // The empty room object puts the user outside any room, so sending an invitation has to create
    // one first.
    server.on("POST", "/api/state",
              Answer::json(q("{'me':{'id':7,'nickname':'小安'},'room':{},'contacts':["
                             "{'id':3,'nickname':'阿明','accepted':true,'sender':7}]}")));
}

} // namespace

// An invitation from outside a room, with the default game in the catalog but
// not installed: the package is downloaded and activated, then the room is
// made with that game and its rules, then the invitation goes out.
class InvitationRoomTest : public QObject {
    Q_OBJECT

private slots:
    void an_invitation_from_outside_a_room_installs_the_default_game_and_creates_its_room() {
        TestServer server;
        QVERIFY(server.listen());
        const fixture::SigningKey key = fixture::SigningKey::rsa();
        const QByteArray pack = fixture::game_pack(u"bomb_plane"_qs);
        QJsonObject game = fixture::game(u"bomb_plane"_qs, pack);
        // Set before the catalog is served: this 3 has to come back as the rules value in the
        // create request.
        game[u"rules_version"_qs] = 3;
        fixture::serve_catalog(server, key, fixture::catalog_of({game}));
        fixture::serve_pack(server, pack);
        serve_friend_chat(server);
        QTemporaryDir deployment;
        // The folder has to be complete before the app is built on it. It carries the server's
        // address, the test CA and the public half of the key handed to serve_catalog.
        write_deployment(deployment.path(), server.base_url(), TestCa::get().ca_pem,
                         key.public_pem());
        test::TestApp<> app(deployment.path(), u"signed-in"_qs);
        app.main->start();
        QTRY_VERIFY_WITH_TIMEOUT(!app.main->flows().catalog->checking_catalog, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 10000);
        // Listed but not installed: with both facts pinned here, the installed package found after
        // the invitation can only have come from sending it.
        QVERIFY(!Packages::entry(u"bomb_plane"_qs, app.main->packs()->catalog).isEmpty());
        QVERIFY(app.main->packs()->installed(u"bomb_plane"_qs).isEmpty());

        app.main->flows().contacts->enter_chat(3);
        QVERIFY(test::wait_for(app.main->flows().invitations->send_game_invite(3), 30000));
        QCOMPARE(app.main->shell().status_text(), u"游戏邀请已发送"_qs);
        QVERIFY(!app.main->packs()->installed(u"bomb_plane"_qs).isEmpty());
        // The package path is built from the catalog's sha256, and exactly one request for it may
        // appear in the log.
        QCOMPARE(
            server.log_for("/packages/" + game.value(u"sha256"_qs).toString().toLatin1() + ".pck")
                .size(),
            1);
        // The whole body is compared, so an extra key fails the test just as a wrong value does.
        QCOMPARE(json(server.log_for("/api/create").value(0).body),
                 json(q("{'platform_version':14,'game_id':'bomb_plane','rules':3}")));
        // r7 comes from the create answer, which shows that the invitation names the new room.
        QCOMPARE(json(server.log_for("/api/invite").value(0).body).value(u"room_id"_qs),
                 QJsonValue(u"r7"_qs));
    }

    // Signing out and in as someone else while the package downloads: the
    // invitation belonged to the first account, so nothing is sent for it.
    void an_invitation_stops_when_the_account_changes_during_the_install() {
        TestServer server;
        QVERIFY(server.listen());
        const fixture::SigningKey key = fixture::SigningKey::rsa();
        const QByteArray pack = fixture::game_pack(u"bomb_plane"_qs);
        const QJsonObject game = fixture::game(u"bomb_plane"_qs, pack);
        fixture::serve_catalog(server, key, fixture::catalog_of({game}));
        Answer slow_pack;
        slow_pack.body = pack;
        // The delay keeps the download open long enough for the account change below to fall
        // inside it.
        slow_pack.delay_ms = 600;
        server.on("GET", "/packages/" + game.value(u"sha256"_qs).toString().toLatin1() + ".pck",
                  slow_pack);
        serve_friend_chat(server);
        QTemporaryDir deployment;
        write_deployment(deployment.path(), server.base_url(), TestCa::get().ca_pem,
                         key.public_pem());
        test::TestApp<> app(deployment.path(), u"first-account"_qs);
        app.main->start();
        QTRY_VERIFY_WITH_TIMEOUT(!app.main->flows().catalog->checking_catalog, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 10000);

        app.main->flows().contacts->enter_chat(3);
        // The task is kept rather than awaited, because the account has to change while it is
        // still running.
        auto invite = app.main->flows().invitations->send_game_invite(3);
        QTRY_COMPARE(
            server.log_for("/packages/" + game.value(u"sha256"_qs).toString().toLatin1() + ".pck")
                .size(),
            1);
        // The second token is in place before the download ends, so merely finding the app signed
        // in is not enough reason to go on; the flow has to notice that the account is a different
        // one.
        app.main->net()->set_token(QString());
        app.main->signed_out();
        app.main->net()->set_token(u"second-account"_qs);
        // The abandoned task still has to finish, and it has to release the inviting flag on this
        // path as well.
        QVERIFY(test::wait_for(std::move(invite), 30000));
        QVERIFY(server.log_for("/api/create").isEmpty());
        QVERIFY(server.log_for("/api/invite").isEmpty());
        QVERIFY(!app.main->flows().invitations->state().inviting);
    }
};

QTEST_MAIN(InvitationRoomTest)
#include "invitation_room_test.moc"
