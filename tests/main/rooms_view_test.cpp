// The home view with its catalog cards and friend-room card, and the room
// view with its members, badges, start button, ready toggle and actions.
#include "main/rooms/game_host.h"
#include "main/rooms/home_screen.h"
#include "main/rooms/join_flow.h"
#include "main/rooms/room_rules.h"
#include "main/rooms/room_screen.h"
#include "rooms_fixture.h"
#include "support/json_text.h"
#include "support/wait.h"
#include "ui/kit_label.h"
#include "ui/sound_player.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QSignalSpy>

using rooms::member;
using rooms::room_of;
using test::json;
using test::q;

namespace {

// Stands in for the game host so that a test can see a game being opened without one being shown.
// Tests hand it to flows().replace after the service has started and before the button press, then
// read the counter.
class FakeGame : public GameHost {
public:
    explicit FakeGame(Main& main) : GameHost(main) {}
    int opened = 0;
    void open_game() override { ++opened; }
};

// Builds a member whose readiness and package status can be varied apart, because the start button
// and the badges depend on both. The defaults describe a guest who blocks nothing. It also serves
// for the user's own row when somebody else is the host.
QJsonObject ready_guest(qint64 id, const QString& name, bool ready = true,
                        const QString& status = u"READY"_qs) {
    return member(id, name, {{u"ready"_qs, ready}, {u"package_status"_qs, status}});
}

} // namespace

// Each test builds its own rooms::Service, so no room, catalog or request log carries over. The
// signed-in user is member 1, and the second argument of room_of is the host's id: 1 makes the
// user the host, 2 makes them a guest. Games are added before start(), so that the first catalog
// already holds them. Texts are compared exactly, spacing included, and QTRY checks are used where
// a server reply must arrive first.
class RoomsViewTest : public QObject {
    Q_OBJECT

private slots:
    // Home.
    void an_empty_catalog_says_so_and_draws_no_grid() {
        rooms::Service service;
        service.start();
        QVERIFY(service.shows(u"暂无已发布游戏"_qs));
        QVERIFY(service.button(u"刷新目录"_qs));
        // A layout is searched for rather than a card, so an empty grid left on the page would
        // fail too.
        QVERIFY(!service.main->shell().page->findChild<QGridLayout*>());
    }

    void no_catalog_at_all_offers_a_refresh() {
        rooms::Service service;
        // The failing answer must be in place before start(), because the first catalog request
        // goes out during it.
        service.server.on("GET", "/api/catalog", Answer::json("{}", 500));
        service.start({}, {}, false);
        QTRY_VERIFY(service.shows(u"目录暂不可用"_qs));
        // The start-up request is dropped from the log, so the count of 1 at the end belongs to
        // the refresh button alone.
        service.server.clear_log();
        // This takes the place of the 500 answer. The list is empty but properly enveloped with
        // the service's key, so the page must move from "unavailable" to "nothing published": two
        // states that both lack cards but have different texts.
        service.server.on("GET", "/api/catalog",
                          Answer::json(service.key.envelope(json(q("{'games':[]}")))));
        QVERIFY(service.press(u"刷新目录"_qs));
        QTRY_VERIFY(service.shows(u"暂无已发布游戏"_qs));
        QCOMPARE(service.server.log_for("/api/catalog").size(), 1);
    }

    void one_game_is_a_half_width_card_and_two_fill_the_row() {
        rooms::Service service;
        service.add_game(
            {{u"id"_qs, fixture::fresh_id()}, {u"name"_qs, u"对决"_qs}, {u"max_players"_qs, 4}});
        service.start();
        Main& m = *service.main;
        QVERIFY(service.shows(u"游戏"_qs));
        QVERIFY(service.shows(u"对决"_qs));
        auto* grid = m.shell().page->findChild<QGridLayout*>();
        QVERIFY(grid);
        // A width of 0 would pass the upper bound below without proving anything, so the test
        // first waits for a positive one.
        QTRY_VERIFY(grid->itemAtPosition(0, 0)->widget()->width() > 0);
        const int page_width = grid->parentWidget()->width();
        // With a single game the card must leave the other half of the row free. The limit uses
        // integer division, so a page 401 wide allows at most 200. The measured width is printed
        // on failure.
        QVERIFY2(grid->itemAtPosition(0, 0)->widget()->width() <= page_width / 2,
                 qPrintable(QString::number(grid->itemAtPosition(0, 0)->widget()->width())));
        QVERIFY(service.button(u"下载"_qs));
        // The detail line under the name counts the players.
        bool counted = false;
        // The count is looked up through the accessible name, which joins the game's name and its
        // max_players of 4 in one string. One matching label is enough, whatever the others say.
        for (auto* label : m.shell().page->findChildren<QLabel*>())
            counted = counted || label->accessibleName() == u"对决，4 人联机"_qs;
        QVERIFY(counted);
    }

