// Joining a room: the pending join in pending.cfg, the inspect-then-join
// steps with the package checks between them, the download confirmation,
// and what a transport failure or a refusal does to the stored join.
#include "main/rooms/home_screen.h"
#include "main/rooms/join_flow.h"
#include "rooms_fixture.h"
#include "support/json_text.h"

#include <QDir>

using rooms::member;
using rooms::room_of;
using test::json;
using test::q;

namespace {

// A service whose "inspect" describes room r1 of `game_id` at `rules`, and
// whose "join" puts the user into it.
struct JoinService : rooms::Service {
    // The handlers below read game_id and rules at each request, so a test may still change them
    // after construction. An empty game_id describes a room without a game, which needs no
    // package.
    QString game_id;
    // The same rules that packages from add_game carry, so a test changes this only when it wants
    // a mismatch. That it is spelled like the room id has no meaning.
    QString rules = u"r1"_qs;
    explicit JoinService(const QString& game = {}) : game_id(game) {
        reply("inspect", [this](const LoggedRequest&) {
            return Answer::json(QJsonDocument(QJsonObject{{u"id"_qs, u"r1"_qs},
                                                          {u"game_id"_qs, game_id},
                                                          {u"rules"_qs, rules}})
                                    .toJson());
        });
        reply("join", [this](const LoggedRequest&) {
            // The room is set before the answer leaves, so a state read that follows the join
            // already finds the user inside.
            set_room(room_of(game_id, 2, {member(2, u"阿明"_qs), member(1, u"小安"_qs)},
                             {{u"rules"_qs, rules}}));
            return Answer::json("{}");
        });
    }
    JoinFlow& join() { return *main->flows().join; }
    // Joins with invite id 0; the test that needs a real invite id calls begin_join itself with
    // 77.
    void begin() { join().begin_join({{u"id"_qs, u"r1"_qs}}, 0); }
    // Counts each package request since the log began, including those made by install(). Tests
    // that install first therefore take a count and compare against it later.
    int package_downloads() const {
        int count = 0;
        for (const LoggedRequest& request : server.log())
            count += request.path.startsWith("/packages/") ? 1 : 0;
        return count;
    }
    // Reads pending.cfg from disk on each call, so the tests see what would outlive the running
    // app rather than what the flow holds in memory.
    ConfigStore stored() const {
        ConfigStore store;
        store.load(main->data_path(u"pending.cfg"_qs));
        return store;
    }
    // An empty string from the install task means success. Installing does not mount the package;
    // that takes activate() or the join flow itself.
    bool install(const QString& id) {
        return test::wait_for(main->packs()->install(id)) == QString();
    }
    bool dialog_open() const { return main->shell().dialog && main->shell().dialog->isVisible(); }
};

} // namespace

// The path under test starts with begin_join storing the join, goes on to the inspect request and
// the package check, which may mount, ask or refuse, and ends with the join request and the room
// view. Tests that stop short of the room check whether the join is still pending.
class JoinFlowTest : public QObject {
    Q_OBJECT

private slots:
    void the_join_is_stored_before_the_room_is_inspected() {
        JoinService service;
        Answer held = Answer::json(q("{'id':'r1','game_id':'','rules':''}"));
        // Holds the inspect answer back, so that the checks on the stored join and the second
        // resume run while the request is still open.
        held.delay_ms = 300;
        service.reply("inspect", held);
        service.start();
        service.join().begin_join({{u"id"_qs, u"r1"_qs}}, 77);
        // Read straight after begin_join returns, with no wait in between: the join has to be on
        // disk by then, not only once the service has answered.
        const ConfigStore stored = service.stored();
        QCOMPARE(stored.get_int(u"join"_qs, u"owner"_qs), 1);
        QCOMPARE(stored.get_string(u"join"_qs, u"room_id"_qs), u"r1"_qs);
        QCOMPARE(stored.get_int(u"join"_qs, u"invite_id"_qs), 77);
        QVERIFY(service.join().state().resume_busy);
        // A second resume while one runs does nothing.
        service.join().resume_join();
        QTRY_COMPARE(service.main->view(), u"room"_qs);
        // One request in total shows that the second resume was absorbed by the busy flag.
        QCOMPARE(service.bodies("inspect").size(), 1);
        QCOMPARE(service.bodies("inspect")[0],
                 json(q("{'room_id':'r1','invite_id':77,'platform_version':14}")));
        // The room has no game, so the body has no rules key, unlike the joins of rooms with a
        // game below.
        QCOMPARE(service.bodies("join")[0],
                 json(q("{'room_id':'r1','invite_id':77,'platform_version':14}")));
        // A completed join must leave the file, or the next start would resume it.
        QVERIFY(!service.stored().has_section(u"join"_qs));
        QVERIFY(!service.join().state().resume_busy);
    }

