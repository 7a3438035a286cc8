/*
 * Checks game invitations from both ends: the cards a chat shows for them, and sending one from
 * the chat. The rules for a card's button are tested as a plain function over a table, while the
 * other tests run a MessagingApp on canned answers and look at widgets, status text and logged
 * requests. All tests share one server, whose routes and log are cleared before each run, so a
 * test has to set the routes it relies on. Where a deadline matters, time is fixed at NOW.
 */
#include "messaging_fixture.h"

using test::json;
using test::MessagingApp;
using test::page_of;
using test::q;

namespace {

// The current time in seconds. Deadlines in the test data are literals placed around it:
// 1798000000 is this very second and 1798000001 is one second ahead.
const qint64 NOW = 1'798'000'000;

// The common keys are written after the fields are parsed, so an id, sender, stamp or body given
// in fields would be overwritten.
QJsonObject invitation(qint64 id, qint64 sender, const QByteArray& fields) {
    QJsonObject item = json(fields);
    item[u"id"_qs] = id;
    item[u"sender"_qs] = sender;
    item[u"stamp"_qs] = NOW - 10;
    item[u"body"_qs] = u"[房间邀请]"_qs;
    return item;
}

} // namespace

class InvitationsTest : public QObject {
    Q_OBJECT
    TestServer server;

private slots:
    void initTestCase() { QVERIFY(server.listen()); }
    // Qt Test calls this before each test and each data row. Without it, reading the first logged
    // request could return one left by an earlier test.
    void init() {
        server.clear_routes();
        server.clear_log();
    }

