// Two people play a whole match of bomb_plane against the real service, as
// they would: the host downloads the published package and creates the room
// on its screens, the friend joins by the room code, gets ready, and both
// place their planes and call cells by pressing the game's own controls. The
// host wins, both come back to the finished room, and the host's "再来一局"
// in the game starts the next match.
#include "main/main.h"
#include "main/rooms/game_host.h"
#include "packages/packages.h"
#include "service_test.h"
#include "support/scene.h"
#include "support/service_player.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <memory>

namespace {

constexpr int WAIT_MS = 20000;

// One person's app in a window of its own, with the game's controls: its
// scene takes the controller's place in the window.
struct GamePlayer : test::ServicePlayer {
    GamePlayer(const QString& deployment, const QString& signed_in)
        : ServicePlayer(deployment, signed_in, {.in_window = true}) {}

    QString phase() const { return main->room().value(u"phase"_qs).toString(); }
    QJsonObject summary() const { return main->state().value(u"online_summary"_qs).toObject(); }

    // The game on screen, and its controls found by object name.
    QQuickWidget* scene() const { return main->flows().game->active_scene; }
    QQuickItem* game_item(const QString& name) const {
        QQuickWidget* shown = scene();
        return test::find_item(shown ? shown->rootObject() : nullptr,
                               [&](QQuickItem* item) { return item->objectName() == name; });
    }
    QVariant game(const char* property) const {
        QQuickWidget* shown = scene();
        return shown && shown->rootObject() ? shown->rootObject()->property(property) : QVariant();
    }
    // A finger on the control: at its centre, through the scene's widget.
    bool tap(const QString& name) {
        QQuickWidget* shown = scene();
        if (!shown || !QQuickTest::qWaitForPolish(shown->quickWindow()))
            return false;
        QQuickItem* item = game_item(name);
        return item && item->isVisible() && item->isEnabled() && test::tap(shown, item);
    }
    // The keyboard on the scene's widget, as a person's keys reach it.
    QQuickItem* focused() const {
        QQuickWidget* shown = scene();
        return shown ? shown->quickWindow()->activeFocusItem() : nullptr;
    }
    void key(Qt::Key k) { QTest::keyClick(scene(), k); }
    bool tab_to(const QString& accessible_name) {
        for (int i = 0; i < 120; ++i) {
            QQuickItem* at = focused();
            QAccessibleInterface* face = at ? QAccessible::queryAccessibleInterface(at) : nullptr;
            if (face && face->text(QAccessible::Name) == accessible_name)
                return true;
            key(Qt::Key_Tab);
        }
        return false;
    }
    // Moves a board's cursor there with the arrow keys and presses Enter.
    bool enter_cell(const QString& board, QPoint to) {
        const QString prefix = board + u"_cell_"_qs;
        if (!QTest::qWaitFor(
                [&] { return focused() && focused()->objectName().startsWith(prefix); }, WAIT_MS))
            return false;
        const QStringList at = focused()->objectName().mid(prefix.size()).split(u'_');
        for (int x = at[0].toInt(); x != to.x(); x += x < to.x() ? 1 : -1)
            key(x < to.x() ? Qt::Key_Right : Qt::Key_Left);
        for (int y = at[1].toInt(); y != to.y(); y += y < to.y() ? 1 : -1)
            key(y < to.y() ? Qt::Key_Down : Qt::Key_Up);
        key(Qt::Key_Return);
        return focused()->objectName() == prefix + QStringLiteral("%1_%2").arg(to.x()).arg(to.y());
    }
    bool wait_for_game(const char* property, const QVariant& value) {
        return QTest::qWaitFor([&] { return game(property) == value; }, WAIT_MS);
    }
};

QString cell(const char* board, int x, int y) {
    return QStringLiteral("%1_cell_%2_%3").arg(QLatin1String(board)).arg(x).arg(y);
}

} // namespace