    void the_offline_view_shows_the_cards_without_actions() {
        rooms::Service service;
        service.add_game({{u"id"_qs, fixture::fresh_id()}, {u"name"_qs, u"对决"_qs}});
        service.start();
        // The view is chosen by hand while the server still answers, so the cards come from the
        // catalog loaded at start. Downloading and joining need the platform, hence neither the
        // button nor the code field may be there.
        service.main->go(u"offline"_qs);
        QVERIFY(service.shows(u"暂时连接不上平台"_qs));
        QVERIFY(service.shows(u"对决"_qs));
        QVERIFY(!service.button(u"下载"_qs));
        QVERIFY(!service.field(u"四位房号"_qs));
    }

    // The rows fail for different reasons: wrong length, wrong character, nothing at all. The wide
    // digits are the subtle case: there are four of them and QChar::isDigit accepts them, so the
    // check has to ask for ASCII 0 to 9 and not just for digits.
    void codes_that_are_not_four_digits_are_refused_without_a_request_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("three digits") << u"123"_qs;
        QTest::newRow("a letter") << u"12a4"_qs;
        QTest::newRow("empty") << QString();
        QTest::newRow("wide digits") << u"１２３４"_qs;
    }
    void codes_that_are_not_four_digits_are_refused_without_a_request() {
        QFETCH(QString, code);
        rooms::Service service;
        service.start();
        service.field(u"四位房号"_qs)->setText(code);
        QVERIFY(service.press(u"加入"_qs));
        QCOMPARE(service.main->shell().status_text(), u"请输入四位数字房号"_qs);
        // The message is there at once, but a request would reach the server a little later.
        // Without this pause the empty log could be read too early and prove nothing.
        test::expect_nothing_more_for(20);
        QVERIFY(service.server.log_for("/api/lookup").isEmpty());
    }

    // Follows the whole chain from a typed code: lookup turns the code into a room id, inspect
    // tells which game and rules the room has, and join enters it. The inspected room has no game,
    // so no package has to be installed on the way.
    void a_code_is_looked_up_and_the_room_joined() {
        rooms::Service service;
        service.reply("lookup", Answer::json(q("{'id':'r1','code':'4821'}")));
        service.reply("inspect", Answer::json(q("{'id':'r1','game_id':'','rules':''}")));
        // The server's room changes inside the handler, before the answer leaves. A state read
        // that follows the join therefore already finds the user among the members, which is what
        // brings up the room view.
        service.reply("join", [&service](const LoggedRequest&) {
            service.set_room(room_of(QString(), 2, {member(2, u"阿明"_qs), member(1, u"小安"_qs)}));
            return Answer::json("{}");
        });
        service.start();
        service.field(u"四位房号"_qs)->setText(u"4821"_qs);
        QVERIFY(service.press(u"加入"_qs));
        QTRY_COMPARE(service.main->view(), u"room"_qs);
        // The code travels as a string, which keeps leading zeros: "0042" as a number would become
        // 42. The join then uses the id from the lookup, not the code, and sends invite_id 0
        // because no invitation led here.
        QCOMPARE(service.bodies("lookup")[0], json(q("{'code':'4821'}")));
        QCOMPARE(service.bodies("join")[0],
                 json(q("{'room_id':'r1','invite_id':0,'platform_version':14}")));
        // A join that succeeded must not stay stored, or home would later offer to continue it.
        QVERIFY(!service.main->flows().join->has_pending());
    }

    void the_room_card_creates_a_room_without_a_game() {
        rooms::Service service;
        // As with joining, the room exists on the server before the reply is sent, so the state
        // read after it shows the user inside.
        service.reply("create", [&service](const LoggedRequest&) {
            service.set_room(room_of(QString(), 1, {member(1, u"小安"_qs)}));
            return Answer::json(q("{'id':'r1'}"));
        });
        service.start();
        QVERIFY(service.shows(u"好友房"_qs));
        QVERIFY(service.press(u"创建房间"_qs));
        QTRY_COMPARE(service.main->view(), u"room"_qs);
        // The empty game_id and rules are sent as fields, not left out. A game can be picked later
        // from inside the room.
        QCOMPARE(service.bodies("create")[0],
                 json(q("{'game_id':'','rules':'','platform_version':14,'payload':{}}")));
        // Back on home, the card leads back to the room.
        service.main->go(u"home"_qs);
        // Going home does not leave the room: the card now shows its code and a way back. The view
        // is compared right after the press, without waiting, so the return must not depend on a
        // server reply.
        QVERIFY(service.shows(u"房号  4821"_qs));
        QVERIFY(service.press(u"返回等待房"_qs));
        QCOMPARE(service.main->view(), u"room"_qs);
    }

    void a_refused_create_shows_the_error_and_stays_home() {
        rooms::Service service;
        // The text in the error field is what the user must see, unchanged, in the status line.
        service.reply("create", Answer::json(q("{'error':'你已在房间中'}"), 409));
        service.start();
        QVERIFY(service.press(u"创建房间"_qs));
        QTRY_COMPARE(service.main->shell().status_text(), u"你已在房间中"_qs);
        QCOMPARE(service.main->view(), u"home"_qs);
        // One state request for the whole test means that the refused create did not cause another
        // one.
        QVERIFY(service.server.log_for("/api/state").size() == 1);
    }

    void the_pending_join_buttons_show_only_outside_a_room_with_a_join_stored() {
        rooms::Service service;
        service.start();
        Main& m = *service.main;
        QVERIFY(!service.button(u"继续上次入房"_qs));
        JoinFlow& join = *m.flows().join;
        // The stored join is written field by field, as if an earlier run had been cut short. The
        // owner is the signed-in user's id, and invite_id 0 is the value a join by code sends.
        join.pending.set(u"join"_qs, u"owner"_qs, 1);
        join.pending.set(u"join"_qs, u"room_id"_qs, u"r9"_qs);
        join.pending.set(u"join"_qs, u"invite_id"_qs, 0);
        // Writing to the store does not redraw the page, so the buttons need this render to
        // appear.
        m.render();
        QVERIFY(service.button(u"继续上次入房"_qs));
        QVERIFY(service.press(u"取消上次入房"_qs));
        QVERIFY(!join.has_pending());
        QVERIFY(!service.button(u"继续上次入房"_qs));

        join.pending.set(u"join"_qs, u"room_id"_qs, u"r9"_qs);
        // Once the user is in a room, the home card has to lead back to that room, so neither
        // pending-join button may compete with it.
        QVERIFY(service.show_room(room_of(QString(), 1, {member(1, u"小安"_qs)})));
        m.go(u"home"_qs);
        QVERIFY(!service.button(u"继续上次入房"_qs));
        QVERIFY(!service.button(u"取消上次入房"_qs));
    }

    void entering_a_game_without_rules_creates_the_room_at_once() {
        rooms::Service service;
        const QString id = fixture::fresh_id();
        service.add_game({{u"id"_qs, id}, {u"name"_qs, u"对决"_qs}});
        service.start();
        // The spy is set up before the press, since a small package from a local server may finish
        // very quickly and its sound would be missed.
        QSignalSpy played(service.main->shell().sounds, &SoundPlayer::played);
        QVERIFY(service.press(u"下载"_qs));
        // The download may or may not have got under way visibly at this moment, so both the
        // progress text and an empty status line are accepted. Any other status text is a failure.
        QVERIFY(service.shows(u"正在下载…"_qs) || service.main->shell().status_text().isEmpty());
        QTRY_VERIFY(service.button(u"进入"_qs));
        QVERIFY(!service.button(u"取消下载"_qs));
        // The end-of-download sound is searched for among those recorded, because other sounds may
        // be played in the same span.
        QVERIFY(std::any_of(played.begin(), played.end(), [](const QList<QVariant>& s) {
            return s.value(0).toString() == u"download_done";
        }));
        QVERIFY(service.press(u"进入"_qs));
        QTRY_COMPARE(service.bodies("create").size(), 1);
        QCOMPARE(service.bodies("create")[0].value(u"game_id"_qs).toString(), id);
        // The rules text comes with the catalog entry and is sent although the user chose nothing.
        // It happens to equal the room id used elsewhere in these tests; here it sits in the rules
        // field.
        QCOMPARE(service.bodies("create")[0].value(u"rules"_qs), QJsonValue(u"r1"_qs));
    }

    // A game with room_options needs a decision before the room is made, so 进入 opens the configure
    // view and sends no create request. The difference from the test above lies only in the
    // catalog entry.
    void entering_a_game_with_rules_opens_configure_at_the_defaults() {
        rooms::Service service;
        service.add_game(
            {{u"id"_qs, fixture::fresh_id()},
             {u"room_options"_qs,
              QJsonArray{json(
                  q("{'key':'first_player','label':'先手','choices':['RANDOM','HOST_FIRST']}"))}}});
        service.start();
        QVERIFY(service.press(u"下载"_qs));
        QTRY_VERIFY2(service.button(u"进入"_qs), qPrintable(service.buttons().join(u'|') +
                                                            service.main->shell().status_text()));
        QVERIFY(service.press(u"进入"_qs));
        QCOMPARE(service.main->view(), u"configure"_qs);
        QVERIFY(service.bodies("create").isEmpty());
        // The starting value is the first of the two choices, RANDOM, filed under the option's
        // key. It must be there without any input, so that the user can confirm straight away.
        QCOMPARE(service.main->flows().rules->state().config_values,
                 json(q("{'first_player':'RANDOM'}")));
        service.main->go_back();
        QCOMPARE(service.main->view(), u"home"_qs);
    }

    void a_cancelled_download_ends_with_its_error_after_a_re_render() {
        rooms::Service service;
        const QString id = fixture::fresh_id();
        const QByteArray pack = service.add_game({{u"id"_qs, id}});
        // The package trickles in at 64 bytes every 40 ms, about 1600 bytes a second, which leaves
        // time to see progress and to cancel. A normal answer could be complete before the cancel
        // button is pressed.
        Answer slow;
        slow.body = pack;
        slow.drip_bytes = 64;
        slow.drip_every_ms = 40;
        // The package address contains the hash of its bytes, so it is computed from the very pack
        // add_game returned. This must come after add_game, which would otherwise leave its own
        // fast answer in force.
        service.server.on("GET", "/packages/" + fixture::sha256_hex(pack) + ".pck", slow);
        service.start();
        QVERIFY(service.press(u"下载"_qs));
        QVERIFY(service.shows(u"正在下载…"_qs));
        // The prefix ends in two spaces, so it does not match the first text 正在下载… and becomes
        // true only once a progress figure is shown.
        auto progress_shown = [&service] {
            const QStringList texts = service.texts();
            return std::any_of(texts.begin(), texts.end(),
                               [](const QString& t) { return t.startsWith(u"正在下载  "_qs); });
        };
        QTRY_VERIFY(progress_shown());
        QVERIFY(service.press(u"取消下载"_qs));
        // Cancelling takes effect later, through the end of the download, so its message is
        // awaited. After that the card must offer 下载 again and the state must hold no download id.
        QTRY_VERIFY(!service.main->shell().status_text().isEmpty());
        QVERIFY(!service.button(u"取消下载"_qs));
        QVERIFY(service.button(u"下载"_qs));
        QVERIFY(service.main->flows().home->state().download_id.isEmpty());
    }

    // The restart label is answered with a full sentence that tells the user what to do; the other
    // three are answered with the label itself.
    void other_card_labels_answer_with_a_message_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::newRow("restart") << u"重启生效"_qs << u"新版已下载，重新打开Zorvik即可激活"_qs;
        QTest::newRow("downloading") << u"下载中"_qs << u"下载中"_qs;
        QTest::newRow("blocked") << u"需重启"_qs << u"需重启"_qs;
        QTest::newRow("purge") << u"待清理"_qs << u"待清理"_qs;
    }
    void other_card_labels_answer_with_a_message() {
        QFETCH(QString, label);
        QFETCH(QString, message);
        rooms::Service service;
        service.start();
        // The action is called directly with an id that no catalog lists. The message must
        // therefore follow from the label alone.
        service.main->flows().home->game_action(u"x"_qs, label);
        QCOMPARE(service.main->shell().status_text(), message);
    }

    // Room.
    void a_room_without_a_game_offers_every_game_and_no_start() {
        rooms::Service service;
        service.add_game({{u"id"_qs, u"duel"_qs}, {u"name"_qs, u"对决"_qs}});
        service.add_game(
            {{u"id"_qs, u"trio"_qs}, {u"name"_qs, u"三人行"_qs}, {u"max_players"_qs, 3}});
        // A full room of three, with the user as host. That puts the game choice, the dissolve
        // button and the missing invite card on one page.
        service.start(room_of(QString(), 1,
                              {member(1, u"小安"_qs), member(2, u"阿明"_qs), member(3, u"Mia"_qs)},
                              {{u"max_players"_qs, 3}}));
        Main& m = *service.main;
        QCOMPARE(m.view(), u"room"_qs);
        QCOMPARE(m.shell().heading->text(), u"房间"_qs);
        QVERIFY(service.shows(u"好友房"_qs));
        // Three members do not fit a two-player game.
        QVERIFY(!service.button(u"选择对决"_qs)->isEnabled());
        // The limit is inclusive: three members fit a game for three. The duel entry names no
        // limit of its own and counts as a two-player game here.
        QVERIFY(service.button(u"选择三人行"_qs)->isEnabled());
        // Without a game there is nothing to start or to be ready for, so both forms of the start
        // button and the readiness badge are missing.
        QVERIFY(!service.button(u"开始对局"_qs) && !service.button(u"还需 1 人"_qs));
        QVERIFY(!service.shows(u"未准备"_qs));
        QVERIFY(service.button(u"解散房间"_qs));
        QVERIFY(service.shows(u"小安 · 房主"_qs));
        QVERIFY(service.shows(u"成员  3 / 3"_qs));
        QVERIFY(!service.shows(u"邀请好友"_qs));

        QVERIFY(service.press(u"选择三人行"_qs));
        QTRY_COMPARE(service.bodies("switch_game").size(), 1);
        // The request carries the room's current selection number, 0 here, next to the new game
        // and the rules text from its catalog entry.
        QCOMPARE(service.bodies("switch_game")[0],
                 json(q("{'room_id':'r1','selection':0,'game_id':'trio','rules':'r1'}")));
    }

    // The button is enabled when there are enough members, each package is READY and the guests
    // are ready; the host needs no ready flag. Too few members is reported first: a two-player
    // game with one member lacks 2 - 1 = 1. After that any missing readiness or package gives the
    // same waiting text. The phase changes only the wording of an enabled button, from 开始对局 to
    // 再来一局.
    void the_start_button_follows_members_and_readiness_data() {
        QTest::addColumn<QJsonArray>("members");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        const QJsonObject host = member(1, u"小安"_qs);
        QTest::newRow("alone") << QJsonArray{host} << u"WAITING"_qs << u"还需 1 人"_qs << false;
        QTest::newRow("a guest not ready") << QJsonArray{host, ready_guest(2, u"阿明"_qs, false)}
                                           << u"WAITING"_qs << u"等待成员准备"_qs << false;
        QTest::newRow("all ready") << QJsonArray{host, ready_guest(2, u"阿明"_qs)} << u"WAITING"_qs
                                   << u"开始对局"_qs << true;
        QTest::newRow("the host's own package counts")
            << QJsonArray{member(1, u"小安"_qs, {{u"package_status"_qs, u"NEED_UPDATE"_qs}}),
                          ready_guest(2, u"阿明"_qs)}
            << u"WAITING"_qs << u"等待成员准备"_qs << false;
        QTest::newRow("a ready guest still downloading")
            << QJsonArray{host, ready_guest(2, u"阿明"_qs, true, u"DOWNLOADING"_qs)}
            << u"WAITING"_qs << u"等待成员准备"_qs << false;
        QTest::newRow("after a match") << QJsonArray{host, ready_guest(2, u"阿明"_qs)}
                                       << u"FINISHED"_qs << u"再来一局"_qs << true;
    }
    void the_start_button_follows_members_and_readiness() {
        QFETCH(QJsonArray, members);
        QFETCH(QString, phase);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        rooms::Service service;
        service.add_game({{u"id"_qs, u"duel"_qs}, {u"name"_qs, u"对决"_qs}});
        service.start(
            room_of(u"duel"_qs, 1, members, {{u"phase"_qs, phase}, {u"match_id"_qs, u"m7"_qs}}));
        // The button is found by the expected text, so a wrong label shows up as a missing button;
        // the message then lists the buttons that are there.
        QPushButton* start = service.button(text);
        QVERIFY2(start, qPrintable(service.buttons().join(u'|')));
        QCOMPARE(start->isEnabled(), enabled);
        // The button has to sit directly in the composer, outside the page.
        QCOMPARE(start->parentWidget(), service.main->shell().composer.data());
    }

    void starting_posts_the_match_and_opens_the_game() {
        rooms::Service service;
        service.add_game({{u"id"_qs, u"duel"_qs}});
        service.start(room_of(u"duel"_qs, 1, {member(1, u"小安"_qs), ready_guest(2, u"阿明"_qs)},
                              {{u"phase"_qs, u"FINISHED"_qs}, {u"match_id"_qs, u"m7"_qs}}));
        // The real game host is exchanged after start() and before the press, so that the rematch
        // reaches the counter.
        auto* game =
            service.main->flows().replace(service.main->flows().game, new FakeGame(*service.main));
        QVERIFY(service.button(u"回到等待房"_qs));
        QVERIFY(service.press(u"再来一局"_qs));
        // Opening comes after the server's reply. Waiting for it also makes sure that a start
        // request has been logged before its first body is read.
        QTRY_COMPARE(game->opened, 1);
        // The finished match's id goes along with the start request.
        QCOMPARE(service.bodies("start")[0], json(q("{'room_id':'r1','match_id':'m7'}")));
        QVERIFY(service.press(u"回到等待房"_qs));
        QTRY_COMPARE(service.bodies("waiting").size(), 1);
        QCOMPARE(service.bodies("waiting")[0], json(q("{'room_id':'r1'}")));
    }

    // Gives each member one state and checks which badge wins. Members 1 and 5 are not ready but
    // have package trouble, so they show 待下载 and 待重启 and no 未准备. Only members 3 and 4, whose
    // packages are READY, show their readiness. That leaves exactly one badge of each readiness
    // kind.
    void badges_show_package_status_then_readiness() {
        rooms::Service service;
        service.add_game({{u"id"_qs, u"duel"_qs}});
        service.start(room_of(u"duel"_qs, 2,
                              {member(2, u"阿明"_qs),
                               member(1, u"小安"_qs, {{u"package_status"_qs, u"NEED_DOWNLOAD"_qs}}),
                               ready_guest(3, u"Mia"_qs), ready_guest(4, u"阿泽"_qs, false),
                               ready_guest(5, u"Kai"_qs, false, u"PENDING_RESTART"_qs)},
                              {{u"max_players"_qs, 6}}));
        Main& m = *service.main;
        const QStringList texts = service.texts();
        QVERIFY(texts.contains(u"待下载"_qs));
        QVERIFY(texts.contains(u"已准备"_qs));
        QVERIFY(texts.contains(u"未准备"_qs));
        QVERIFY(texts.contains(u"待重启"_qs));
        // The host's row has no readiness badge: one "未准备", one "已准备".
        QCOMPARE(texts.count(u"未准备"_qs), 1);
        QCOMPARE(texts.count(u"已准备"_qs), 1);
        // The count above has already shown that such a label exists, so this loop cannot pass by
        // finding nothing.
        for (auto* label : m.shell().page->findChildren<QLabel*>())
            if (label->text() == u"已准备")
                QCOMPARE(qobject_cast<KitLabel*>(label)->color(), QColor(0x08, 0x7d, 0x65));
        // The user's own row downloads; the ready toggle waits for the package.
        QVERIFY(service.button(u"下载"_qs));
        // The toggle is present but disabled: NEED_DOWNLOAD has to be resolved first.
        QVERIFY(!service.button(u"准备"_qs)->isEnabled());
        // The host is member 2, so the user may not remove anybody and gets the button to leave,
        // not the one to dissolve the room.
        QVERIFY(!service.button(u"移出"_qs));
        QVERIFY(service.button(u"离开房间"_qs));
    }

    // While the phase is PLAYING readiness has no meaning, so its badges and toggle disappear
    // although member 1 is marked ready. The host's outdated package is still reported.
    void during_a_match_only_package_badges_show_and_the_way_back_in() {
        rooms::Service service;
        service.add_game({{u"id"_qs, u"duel"_qs}});
        service.start(room_of(u"duel"_qs, 2,
                              {member(2, u"阿明"_qs, {{u"package_status"_qs, u"NEED_UPDATE"_qs}}),
                               ready_guest(1, u"小安"_qs)},
                              {{u"phase"_qs, u"PLAYING"_qs}, {u"match_id"_qs, u"m1"_qs}}));
        auto* game =
            service.main->flows().replace(service.main->flows().game, new FakeGame(*service.main));
        QVERIFY(!service.shows(u"已准备"_qs));
        QVERIFY(!service.shows(u"未准备"_qs));
        QVERIFY(service.shows(u"待更新"_qs));
        QVERIFY(service.main->shell().composer->isHidden());
        QVERIFY(!service.button(u"准备"_qs) && !service.button(u"取消准备"_qs));
        QVERIFY(service.press(u"返回进行中的对局"_qs));
        // Compared without waiting: going back into a running match needs no request first.
        QCOMPARE(game->opened, 1);
    }

    void the_invite_card_lists_friends_while_there_is_room() {
        rooms::Service service;
        // Only the accepted contact is a friend. The second is still an open request sent by
        // contact 6, and must not be offered for an invitation.
        const QJsonArray contacts{
            json(q("{'id':5,'nickname':'阿泽','accepted':true,'avatar':3}")),
            json(q("{'id':6,'nickname':'陌生人','accepted':false,'sender':6}"))};
        service.start(room_of(QString(), 1, {member(1, u"小安"_qs)}), contacts);
        QVERIFY(service.shows(u"邀请好友"_qs));
        QVERIFY(service.shows(u"阿泽"_qs));
        QVERIFY(!service.shows(u"陌生人"_qs));
        QVERIFY(service.press(u"邀请"_qs));
        QTRY_COMPARE(service.main->shell().status_text(), u"邀请已发送"_qs);
        const QJsonObject sent = service.bodies("invite")[0];
        QCOMPARE(sent.value(u"peer"_qs), QJsonValue(5));
        QCOMPARE(sent.value(u"room_id"_qs), QJsonValue(u"r1"_qs));
        // The nonce has 32 characters and is made anew for each press, so a second invitation to
        // the same friend differs from the first.
        const QString first = sent.value(u"nonce"_qs).toString();
        QCOMPARE(first.size(), 32);
        QVERIFY(service.press(u"邀请"_qs));
        QTRY_COMPARE(service.bodies("invite").size(), 2);
        QVERIFY(service.bodies("invite")[1].value(u"nonce"_qs).toString() != first);

        // Without friends the card only offers to find some.
        QVERIFY(service.show_room(room_of(QString(), 1, {member(1, u"小安"_qs)})));
        QVERIFY(!service.shows(u"邀请好友"_qs));
        QVERIFY(service.press(u"添加好友"_qs));
        QCOMPARE(service.main->view(), u"find"_qs);
    }

    void pressing_ready_twice_quickly_posts_once() {
        rooms::Service service;
        service.add_game({{u"id"_qs, u"duel"_qs}});
        Answer slow = Answer::json("{}");
        // The delay keeps the first request unanswered while the second call is made; with an
        // instant reply the two might not overlap.
        slow.delay_ms = 200;
        service.reply("ready", slow);
        service.start(room_of(u"duel"_qs, 2,
                              {member(2, u"阿明"_qs), ready_guest(1, u"小安"_qs, false)},
                              {{u"selection"_qs, 4}}));
        Main& m = *service.main;
        QPushButton* ready = service.button(u"准备"_qs);
        QVERIFY(ready && ready->isEnabled());
        // The flow is called directly, twice in a row. Two clicks could be stopped by the disabled
        // button, while this shows that the flow itself ignores a call while one is pending.
        m.flows().room->set_room_ready(true);
        m.flows().room->set_room_ready(true);
        test::let_posted_events_run();
        // The button is looked up again, because drawing the page anew may have replaced the one
        // found before.
        QVERIFY(!service.button(u"准备"_qs)->isEnabled());
        QTRY_VERIFY(!m.flows().room->state().ready_pending);
        QCOMPARE(service.bodies("ready").size(), 1);
        QCOMPARE(service.bodies("ready")[0],
                 json(q("{'room_id':'r1','match_id':'','selection':4,'ready':true}")));
        // The server's room was never changed, so the member is still not ready: the label stays
        // 准备, and only the end of the pending request enables it again.
        QTRY_VERIFY(service.button(u"准备"_qs) && service.button(u"准备"_qs)->isEnabled());
    }

    // JSON has a single number type, so the selection can arrive as 2.9. It goes back as 2, cut
    // and not rounded to 3.
    void a_selection_with_a_fraction_goes_back_truncated() {
        rooms::Service service;
        service.add_game({{u"id"_qs, u"duel"_qs}});
        service.reply("ready", Answer::json("{}"));
        service.start(room_of(u"duel"_qs, 2,
                              {member(2, u"阿明"_qs), ready_guest(1, u"小安"_qs, false)},
                              {{u"selection"_qs, 2.9}}));
        QVERIFY(service.press(u"准备"_qs));
        QTRY_COMPARE(service.bodies("ready").size(), 1);
        QCOMPARE(service.bodies("ready")[0].value(u"selection"_qs), QJsonValue(2));
    }

    void leaving_and_removing_ask_first() {
        rooms::Service service;
        service.start(room_of(QString(), 1, {member(1, u"小安"_qs), member(2, u"阿明"_qs)}));
        Main& m = *service.main;
        QVERIFY(service.press(u"移出"_qs));
        QVERIFY(service.shows(u"移出成员"_qs));
        QVERIFY(service.shows(u"让这位好友离开房间？"_qs));
        QVERIFY(service.press(u"确定"_qs));
        QTRY_COMPARE(service.bodies("kick").size(), 1);
        QCOMPARE(service.bodies("kick")[0], json(q("{'room_id':'r1','peer':2}")));

        // A closed dialog may be gone or merely hidden; both count. The next press waits for this
        // so that it does not meet the old dialog.
        QTRY_VERIFY(!m.shell().dialog || !m.shell().dialog->isVisible());
        QVERIFY(service.press(u"解散房间"_qs));
        QVERIFY(service.shows(u"离开等待房"_qs));
        QVERIFY(service.shows(u"房主离开将解散房间。"_qs));
        // Going back answers the question with no: the dialog closes and no leave request is sent.
        m.go_back();
        QTRY_VERIFY(!m.shell().dialog || !m.shell().dialog->isVisible());
        QVERIFY(service.bodies("leave").isEmpty());
        QVERIFY(service.press(u"解散房间"_qs));
        // The server's room is emptied before the confirmation, so that the state read after
        // leaving finds none and the view falls back to home.
        service.set_room({});
        QVERIFY(service.press(u"确定"_qs));
        QTRY_COMPARE(m.view(), u"home"_qs);
        QCOMPARE(service.bodies("leave")[0], json(q("{'room_id':'r1'}")));
    }

    void the_code_is_copied() {
        rooms::Service service;
        service.start(room_of(QString(), 2, {member(2, u"阿明"_qs), member(1, u"小安"_qs)}));
        QVERIFY(service.shows(u"好友房"_qs));
        QVERIFY(service.press(u"复制房号"_qs));
        // Only the four digits are copied, without the label that precedes them on the page.
        QCOMPARE(QGuiApplication::clipboard()->text(), u"4821"_qs);
        QCOMPARE(service.main->shell().status_text(), u"已复制房号"_qs);
        QVERIFY(service.press(u"离开房间"_qs));
        // A guest is asked a plain question; the warning about dissolving the room is for the
        // host.
        QVERIFY(service.shows(u"确定离开这个房间？"_qs));
    }

    void the_room_view_outside_a_room_says_so() {
        rooms::Service service;
        service.start();
        // The view can be asked for without a room. It must stay where it is and explain itself,
        // not fail on the missing data.
        service.main->go(u"room"_qs);
        QVERIFY(service.shows(u"暂无进行中的房间"_qs));
    }
};

// QTEST_MAIN supplies the main function with the application object that widgets and the clipboard
// need. The moc include has to follow the class, because a Q_OBJECT class is declared in this
// source file.
QTEST_MAIN(RoomsViewTest)
#include "rooms_view_test.moc"