    // Together the rows fix the order of the rules: being in the room wins over everything, then
    // expired or closed, then full, then sent by me, and what remains can be accepted.
    void the_cards_button_follows_the_first_rule_that_holds_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        // One second past NOW is the smallest deadline that still counts as open.
        const QByteArray open = q("{'room_id':'r1','code':'1234','occupants':1,'capacity':2,"
                                  "'deadline':1798000001}");
        QTest::newRow("open, for me") << open << QString() << false << u"接受邀请"_qs << true;
        QTest::newRow("open, sent by me") << open << QString() << true << u"邀请已发送"_qs << false;
        // A deadline equal to NOW has already passed, so an open invitation needs a deadline
        // strictly greater than the current time.
        QTest::newRow("expired at the current second")
            << q("{'room_id':'r1','code':'1234','deadline':1798000000}") << QString() << false
            << u"邀请已失效"_qs << false;
        // An empty code alone marks the room as closed; the deadline here is still 9999 seconds
        // away.
        QTest::newRow("room closed") << q("{'room_id':'r1','code':'','deadline':1798009999}")
                                     << QString() << false << u"邀请已失效"_qs << false;
        QTest::newRow("full") << q("{'room_id':'r1','code':'1234','occupants':2,'capacity':2,"
                                   "'deadline':1798009999}")
                              << QString() << false << u"房间已满"_qs << false;
        // Both counts are absent. Comparing them as 0 against 0 would make the room look full, so
        // fullness must also require an occupant.
        QTest::newRow("no occupants is never full")
            << q("{'room_id':'r1','code':'1234','deadline':1798009999}") << QString() << false
            << u"接受邀请"_qs << true;
        // The code is empty and the deadline long past, yet the user's own room id matches, and
        // that is checked first.
        QTest::newRow("joined, even when closed") << q("{'room_id':'r1','code':'','deadline':1}")
                                                  << u"r1"_qs << false << u"进入房间"_qs << true;
        QTest::newRow("joined, sender") << open << u"r1"_qs << true << u"进入房间"_qs << true;
        QTest::newRow("in another room") << open << u"r2"_qs << false << u"接受邀请"_qs << true;
        // Three rules apply at once here: no code, 2 of 2 seats taken, and sent by the user. The
        // first of them decides.
        QTest::newRow("expired beats full and mine")
            << q("{'room_id':'r1','code':'','occupants':2,'capacity':2,'deadline':1798009999}")
            << QString() << true << u"邀请已失效"_qs << false;
        QTest::newRow("full beats mine") << q("{'room_id':'r1','code':'1','occupants':3,"
                                              "'capacity':3,'deadline':1798009999}")
                                         << QString() << true << u"房间已满"_qs << false;
    }
    void the_cards_button_follows_the_first_rule_that_holds() {
        QFETCH(QByteArray, fields);
        QFETCH(QString, room);
        QFETCH(bool, mine);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        // The time is passed in as an argument, so the rules can be tested without an app or a
        // clock.
        const Invitations::Button button = Invitations::button_for(json(fields), room, NOW, mine);
        QCOMPARE(button.text, text);
        QCOMPARE(button.enabled, enabled);
    }

    void a_card_shows_its_room_and_joins_it_in_one_press() {
        ManualClock clock(1'000'000, NOW);
        MessagingApp app(server, nullptr, &clock);
        // The rule summary is deliberately unreadable: the card must still appear with its code,
        // seats and button.
        const QJsonObject open = invitation(
            11, 3,
            q("{'room_id':'r1','code':'4321','occupants':1,'capacity':2,'deadline':1798000100,"
              "'rule_summary':'not json'}"));
        // Its deadline is also 100 seconds ahead, so only the empty code closes this room. The
        // sender is the user, yet the button reports the closed state, as in the table.
        const QJsonObject closed =
            invitation(12, 7, q("{'room_id':'r2','code':'','occupants':0,'deadline':1798000100}"));
        server.on("POST", "/api/chat", Answer::json(page_of({open, closed})));
        app.flows().contacts->enter_chat(3);
        QTRY_VERIFY(app.button(u"接受邀请"_qs));
        const QStringList texts = app.texts();
        QVERIFY(texts.contains(u"房号  4321"_qs));
        QVERIFY(texts.contains(u"1 / 2 人"_qs));
        QVERIFY(texts.contains(u"房间已关闭"_qs));
        // A count of two means that the open and the closed card both carry these labels.
        QCOMPARE(texts.count(u"好友房"_qs), 2);
        QCOMPARE(texts.count(u"房间邀请"_qs), 2);
        // The closed room shows no seat count.
        QVERIFY(!texts.contains(u"0 / 2 人"_qs));
        QVERIFY(!app.button(u"邀请已失效"_qs)->isEnabled());
        for (auto* card : app.main->shell().page_frame->findChildren<KitPanel*>()) {
            QVERIFY(card->width() >= Invitations::CARD_MIN);
            QVERIFY(card->width() <= Invitations::CARD_MAX);
        }
        // The join stub records the room id and the invitation id as one string, so r1 11 shows
        // that a single click passed on both, with no question in between.
        app.button(u"接受邀请"_qs)->click();
        QCOMPARE(app.join->joins, QStringList{u"r1 11"_qs});
    }

    void a_card_of_the_room_the_user_is_in_goes_back_to_it() {
        ManualClock clock(1'000'000, NOW);
        MessagingApp app(server, nullptr, &clock);
        // The user's room has to be in the state before the chat is entered, because the card's
        // button depends on it.
        QJsonObject state = app.snapshot;
        state[u"room"_qs] =
            json(q("{'id':'r1','code':'4321','phase':'WAITING','members':[{'id':7}],"
                   "'max_players':2}"));
        app.set_state(state);
        server.on("POST", "/api/chat",
                  Answer::json(page_of(
                      {invitation(11, 7,
                                  q("{'room_id':'r1','code':'4321','occupants':1,'capacity':2,"
                                    "'deadline':1798000100}"))})));
        app.flows().contacts->enter_chat(3);
        QTRY_VERIFY(app.button(u"进入房间"_qs));
        // The user is already a member, so the click only changes the view and no join may be
        // recorded.
        app.button(u"进入房间"_qs)->click();
        QCOMPARE(app.main->view(), u"room"_qs);
        QVERIFY(app.join->joins.isEmpty());
    }

    void a_full_room_offers_no_invitation() {
        MessagingApp app(server);
        QJsonObject state = app.snapshot;
        // Two members with max_players at 2 leave no seat for a guest.
        state[u"room"_qs] = json(q("{'id':'r1','members':[{'id':7},{'id':9}],'max_players':2}"));
        app.set_state(state);
        // Opens the chat page directly instead of through enter_chat, since this test sets no
        // answer for the chat request.
        app.main->set_peer(3);
        app.main->go(u"chat"_qs);
        app.flows().invitations->offer_game_invite();
        QCOMPARE(app.main->shell().status_text(), u"当前房间已满"_qs);
        // The refusal has to come before the question, so a dialog must either not exist or be
        // hidden.
        QVERIFY(!app.main->shell().dialog || !app.main->shell().dialog->isVisible());
    }

    void an_invitation_from_outside_a_room_creates_one_without_a_game_when_none_is_listed() {
        MessagingApp app(server);
        server.on("POST", "/api/chat", Answer::json(page_of({})));
        server.on("POST", "/api/create", Answer::json(q("{'id':'r9','code':'1111'}")));
        server.on("POST", "/api/invite", Answer::json("{}"));
        app.flows().contacts->enter_chat(3);
        // This button only opens the question; the requests checked below follow the confirmation.
        app.button(u"发起游戏邀请"_qs)->click();
        QVERIFY(app.main->shell().dialog && app.main->shell().dialog->isVisible());
        QVERIFY(app.confirm(u"发送邀请"_qs));
        QTRY_COMPARE(app.main->shell().status_text(), u"游戏邀请已发送"_qs);
        // With no game listed, the body holds the platform version alone. The exact comparison
        // also rules out an empty game_id or rules key.
        QCOMPARE(json(server.log_for("/api/create")[0].body), json(q("{'platform_version':14}")));
        const QJsonObject invite = json(server.log_for("/api/invite")[0].body);
        QCOMPARE(invite.value(u"peer"_qs).toInteger(), 3);
        QCOMPARE(invite.value(u"room_id"_qs).toString(), u"r9"_qs);
        // The nonce differs from run to run, so only its length can be checked.
        QCOMPARE(invite.value(u"nonce"_qs).toString().size(), 32);
        QVERIFY(!app.flows().invitations->state().inviting);
    }

    void a_failed_create_sends_no_invitation() {
        MessagingApp app(server);
        server.on("POST", "/api/chat", Answer::json(page_of({})));
        // The error text in this answer is what the user should see as the status. The flow must
        // stop before the invite request and release its inviting flag, as it does after a
        // success.
        server.on("POST", "/api/create", Answer::json(q("{'error':'创建失败'}"), 500));
        app.flows().contacts->enter_chat(3);
        // Calls the sending step directly, so no dialog has to be confirmed.
        test::wait_for(app.flows().invitations->send_game_invite(3));
        QCOMPARE(app.main->shell().status_text(), u"创建失败"_qs);
        QVERIFY(server.log_for("/api/invite").isEmpty());
        QVERIFY(!app.flows().invitations->state().inviting);
    }
};

QTEST_MAIN(InvitationsTest)
#include "invitations_test.moc"