    void a_room_whose_game_is_mounted_at_its_rules_is_joined_at_once() {
        const QString id = fixture::fresh_id();
        JoinService service(id);
        service.add_game({{u"id"_qs, id}});
        service.start();
        QVERIFY(service.install(id));
        // As with install, an empty string means that activation succeeded.
        QCOMPARE(service.main->packs()->activate(id), QString());
        // Taken after the install, which already made a package request of its own; the join must
        // not add another.
        const int downloads = service.package_downloads();
        service.begin();
        QTRY_COMPARE(service.main->view(), u"room"_qs);
        QCOMPARE(service.bodies("join")[0].value(u"rules"_qs), QJsonValue(u"r1"_qs));
        QCOMPARE(service.package_downloads(), downloads);
        QVERIFY(!service.dialog_open());
    }

    void an_installed_package_at_the_rooms_rules_is_mounted_then_joined() {
        const QString id = fixture::fresh_id();
        JoinService service(id);
        service.add_game({{u"id"_qs, id}});
        service.start();
        QVERIFY(service.install(id));
        // Installed but not yet mounted, so the active rules seen after the join can only have
        // been put there by the join flow.
        QVERIFY(!service.main->packs()->active_rules.contains(id));
        service.begin();
        QTRY_COMPARE(service.main->view(), u"room"_qs);
        QCOMPARE(service.main->packs()->active_rules.value(id), QJsonValue(u"r1"_qs));
        QCOMPARE(service.bodies("join")[0].value(u"rules"_qs), QJsonValue(u"r1"_qs));
    }

    void a_missing_package_asks_for_the_download_with_its_size() {
        const QString id = fixture::fresh_id();
        JoinService service(id);
        service.add_game({{u"id"_qs, id}, {u"name"_qs, u"对决"_qs}});
        // The size the catalog names, not the file's: only the question is asked here.
        QJsonArray games = service.catalog[u"games"_qs].toArray();
        // Qt's JSON values are copies, so the changed game has to be written back into the array
        // and the array into the catalog. This happens before start(), while the app has not yet
        // read the catalog.
        QJsonObject game = games[0].toObject();
        // 10 * 1048576 is 10485760 bytes, which the question shows as 10.0 MB: a megabyte is
        // counted as 1048576 bytes here.
        game[u"size"_qs] = 10 * 1048576;
        games[0] = game;
        service.catalog[u"games"_qs] = games;
        service.start();
        service.begin();
        QTRY_VERIFY(service.dialog_open());
        QVERIFY(service.shows(u"下载游戏包"_qs));
        QVERIFY(service.shows(u"加入房间需要下载 对决（10.0 MB）"_qs));
        QVERIFY(service.button(u"下载"_qs));
        // While the question is open the flow is not busy, but the join stays pending until the
        // user answers.
        QVERIFY(!service.join().state().resume_busy);
        QVERIFY(service.join().has_pending());
        // Cancelling drops the pending join, and no join request may have been sent.
        QVERIFY(service.press(u"取消"_qs));
        QTRY_VERIFY(!service.join().has_pending());
        QVERIFY(service.bodies("join").isEmpty());

        // Back while the question is open cancels it the same way.
        service.begin();
        QTRY_VERIFY(service.dialog_open());
        service.main->go_back();
        QTRY_VERIFY(!service.join().has_pending());
        // Covers both rounds: neither the cancel button nor going back may start a transfer.
        QCOMPARE(service.package_downloads(), 0);
    }

