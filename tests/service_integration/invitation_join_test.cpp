// A friend invited from a chat outside any room joins the room the
// invitation made, by pressing the card as a user would.
#include "main/catalog_check.h"
#include "main/main.h"
#include "main/messaging/contacts.h"
#include "network/network.h"
#include "service_harness.h"
#include "support/service_player.h"
#include "ui/confirm_dialog.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

constexpr int WAIT_MS = 30000;

struct App : test::ServicePlayer {
    App(ServiceHarness& service, const QString& token)
        : ServicePlayer(service.deployment_dir(), token) {}
    // True once the app is on `home`, connected and done with its catalog check; false if that
    // takes over 15 seconds. Chats are opened only after this, so start-up work does not overlap
    // the steps under test.
    bool ready() {
        return QTest::qWaitFor(
            [&] {
                return main->view() == u"home" && main->net()->connected &&
                       !main->flows().catalog->checking_catalog;
            },
            15000);
    }
    // Going through QVariant gives text whether the id is a JSON number or a string. With no room
    // the result is empty, which the test uses to see that a room has appeared.
    QString room_id() const { return main->room().value(u"id"_qs).toVariant().toString(); }
};

} // namespace

class InvitationJoinTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceHarness> service;

private slots:
    // One service with the game published serves the whole class. Publishing comes before any app
    // starts, so each app's catalog check can find the game.
    void initTestCase() {
        service = std::make_unique<ServiceHarness>();
        const QString error = service->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const auto published =
            service->command({u"publish"_qs, service->dir(), QStringLiteral(BOMB_PLANE_PCK)});
        QVERIFY2(published.exit_code == 0, published.err.constData());
    }
    void cleanupTestCase() { service.reset(); }

    void an_invitation_from_outside_a_room_makes_a_bomb_plane_room_the_friend_joins() {
        const QString token_a = service->make_user(u"inviter"_qs, u"阿明"_qs);
        const QString token_b = service->make_user(u"invitee"_qs, u"小红"_qs);
        // The two must be friends before the apps start, since each then opens a chat with the
        // other.
        QVERIFY(service->befriend(token_a, token_b));
        App a(*service, token_a);
        App b(*service, token_b);
        QVERIFY(a.ready());
        QVERIFY(b.ready());

        a.main->flows().contacts->enter_chat(service->user_id(token_b));
        QTRY_VERIFY_WITH_TIMEOUT(a.pressable(u"发起游戏邀请"_qs), WAIT_MS);
        QVERIFY(a.press(u"发起游戏邀请"_qs));
        // The pointer is tested before use because the dialog may not exist yet on the first
        // polls.
        QTRY_VERIFY_WITH_TIMEOUT(a.main->shell().dialog && a.main->shell().dialog->isVisible(),
                                 WAIT_MS);
        QVERIFY(a.press(u"发送邀请"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(!a.room_id().isEmpty(), WAIT_MS);
        QCOMPARE(a.main->room().value(u"game_id"_qs).toString(), u"bomb_plane"_qs);
        // Making the room must leave the inviter in the chat; it moves to the room only by the
        // explicit `go` below.
        QCOMPARE(a.main->view(), u"chat"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(a.main->shell().status_text(), u"游戏邀请已发送"_qs, WAIT_MS);

        b.main->flows().contacts->enter_chat(service->user_id(token_a));
        // The card arrives through the service, so its button is polled for and not pressed at
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(b.pressable(u"接受邀请"_qs), WAIT_MS);
        QVERIFY(b.press(u"接受邀请"_qs));
        // The friend has not installed the package, so accepting leads to a download before the
        // room opens.
        QTRY_VERIFY_WITH_TIMEOUT(b.pressable(u"下载"_qs), WAIT_MS); // "下载游戏包"
        QVERIFY(b.press(u"下载"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(b.main->view(), u"room"_qs, WAIT_MS);
        QCOMPARE(b.room_id(), a.room_id());
        // The inviter learns of the new member from the service, so its own copy of the room may
        // lag behind the friend's.
        QTRY_COMPARE_WITH_TIMEOUT(a.main->room().value(u"members"_qs).toArray().size(), 2, WAIT_MS);
        a.main->go(u"room"_qs);
        QCOMPARE(a.main->view(), u"room"_qs);
        QCOMPARE(b.main->room().value(u"members"_qs).toArray().size(), 2);
    }
};

QTEST_MAIN(InvitationJoinTest)
#include "invitation_join_test.moc"
