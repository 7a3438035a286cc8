// Two signed-in apps against the real service: creating, joining, readiness,
// starting, kicking and leaving a room, member package status, and a join
// that survives a lost service and a restart.
#include "../packages/fixtures.h"
#include "main/main.h"
#include "main/rooms/game_host.h"
#include "main/rooms/join_flow.h"
#include "network/network.h"
#include "packages/packages.h"
#include "service_test.h"
#include "support/json_text.h"
#include "support/service_player.h"
#include "ui/confirm_dialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Longest time a wait may take, 15 seconds; the waits end as soon as their condition holds, so a
// passing step costs just the time it needs.
constexpr int WAIT_MS = 15000;

// One person's app on a data folder that may outlive it, so that a restart
// finds the same files.
struct Device : test::ServicePlayer {
    // A second Device given the same data_dir opens the files the first one left, which is how the
    // restart is played.
    Device(const QString& data_dir, const QString& deployment_dir, const QString& token)
        : ServicePlayer(deployment_dir, token, {.data_dir = data_dir}) {}
    // A missing room or key reads as an empty string here, so a comparison fails instead of
    // crashing.
    QString phase() const { return main->room().value(u"phase"_qs).toString(); }
    QString code() const { return main->room().value(u"code"_qs).toString(); }
    // An absent or non-array "games" reads as an empty array, so this stays false until a catalog
    // with at least one game has arrived.
    bool has_games() const {
        return !main->packs()->catalog.value(u"games"_qs).toArray().isEmpty();
    }
};

} // namespace

// Qt Test runs all the slots on one object, so the folders and the package bytes last across
// tests, while the devices are local to the test that makes them.
class RoomsServiceTest : public ServiceTest {
    Q_OBJECT

    QTemporaryDir source;
    // A QTemporaryDir deletes its folder when destroyed. Holding it here rather than in the device
    // lets a device go and another open the same path.
    QList<std::shared_ptr<QTemporaryDir>> folders;
    // Built by the first publish() and reused by later ones; its size also gives the figure
    // expected in the download dialog.
    QByteArray pack;

    QString folder() {
        folders << std::make_shared<QTemporaryDir>();
        return folders.last()->path();
    }
    // Without `data` the app starts on a fresh, empty folder; pass a path to prepare files
    // beforehand or to reopen them later.
    std::unique_ptr<Device> device(const QString& token, QString data = {}) {
        if (data.isEmpty())
            data = folder();
        auto made = std::make_unique<Device>(data, service->deployment_dir(), token);
        return made;
    }
    // Signs `device` in and waits until home shows the catalog.
    static bool at_home(Device& d) {
        // The view alone is not enough for tests that press a game's card. A catalog without games
        // never satisfies this, so tests that publish nothing wait for the view alone.
        return QTest::qWaitFor([&] { return d.main->view() == u"home" && d.has_games(); }, WAIT_MS);
    }
    bool publish() {
        if (pack.isEmpty())
            pack = fixture::game_pack(u"duel"_qs, "duel-v1");
        // The command is given the .pck path alone; the metadata lies beside it under the same
        // base name.
        const QString pck = source.filePath(u"duel.pck"_qs);
        QFile out(pck);
        QFile meta(source.filePath(u"duel.json"_qs));
        if (!out.open(QIODevice::WriteOnly) || out.write(pack) != pack.size() ||
            !meta.open(QIODevice::WriteOnly))
            return false;
        // Both player limits are 2, so a host alone is one member short and a single guest fills
        // the room.
        meta.write(test::q("{'id':'duel','name':'对决','version_code':1,'rules_version':1,"
                           "'max_players':2,'min_players':2,'room_options':["
                           "{'key':'first_player','label':'先手',"
                           "'choices':['HOST_FIRST','GUEST_FIRST','RANDOM']}]}"));
        // Closing flushes both files; the publish command could otherwise read them incomplete.
        out.close();
        meta.close();
        const CommandResult published = service->command({u"publish"_qs, service->dir(), pck});
        return published.exit_code == 0;
    }
    // A room made on `host`'s screen with the "创建房间" of the friend-room card.
    static bool open_empty_room(Device& host) {
        return host.press(u"创建房间"_qs) &&
               QTest::qWaitFor([&] { return host.main->view() == u"room"; }, WAIT_MS);
    }
    // True means the button was pressed, not that the guest is in: callers wait for the room, the
    // download dialog or an error themselves.
    static bool join_by_code(Device& guest, const QString& code) {
        return guest.fill(u"四位房号"_qs, code) && guest.press(u"加入"_qs);
    }

private slots:
    // A failure here keeps Qt Test from running the tests, which could not write a package without
    // this folder.
    void initTestCase() { QVERIFY(source.isValid()); }