    void a_confirmed_download_inspects_again_and_joins() {
        const QString id = fixture::fresh_id();
        JoinService service(id);
        service.add_game({{u"id"_qs, id}});
        service.start();
        service.begin();
        QTRY_VERIFY(service.dialog_open());
        QVERIFY(service.press(u"下载"_qs));
        QTRY_COMPARE(service.main->view(), u"room"_qs);
        QCOMPARE(service.package_downloads(), 1);
        // One inspect leads to the question and a second follows the confirmed download, since the
        // room may have changed in the meantime.
        QCOMPARE(service.bodies("inspect").size(), 2);
        QCOMPARE(service.bodies("join")[0].value(u"rules"_qs), QJsonValue(u"r1"_qs));
        QVERIFY(!service.join().has_pending());
    }

    void rules_no_download_can_give_end_the_join_without_a_transfer() {
        const QString id = fixture::fresh_id();
        JoinService service(id);
        // The room asks for r2 while the catalog's package gives r1, so downloading it again could
        // not help.
        service.rules = u"r2"_qs;
        service.add_game({{u"id"_qs, id}});
        service.start();
        QVERIFY(service.install(id));
        const int downloads = service.package_downloads();
        service.begin();
        QTRY_VERIFY(service.dialog_open());
        // The question still appears for this mismatch. Only after the confirmation does the flow
        // find that the catalog has nothing suitable, and it ends there with the download count
        // unchanged.
        QVERIFY(service.press(u"下载"_qs));
        QTRY_COMPARE(service.main->shell().status_text(), u"房间规则与当前游戏版本不兼容"_qs);
        QCOMPARE(service.package_downloads(), downloads);
        QVERIFY(!service.join().has_pending());
        QVERIFY(service.bodies("join").isEmpty());
    }

    void a_game_the_catalog_does_not_list_holds_the_join() {
        JoinService service(u"unlisted"_qs);
        service.start();
        service.begin();
        QTRY_COMPARE(service.main->shell().status_text(), u"请更新目录或Zorvik版本"_qs);
        // Unlike incompatible rules, an unlisted game keeps the join pending, so it can go on once
        // the catalog or the app is updated. The busy flag has to be released for that.
        QVERIFY(service.join().has_pending());
        QVERIFY(!service.join().state().resume_busy);
        QVERIFY(service.bodies("join").isEmpty());
    }

    // Each row names the one request whose connection is lost; the outcome has to be the same for
    // both.
    void a_transport_failure_keeps_the_join_and_home_offers_to_go_on_data() {
        QTest::addColumn<QByteArray>("lost");
        QTest::newRow("inspect") << QByteArray("inspect");
        QTest::newRow("join") << QByteArray("join");
    }
    // Home shows the way on by itself: nothing else redraws it first.
    void a_transport_failure_keeps_the_join_and_home_offers_to_go_on() {
        QFETCH(QByteArray, lost);
        // A room without a game keeps packages out of this test.
        JoinService service;
        Answer dropped;
        dropped.shut = true;
        // Replaces the handler set by the constructor for this one route; the other keeps working.
        service.reply(lost.constData(), dropped);
        service.start();
        QCOMPARE(service.main->view(), u"home"_qs);
        service.begin();
        // Any text will do, since the wording of a connection error is not fixed here.
        QTRY_VERIFY(!service.main->shell().status_text().isEmpty());
        const QString error = service.main->shell().status_text();
        QVERIFY(!service.join().state().resume_busy);
        QVERIFY(service.stored().has_section(u"join"_qs));
        QVERIFY(service.button(u"继续上次入房"_qs));
        QVERIFY(service.button(u"取消上次入房"_qs));
        // Home was redrawn to show the two buttons, and that redraw must not wipe the error
        // message.
        QCOMPARE(service.main->shell().status_text(), error);

        // Both routes get a working answer again, because the row decides which of them was
        // dropped.
        service.reply("join", [&service](const LoggedRequest&) {
            service.set_room(room_of({}, 2, {member(2, u"阿明"_qs), member(1, u"小安"_qs)}));
            return Answer::json("{}");
        });

        service.reply("inspect", Answer::json(q("{'id':'r1','game_id':'','rules':''}")));
        QVERIFY(service.press(u"继续上次入房"_qs));
        QTRY_COMPARE(service.main->view(), u"room"_qs);
        QVERIFY(!service.join().has_pending());
    }