class BombPlanePlayTest : public ServiceTest {
    Q_OBJECT

private slots:
    void two_people_play_a_whole_match_and_a_rematch_through_the_screens() {
        const auto published =
            service->command({u"publish"_qs, service->dir(), QStringLiteral(BOMB_PLANE_PCK)});
        QVERIFY2(published.exit_code == 0, published.err.constData());
        GamePlayer host(service->deployment_dir(), service->make_user(u"pilot_a"_qs, u"蓝队长"_qs));
        GamePlayer guest(service->deployment_dir(),
                         service->make_user(u"pilot_b"_qs, u"红队长"_qs));
        for (GamePlayer* p : {&host, &guest})
            QTRY_VERIFY_WITH_TIMEOUT(p->main->view() == u"home" && p->pressable(u"下载"_qs),
                                     WAIT_MS);

        // The host downloads the game from its card and creates a room with the
        // default rules; the friend joins by the room's code.
        QVERIFY(host.press(u"下载"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(host.pressable(u"进入"_qs), WAIT_MS);
        QVERIFY(host.press(u"进入"_qs));
        QCOMPARE(host.main->view(), u"configure"_qs);
        QVERIFY(host.press(u"创建房间"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(host.main->view(), u"room"_qs, WAIT_MS);
        const QString code = host.main->room().value(u"code"_qs).toString();
        QCOMPARE(code.size(), 4);
        QVERIFY(guest.fill(u"四位房号"_qs, code));
        QVERIFY(guest.press(u"加入"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(guest.pressable(u"下载"_qs), WAIT_MS); // "下载游戏包"
        QVERIFY(guest.press(u"下载"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(guest.main->view(), u"room"_qs, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(guest.pressable(u"准备"_qs), WAIT_MS);
        QVERIFY(guest.press(u"准备"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(host.pressable(u"开始对局"_qs), WAIT_MS);
        QVERIFY(host.press(u"开始对局"_qs));
        for (GamePlayer* p : {&host, &guest}) {
            QTRY_VERIFY_WITH_TIMEOUT(p->scene(), WAIT_MS);
            QVERIFY(p->wait_for_game("phase", u"placing"_qs));
            QVERIFY(p->main->shell().isHidden());
        }
        const QString first_match = host.main->room().value(u"match_id"_qs).toString();

        // The friend plays by keyboard alone: the arrow keys and Enter place
        // three planes by their heads, Tab and Space confirm. The host lets
        // the game place its own at random.
        for (const QPoint head : {QPoint(2, 0), QPoint(7, 0), QPoint(2, 5)})
            QVERIFY(guest.enter_cell(u"own_board"_qs, head));
        QVERIFY(guest.tab_to(u"确认布阵"_qs));
        guest.key(Qt::Key_Space);
        QVERIFY(host.tap(u"random_button"_qs));
        QVERIFY(host.tap(u"confirm_button"_qs));
        for (GamePlayer* p : {&host, &guest})
            QVERIFY(p->wait_for_game("phase", u"playing"_qs));

        // The host moves first and calls the friend's three heads; the friend
        // answers each time, by keys, on the far row, which a random layout
        // may or may not hold.
        const QList<QPoint> heads{{2, 0}, {7, 0}, {2, 5}};
        for (int i = 0; i < heads.size(); ++i) {
            QVERIFY(host.wait_for_game("myTurn", true));
            QVERIFY(host.tap(cell("opponent_board", heads[i].x(), heads[i].y())));

            if (i + 1 == heads.size())
                break;
            QVERIFY(guest.wait_for_game("myTurn", true));
            QVERIFY(guest.enter_cell(u"opponent_board"_qs, QPoint(i, 9)));
        }
        for (GamePlayer* p : {&host, &guest}) {
            QVERIFY(p->wait_for_game("phase", u"finished"_qs));
            QTRY_VERIFY_WITH_TIMEOUT(p->game_item(u"end_panel"_qs)->isVisible(), WAIT_MS);
        }
        QTRY_COMPARE_WITH_TIMEOUT(host.phase(), u"FINISHED"_qs, WAIT_MS);
        QCOMPARE(host.game_item(u"status_text"_qs)->property("text").toString(), u"你赢了！"_qs);
        QCOMPARE(guest.game_item(u"status_text"_qs)->property("text").toString(), u"你输了"_qs);
        QVERIFY(!guest.game_item(u"rematch_button"_qs)->isVisible());

        // The result is counted for both, and on the leaderboard.
        QTRY_COMPARE_WITH_TIMEOUT(host.summary().value(u"wins"_qs).toInt(), 1, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(guest.summary().value(u"losses"_qs).toInt(), 1, WAIT_MS);
        const ServiceReply board =
            service->post(u"leaderboard"_qs, {{u"offset"_qs, 0}}, host.token);
        QVERIFY2(board.ok(), qPrintable(board.error()));
        QCOMPARE(board.json.value(u"mine"_qs).toObject().value(u"wins"_qs).toInt(), 1);

        // The friend returns to the finished room and gets ready again; the
        // host's "再来一局" in the game starts the next match in both games.
        QVERIFY(guest.tab_to(u"返回房间"_qs));
        guest.key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(guest.main->view(), u"room"_qs, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!guest.scene(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(guest.pressable(u"准备"_qs), WAIT_MS);
        QVERIFY(guest.press(u"准备"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(host.main->room()
                                     .value(u"members"_qs)
                                     .toArray()
                                     .at(1)
                                     .toObject()
                                     .value(u"ready"_qs)
                                     .toBool(),
                                 WAIT_MS);
        QVERIFY(host.tap(u"rematch_button"_qs));
        for (GamePlayer* p : {&host, &guest}) {
            QTRY_VERIFY_WITH_TIMEOUT(p->scene() && p->game("phase") == u"placing"_qs, WAIT_MS);
            QTRY_VERIFY_WITH_TIMEOUT(
                p->bridge->context().value(u"match_id"_qs).toString() != first_match, WAIT_MS);
        }
        QCOMPARE(host.phase(), u"PLAYING"_qs);
    }
};

QTEST_MAIN(BombPlanePlayTest)
#include "bomb_plane_play_test.moc"