    void a_room_goes_from_creation_by_code_to_a_started_match() {
        // Published before the devices exist, so the game is already there when they fetch the
        // catalog.
        QVERIFY(publish());
        auto a = device(service->make_user(u"host_a"_qs, u"阿明"_qs));
        auto b = device(service->make_user(u"guest_b"_qs, u"小安"_qs));
        QVERIFY(at_home(*a));
        QVERIFY(at_home(*b));

        // The host downloads the game from its card and creates a room with a rule.
        QVERIFY(a->press(u"下载"_qs));
        // The card offers "进入" in place of "下载" once the package is installed, so the button marks
        // the end of the download.
        QVERIFY(QTest::qWaitFor([&] { return a->button(u"进入"_qs); }, WAIT_MS));
        QVERIFY(a->press(u"进入"_qs));
        // Compared without waiting, because opening the configuration page needs no answer from
        // the service; creating the room below does.
        QCOMPARE(a->main->view(), u"configure"_qs);
        QVERIFY(a->press(u"随机"_qs));
        QVERIFY(a->press(u"创建房间"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(a->main->view(), u"room"_qs, WAIT_MS);
        // The button carries the label "随机", while the room must hold the choice's value, RANDOM.
        QCOMPARE(a->main->room().value(u"game_config"_qs).toObject().value(u"first_player"_qs),
                 QJsonValue(u"RANDOM"_qs));
        QVERIFY(a->shows(u"随机"_qs));
        // One of the two required members is present: 2 - 1 = 1 still missing, and the button
        // stays disabled.
        QVERIFY(a->button(u"还需 1 人"_qs) && !a->button(u"还需 1 人"_qs)->isEnabled());

        // The guest has no package: joining asks for the download with its size.
        QVERIFY(join_by_code(*b, a->code()));
        // The dialog pointer can still be null while the service's answer is on its way, so it is
        // tested before isVisible().
        QTRY_VERIFY_WITH_TIMEOUT(b->main->shell().dialog && b->main->shell().dialog->isVisible(),
                                 WAIT_MS);
        // Bytes to units of 1048576 with one decimal: 1572864 bytes would read "1.5".
        const QString size = QString::number(double(pack.size()) / 1048576.0, 'f', 1);
        QVERIFY2(b->shows(u"加入房间需要下载 对决（%1 MB）"_qs.arg(size)),
                 qPrintable(b->texts().join(u'|')));
        QVERIFY(b->shows(u"下载游戏包"_qs));
        QVERIFY(b->press(u"下载"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(b->main->view(), u"room"_qs, WAIT_MS);
        // Entering the room must clear the stored join, or the app would offer to resume it.
        QVERIFY(!b->main->flows().join->has_pending());

        // The room is now full, so the host's button no longer counts missing members but waits
        // for the guest, who has not pressed "准备".
        QTRY_VERIFY_WITH_TIMEOUT(a->button(u"等待成员准备"_qs), WAIT_MS);
        QVERIFY(!a->button(u"等待成员准备"_qs)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(a->shows(u"未准备"_qs), WAIT_MS);

        // The guest's "准备" reaches the host's screen through the push.
        QTRY_VERIFY_WITH_TIMEOUT(b->button(u"准备"_qs) && b->button(u"准备"_qs)->isEnabled(),
                                 WAIT_MS);
        QVERIFY(b->press(u"准备"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(a->shows(u"已准备"_qs), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(b->button(u"取消准备"_qs), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(
            a->button(u"开始对局"_qs) && a->button(u"开始对局"_qs)->isEnabled(), WAIT_MS);

        QVERIFY(a->press(u"开始对局"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(a->phase(), u"PLAYING"_qs, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(b->phase(), u"PLAYING"_qs, WAIT_MS);
        // The match opens in both games, over the room; both players step
        // back to the room, which offers the way back to the match.
        for (Device* player : {a.get(), b.get()}) {
            // Each app opens the match in its own time after the phase changes, so wait for the
            // game before stepping back from it.
            QTRY_VERIFY_WITH_TIMEOUT(player->main->flows().game->game_running(), WAIT_MS);
            player->bridge->return_to_lobby();
        }
        QCOMPARE(a->main->view(), u"room"_qs);
        QCOMPARE(b->main->view(), u"room"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(a->button(u"返回进行中的对局"_qs), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(b->button(u"返回进行中的对局"_qs), WAIT_MS);
        // The guest was ready before the start; once the match is on, that mark is no longer
        // shown.
        QVERIFY(!b->shows(u"已准备"_qs));

        // The host leaves: the room is gone for the guest too.
        QVERIFY(a->press(u"解散房间"_qs));
        QVERIFY(a->shows(u"房主离开将解散房间。"_qs));
        QVERIFY(a->press(u"确定"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(a->main->view(), u"home"_qs, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(b->main->view(), u"home"_qs, WAIT_MS);
        // The guest did not ask to leave, so the app explains the return to home. The same text
        // covers a dissolved room and a removal.
        QCOMPARE(b->main->shell().status_text(), u"你已离开房间或房间已解散"_qs);
    }

    void the_host_removes_a_guest() {
        auto a = device(service->make_user(u"host_a"_qs, u"阿明"_qs));
        auto b = device(service->make_user(u"guest_b"_qs, u"小安"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(a->main->view(), u"home"_qs, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(b->main->view(), u"home"_qs, WAIT_MS);
        QVERIFY(open_empty_room(*a));
        QVERIFY(a->shows(u"好友房"_qs));
        QVERIFY(join_by_code(*b, a->code()));
        QTRY_COMPARE_WITH_TIMEOUT(b->main->view(), u"room"_qs, WAIT_MS);
        // Waiting until the host sees both members gives the absence checks below a full member
        // list to look at.
        QTRY_VERIFY_WITH_TIMEOUT(a->shows(u"成员  2 / 2"_qs), WAIT_MS);
        // A room without a game has no readiness and no start.
        QVERIFY(!a->shows(u"未准备"_qs));
        QVERIFY(!b->button(u"准备"_qs));

        QVERIFY(a->press(u"移出"_qs));
        QVERIFY(a->shows(u"让这位好友离开房间？"_qs));
        QVERIFY(a->press(u"确定"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(b->main->view(), u"home"_qs, WAIT_MS);
        QCOMPARE(b->main->shell().status_text(), u"你已离开房间或房间已解散"_qs);
        // The host keeps the room; just the count drops, from 2 to 1.
        QTRY_VERIFY_WITH_TIMEOUT(a->shows(u"成员  1 / 2"_qs), WAIT_MS);
    }

    void a_guest_without_the_package_downloads_it_from_the_room() {
        QVERIFY(publish());
        auto a = device(service->make_user(u"host_a"_qs, u"阿明"_qs));
        auto b = device(service->make_user(u"guest_b"_qs, u"小安"_qs));
        QVERIFY(at_home(*a));
        QVERIFY(at_home(*b));
        // The room starts without a game, so the guest can enter without the download dialog; the
        // package is first needed when the host picks a game.
        QVERIFY(open_empty_room(*a));
        QVERIFY(join_by_code(*b, a->code()));
        QTRY_COMPARE_WITH_TIMEOUT(b->main->view(), u"room"_qs, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(a->button(u"选择对决"_qs), WAIT_MS);
        QVERIFY(a->press(u"选择对决"_qs));

        // Neither has the package: both rows read "待下载" on both screens.
        auto waiting = [](const Device& d) { return d.texts().count(u"待下载"_qs); };
        QTRY_COMPARE_WITH_TIMEOUT(waiting(*a), 2, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(waiting(*b), 2, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(b->button(u"准备"_qs) && !b->button(u"准备"_qs)->isEnabled(),
                                 WAIT_MS);

        QVERIFY(b->press(u"下载"_qs));
        // The guest's row changes and the host's does not, so the count goes from 2 to 1, not to
        // 0. The host's screen follows through the service.
        QTRY_COMPARE_WITH_TIMEOUT(waiting(*b), 1, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(waiting(*a), 1, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(a->shows(u"未准备"_qs), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(b->button(u"准备"_qs) && b->button(u"准备"_qs)->isEnabled(),
                                 WAIT_MS);
        // Asks the service itself with the guest's token, since both screens could agree and the
        // stored status still differ. Member 0 is the host, member 1 the guest.
        QCOMPARE(service->post(u"state"_qs, {}, b->main->net()->token)
                     .json[u"room"_qs][u"members"_qs][1][u"package_status"_qs]
                     .toString(),
                 u"READY"_qs);
    }

    void a_join_cut_off_by_a_stopped_service_resumes_after_a_restart() {
        auto a = device(service->make_user(u"host_a"_qs, u"阿明"_qs));
        const QString guest_token = service->make_user(u"guest_b"_qs, u"小安"_qs);
        // Named here, not left to device(), because the second app must open the same folder.
        const QString guest_data = folder();
        auto b = device(guest_token, guest_data);
        QTRY_COMPARE_WITH_TIMEOUT(a->main->view(), u"home"_qs, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(b->main->view(), u"home"_qs, WAIT_MS);
        QVERIFY(open_empty_room(*a));
        const QString room_id = a->main->room().value(u"id"_qs).toString();

        // Stopped before the join begins, so that the request cannot be answered.
        QCOMPARE(service->stop(), 0);
        b->main->flows().join->begin_join({{u"id"_qs, room_id}}, 0);
        // The message shows that the attempt has failed. The join must still be pending then,
        // unlike one the service refuses.
        QTRY_VERIFY_WITH_TIMEOUT(!b->main->shell().status_text().isEmpty(), WAIT_MS);
        QVERIFY(b->main->flows().join->has_pending());
        b->main->render();
        QVERIFY(b->button(u"继续上次入房"_qs));
        QVERIFY(b->button(u"取消上次入房"_qs));
        // Read back from disk, because the file is what carries the join over the restart; the
        // state in memory is lost.
        ConfigStore stored;
        QVERIFY(stored.load(QDir(guest_data).filePath(u"pending.cfg"_qs)));
        QCOMPARE(stored.get_string(u"join"_qs, u"room_id"_qs), room_id);
        // The owner ties the stored join to this account; a join with another owner is dropped at
        // start.
        QCOMPARE(stored.get_int(u"join"_qs, u"owner"_qs),
                 b->main->me().value(u"id"_qs).toInteger());

        // Both apps go before the service returns, so neither can reconnect and finish the join
        // from memory.
        b.reset();
        a.reset();
        QCOMPARE(service->start(), QString());
        // Write the address the service reports after its restart into the deployment before the
        // new app is made from it.
        QFile endpoint(service->deployment_dir() + u"/platform/trust/endpoint.txt"_qs);
        QVERIFY(endpoint.open(QIODevice::WriteOnly | QIODevice::Truncate));
        endpoint.write(service->endpoint().toUtf8() + '\n');
        endpoint.close();

        // No token is passed this time: the app has just what its data folder kept.
        b = device({}, guest_data);
        // Nothing is pressed here; the app must resume the stored join by itself.
        QTRY_COMPARE_WITH_TIMEOUT(b->main->view(), u"room"_qs, WAIT_MS);
        QCOMPARE(b->main->room().value(u"id"_qs).toString(), room_id);
        QVERIFY(!b->main->flows().join->has_pending());
    }

    void a_join_stored_by_another_account_is_forgotten_at_start() {
        const QString data = folder();
        ConfigStore pending;
        // The test relies on 987654 not being the id that the service gives to guest_b.
        pending.set(u"join"_qs, u"owner"_qs, 987654);
        pending.set(u"join"_qs, u"room_id"_qs, u"someone-elses"_qs);
        pending.set(u"join"_qs, u"invite_id"_qs, 0);
        // Saved before the device is made, because the app deals with the stored join as it
        // starts.
        QVERIFY(pending.save(QDir(data).filePath(u"pending.cfg"_qs)));
        auto b = device(service->make_user(u"guest_b"_qs, u"小安"_qs), data);
        QTRY_COMPARE_WITH_TIMEOUT(b->main->view(), u"home"_qs, WAIT_MS);
        // The section must be gone from the file too, or the foreign join would come back at the
        // next start.
        ConfigStore stored;
        QVERIFY(stored.load(QDir(data).filePath(u"pending.cfg"_qs)));
        QVERIFY(!stored.has_section(u"join"_qs));
        QVERIFY(!b->button(u"继续上次入房"_qs));
    }

    void a_join_the_service_refuses_is_forgotten() {
        auto b = device(service->make_user(u"guest_b"_qs, u"小安"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(b->main->view(), u"home"_qs, WAIT_MS);
        b->main->flows().join->begin_join({{u"id"_qs, u"no-such-room"_qs}}, 0);
        // Checked before events are processed again: the join counts as pending from the moment it
        // begins, not from the first answer.
        QVERIFY(b->main->flows().join->has_pending());
        // A refusal is a final answer, so the join is dropped; a service that cannot be reached
        // leaves it pending.
        QTRY_VERIFY_WITH_TIMEOUT(!b->main->flows().join->has_pending(), WAIT_MS);
        QVERIFY(!b->main->shell().status_text().isEmpty());
        QCOMPARE(b->main->view(), u"home"_qs);
    }

    void a_code_that_no_room_has_shows_the_services_error() {
        auto b = device(service->make_user(u"guest_b"_qs, u"小安"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(b->main->view(), u"home"_qs, WAIT_MS);
        // This test creates no room, and it relies on no other room having the code 0000.
        QVERIFY(join_by_code(*b, u"0000"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(!b->main->shell().status_text().isEmpty(), WAIT_MS);
        // A code that leads to no room must leave nothing to resume.
        QVERIFY(!b->main->flows().join->has_pending());
    }
};

// Supplies main() and runs the private slots in the order they are declared; the .moc include
// below is needed because the Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(RoomsServiceTest)
#include "rooms_test.moc"