    // A refused code leaves what the user typed in the field, to correct it.
    void a_refused_join_keeps_the_typed_code() {
        JoinService service;
        // The typed code is first turned into room id r1 by lookup. The refusal then comes from
        // inspect, at a point where the join has already begun.
        service.reply("lookup", Answer::json(q("{'id':'r1'}")));
        service.reply("inspect", Answer::json(q("{'error':'房间不存在或已解散'}"), 404));
        service.start();
        QLineEdit* code = service.field(u"四位房号"_qs);
        QVERIFY(code);
        QTest::keyClicks(code, u"4821"_qs);
        QVERIFY(service.press(u"加入"_qs));
        QTRY_COMPARE(service.main->shell().status_text(), u"房间不存在或已解散"_qs);
        QVERIFY(!service.join().has_pending());
        // The field is looked up again because the page may have been rebuilt, which would leave
        // the earlier pointer dangling.
        QLineEdit* shown = service.screen().page().field(u"四位房号"_qs);
        QVERIFY(shown);
        QCOMPARE(shown->text(), u"4821"_qs);
        QCOMPARE(service.main->view(), u"home"_qs);
    }

    void the_outcome_of_a_failed_join_request_data() {
        QTest::addColumn<bool>("transport");
        QTest::addColumn<bool>("kept");
        QTest::newRow("lost connection keeps it") << true << true;
        QTest::newRow("a refusal forgets it") << false << false;
    }
    void the_outcome_of_a_failed_join_request() {
        QFETCH(bool, transport);
        QFETCH(bool, kept);
        JoinService service;
        Answer failed = Answer::json(q("{'error':'房间已满'}"), 409);
        // With shut set, the connection drops and the 409 text does not reach the app; otherwise
        // the same answer is an ordinary refusal.
        failed.shut = transport;
        service.reply("join", failed);
        service.start();
        service.begin();
        QTRY_VERIFY(!service.main->shell().status_text().isEmpty());
        // The status text may appear before the flow has finished, so the busy flag is awaited too
        // before the outcome is read.
        QTRY_VERIFY(!service.join().state().resume_busy);
        QCOMPARE(service.join().has_pending(), kept);
        // The flow and the file must agree: a join kept in only one of them would be lost or
        // revived at the next start.
        QCOMPARE(service.stored().has_section(u"join"_qs), kept);
        // Only a refusal carries the service's own text, so only then can the exact wording be
        // checked.
        if (!transport)
            QCOMPARE(service.main->shell().status_text(), u"房间已满"_qs);
        QCOMPARE(service.main->view(), u"home"_qs);
    }

    void a_join_given_up_while_its_request_runs_still_enters_the_room() {
        JoinService service;
        Answer slow = Answer::json(q("{'id':'r1','game_id':'','rules':''}"));
        slow.delay_ms = 200;
        service.reply("inspect", slow);
        service.start();
        service.begin();
        // Called while the inspect answer is still held back. Forgetting the join does not cancel
        // the running request, so the steps after it go on and the user still ends up in the room.
        service.join().forget_join();
        QTRY_COMPARE(service.main->view(), u"room"_qs);
    }

    void a_stored_join_of_this_account_resumes_at_start() {
        JoinService service;
        ConfigStore pending;
        // Owner 1 is the account the app signs in as, which is what makes this stored join its
        // own.
        pending.set(u"join"_qs, u"owner"_qs, 1);
        pending.set(u"join"_qs, u"room_id"_qs, u"r1"_qs);
        pending.set(u"join"_qs, u"invite_id"_qs, 0);
        // Written into the app's data folder before it starts.
        service.set_room({});
        // The app is built by hand instead of through service.start(), because the file has to be
        // written between two steps: construction, which makes data_path available, and
        // main->start(), which picks the join up.
        service.app = std::make_unique<test::TestApp<>>(service.deployment.path(), u"t"_qs, nullptr,
                                                        &service.clock);
        // A plain pointer to the object that app owns; the helpers of JoinService go through it,
        // so it has to be set before they are used.
        service.main = service.app->main.get();
        QVERIFY(pending.save(service.main->data_path(u"pending.cfg"_qs)));
        service.main->start();
        QTRY_COMPARE(service.main->view(), u"room"_qs);
        // No begin_join was called, so this single inspect comes from the stored join.
        QCOMPARE(service.bodies("inspect").size(), 1);
    }
};

QTEST_MAIN(JoinFlowTest)
#include "join_flow_test.moc"
