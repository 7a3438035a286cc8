/*
 * Runs the real app against a running service and checks what two signed-in users see of each
 * other: friend requests, chats, system announcements, paging, invitations and retried sends. A
 * test makes accounts through the service, starts an App with a token and waits for ready() before
 * it acts. It then presses and fills widgets as a user would, or calls the flows directly where
 * the timing matters. Results are read from the app's own state and widgets, and sometimes from
 * the service's database. Answers and events arrive asynchronously, so most checks poll with a
 * time limit.
 */
#include "core/simulated_android.h"
#include "main/main.h"
#include "main/messaging/chat_thread.h"
#include "main/messaging/contacts.h"
#include "network/network.h"
#include "service_test.h"
#include "support/service_player.h"
#include "support/wait.h"
#include "ui/confirm_dialog.h"
#include "ui/sound_player.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// A signed-in app on its own data folder, pointed at the running service.
struct App : test::ServicePlayer {
    // Records sounds from construction on, so tests compare with a count taken earlier and not
    // with zero.
    std::unique_ptr<QSignalSpy> played;
    // The base is built first, because the spy needs the shell that main owns.
    App(ServiceHarness& service, const QString& token)
        : ServicePlayer(service.deployment_dir(), token),
          played(std::make_unique<QSignalSpy>(main->shell().sounds, &SoundPlayer::played)) {}
    // The home view alone is not enough: without the connection the app would miss events the
    // tests wait for. The wait answers false after 15 seconds, so callers wrap it in QVERIFY.
    bool ready() {
        return QTest::qWaitFor([&] { return main->view() == u"home" && main->net()->connected; },
                               15000);
    }
    Contacts& contacts() { return *main->flows().contacts; }
    ChatThread& chat() { return *main->flows().chat; }
    qint64 id() const { return main->me().value(u"id"_qs).toInteger(); }
    // Counts the recorded signals whose first argument is the message sound; other sounds are
    // ignored.
    int message_sounds() const {
        return int(std::count_if(played->begin(), played->end(), [](const QList<QVariant>& sound) {
            return sound.value(0).toString() == u"msg_notify";
        }));
    }
    // The ids keep the order of the thread rows, so comparing two lists also checks the order and
    // finds duplicates.
    QList<qint64> row_ids() {
        QList<qint64> ids;
        for (const QJsonValue& row : chat().state().thread_rows)
            ids << row.toObject().value(u"id"_qs).toInteger();
        return ids;
    }
    // Opens a chat and waits until its first page is shown.
    bool open(qint64 peer) {
        // Taken before the chat is entered, so that the version left by an earlier chat cannot end
        // the wait.
        const int before = chat().chat_version;
        contacts().enter_chat(peer);
        // A higher version is not enough by itself: the rows must have come, or the thread must be
        // known to be empty.
        return QTest::qWaitFor([&] { return chat().chat_version > before && !loading(); }, 10000);
    }
    // Until the read marks of the last load have come back in a snapshot.
    bool settled() {
        // A contact that is missing also reads as 0 unread, so this is meant for a chat with an
        // existing friend.
        return QTest::qWaitFor(
            [&] {
                return !main->syncing() &&
                       main->contact(main->peer()).value(u"unread"_qs).toInteger() == 0;
            },
            10000);
    }
    // No rows can mean two things. With chat_history_end set the thread is really empty; without
    // it the first page has not come yet.
    bool loading() {
        return chat().state().thread_rows.isEmpty() && !chat().state().chat_history_end;
    }
};

// Both ends are included. A last id below the first gives an empty list, as for a count of 0.
QList<qint64> range(qint64 first, qint64 last) {
    QList<qint64> ids;
    for (qint64 id = first; id <= last; ++id)
        ids << id;
    return ids;
}

} // namespace

// The tests reuse the same usernames and count over the whole messages table, so each one depends
// on starting with a database that holds nothing from another test.
class MessagingServiceTest : public ServiceTest {
    Q_OBJECT

    // Sends `count` messages from `from` to `to`; answers their ids, oldest first.
    QList<qint64> seed(const QString& from, qint64 to, int count) {
        for (int i = 0; i < count; ++i) {
            // Every message needs its own nonce. The service stores a repeated nonce once, which
            // would leave fewer messages than were counted.
            const ServiceReply sent = service->post(
                u"send"_qs,
                {{u"peer"_qs, to}, {u"body"_qs, u"第%1条"_qs.arg(i)}, {u"nonce"_qs, Main::nonce()}},
                from);
            // An empty list tells the caller that a send was refused; a caller that needs the
            // messages compares the size.
            if (!sent.ok())
                return {};
        }
        // The ids are worked out, not read from the answers: with 45 sent and a newest id of 45
        // the range is 1 to 45. This holds only while nobody else writes messages and the ids have
        // no gaps.
        const QVariant newest = service->sql_value(u"SELECT MAX(id) FROM messages"_qs);
        return range(newest.toLongLong() - count + 1, newest.toLongLong());
    }
    // The same straight into the database: no event tells the app.
    QList<qint64> seed_quietly(qint64 from, qint64 to, int count) {
        // The pair is stored with the smaller user id as low, whoever sends: from 7 to 3 gives low
        // 3 and high 7. Both directions therefore belong to one thread.
        for (int i = 0; i < count; ++i)
            if (!service->sql(u"INSERT INTO messages(low, high, sender, recipient, body, stamp, "
                              "nonce) VALUES(?, ?, ?, ?, ?, ?, ?)"_qs,
                              {qMin(from, to), qMax(from, to), from, to, u"新%1"_qs.arg(i),
                               QDateTime::currentSecsSinceEpoch(), Main::nonce()}))
                return {};
        // After 10 earlier messages, 45 new ones end at id 55, and the range is 11 to 55.
        const QVariant newest = service->sql_value(u"SELECT MAX(id) FROM messages"_qs);
        return range(newest.toLongLong() - count + 1, newest.toLongLong());
    }

private slots:
    // One long story, because each step needs the state the last one left: search, request,
    // acceptance, a message each way, then removal. Both apps stay open throughout, so each side's
    // changes must reach the other without a restart.
    void two_users_become_friends_chat_and_part() {
        const QString token_a = service->make_user(u"amin"_qs, u"阿明"_qs);
        const QString token_b = service->make_user(u"xiaohong"_qs, u"小红"_qs);
        App a(*service, token_a);
        App b(*service, token_b);
        QVERIFY(a.ready());
        QVERIFY(b.ready());
        const QString b_short = b.main->me().value(u"short_id"_qs).toString();
        QCOMPARE(b_short.size(), 6);

        // By nickname, then by the six-digit ID.
        a.main->go(u"messages"_qs);
        QVERIFY(a.press(u"添加好友"_qs));
        QCOMPARE(a.main->view(), u"find"_qs);
        for (const QString& query : {u"小红"_qs, b_short}) {
            // Both queries find the same single player. Without clearing, the second wait would
            // pass at once on the first answer.
            a.contacts().state().search_results = {};
            QVERIFY(a.fill(u"昵称或六位数字 ID"_qs, query));
            QVERIFY(a.press(u"搜索"_qs));
            QTRY_COMPARE_WITH_TIMEOUT(a.contacts().state().search_results.size(), 1, 10000);
            QCOMPARE(a.contacts().state().search_results[0].toObject().value(u"id"_qs).toInteger(),
                     b.id());
        }
        QTRY_VERIFY(a.field(u"申请附言（可选）"_qs));
        QVERIFY(a.fill(u"申请附言（可选）"_qs, u"我是阿明"_qs));
        QVERIFY(a.press(u"发送好友申请"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(a.main->shell().status_text(), u"好友申请已发送"_qs, 10000);
        QVERIFY(a.texts().contains(u"申请待处理"_qs));

        b.main->go(u"messages"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(b.texts().contains(u"我是阿明"_qs), 10000);
        QVERIFY(b.press(u"同意"_qs));
        // Both sides are awaited separately: B learns of the friendship from its own action, A
        // only through the service.
        QTRY_VERIFY_WITH_TIMEOUT(b.main->contact(a.id()).value(u"accepted"_qs).toBool(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(a.main->contact(b.id()).value(u"accepted"_qs).toBool(), 10000);

        // A writes; only B hears it and counts it.
        const int a_sounds = a.message_sounds();
        const int b_heard = b.message_sounds();
        QVERIFY(a.open(b.id()));
        QVERIFY(a.fill(u"发消息…"_qs, u"晚上一起玩？"_qs));
        QVERIFY(a.press(u"发送"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(a.row_ids().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(b.main->contact(a.id()).value(u"unread"_qs).toInteger(), 1,
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(b.message_sounds(), b_heard + 1, 10000);
        // Checked only after B has counted and heard the message, when a wrong count on A's side
        // has had time to show.
        QCOMPARE(a.main->contact(b.id()).value(u"unread"_qs).toInteger(), 0);
        QCOMPARE(a.message_sounds(), a_sounds);
        // B's list shows it; opening the chat marks it read.
        QTRY_VERIFY(b.button(u"阿明，晚上一起玩？"_qs));
        // The button's text is the friend's nickname and the newest message, joined by a
        // full-width comma.
        QVERIFY(b.press(u"阿明，晚上一起玩？"_qs));
        QCOMPARE(b.main->view(), u"chat"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(b.main->contact(a.id()).value(u"unread"_qs).toInteger(), 0,
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(b.row_ids().size(), 1, 10000);

        // B answers; now A counts and hears it, B does not.
        const int b_sounds = b.message_sounds();
        // A leaves the chat first. In an open chat the answer would be marked as read, and the
        // unread count could not be relied on to reach 1.
        a.main->go(u"messages"_qs);
        QVERIFY(b.fill(u"发消息…"_qs, u"好呀"_qs));
        QVERIFY(b.press(u"发送"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(a.main->contact(b.id()).value(u"unread"_qs).toInteger(), 1,
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(a.message_sounds(), a_sounds + 1, 10000);
        // That a sound does not come can only be shown by waiting; a check made at once would pass
        // too early.
        test::expect_nothing_more_for(300);
        QCOMPARE(b.message_sounds(), b_sounds);
        QCOMPARE(b.row_ids().size(), 2);

        // B removes A; A's send is refused with the service's reason.
        QVERIFY(b.press(u"聊天设置"_qs));
        QCOMPARE(b.main->view(), u"chat_settings"_qs);
        QVERIFY(b.press(u"删除好友"_qs));
        QVERIFY(b.confirm(u"删除"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(b.main->view(), u"messages"_qs, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(a.main->contact(b.id()).isEmpty(), 10000);
        // The friend is gone from A's contacts, so the peer and the draft are set directly to
        // reach the service's refusal.
        a.main->set_peer(b.id());
        a.chat().state().chat_draft = u"还在吗"_qs;
        test::wait_for(a.chat().send_chat());
        QCOMPARE(a.main->shell().status_text(), u"只能给好友发送消息"_qs);
        // The refused attempt is still held, so the text and its nonce are not lost.
        QVERIFY(a.chat().state().outgoing);
    }

    void an_announcement_reaches_every_system_channel() {
        const QString token_p = service->make_user(u"editor"_qs, u"编辑"_qs);
        const QString token_r = service->make_user(u"reader"_qs, u"读者"_qs);
        // Granted before the apps start, so that the publisher's first state already carries
        // can_publish.
        QCOMPARE(service->command({u"grant-publisher"_qs, service->dir(), u"editor"_qs}).exit_code,
                 0);
        App publisher(*service, token_p);
        App reader(*service, token_r);
        QVERIFY(publisher.ready());
        QVERIFY(reader.ready());
        QVERIFY(publisher.main->state()[u"system"_qs].toObject()[u"can_publish"_qs].toBool());
        // Peer 0 is the system channel. It has no announcements yet, so open() returns only once
        // chat_history_end is set.
        QVERIFY(publisher.open(0));
        auto* field = publisher.main->shell().findChild<QPlainTextEdit*>();
        // Visibility is asked relative to the shell, so the answer does not depend on whether the
        // window itself is shown.
        QVERIFY(field && field->isVisibleTo(&publisher.main->shell()));
        field->setPlainText(u"周末维护"_qs);
        QVERIFY(publisher.press(u"发布"_qs));
        QVERIFY(publisher.confirm(u"发布"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(publisher.row_ids().size(), 1, 10000);
        // The reader has not opened the channel yet, so the announcement counts as unread there.
        QTRY_COMPARE_WITH_TIMEOUT(
            reader.main->state()[u"system"_qs].toObject()[u"unread"_qs].toInteger(), 1, 10000);
        QVERIFY(reader.open(0));
        QTRY_VERIFY_WITH_TIMEOUT(reader.texts().contains(u"周末维护"_qs), 10000);
        // A reader may have no input field at all or a hidden one; both mean that nothing can be
        // published from here.
        QVERIFY(
            !reader.main->shell().findChild<QPlainTextEdit*>() ||
            !reader.main->shell().findChild<QPlainTextEdit*>()->isVisibleTo(&reader.main->shell()));
        QTRY_COMPARE_WITH_TIMEOUT(
            reader.main->state()[u"system"_qs].toObject()[u"unread"_qs].toInteger(), 0, 10000);
    }

    // The expected numbers follow from pages of 40 rows. Of 45 messages the first page shows 40
    // and one press adds the last 5, which ends the history. Of 85, two presses give 40 + 40 + 5.
    void a_thread_pages_back_and_bridges_a_gap_without_holes_data() {
        QTest::addColumn<int>("seeded");   // messages before the chat opens
        QTest::addColumn<int>("older");    // presses of "查看更早消息"
        QTest::addColumn<int>("arriving"); // messages that arrive while it is open
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("ended");
        QTest::newRow("newest page") << 45 << 0 << 0 << 40 << false;
        QTest::newRow("one older page to the start") << 45 << 1 << 0 << 45 << true;
        QTest::newRow("older pages up to the start") << 85 << 2 << 0 << 85 << true;
        QTest::newRow("39 messages end at once") << 39 << 0 << 0 << 39 << true;
        // Here 45 new messages are more than one page, so the newest page alone does not reach the
        // 10 rows already held. The end was known before the gap and must stay known.
        QTest::newRow("a gap of 45 bridged") << 10 << 0 << 45 << 55 << true;
        // The gap of 85 takes three pages to cross. The thread has not ended, because the first
        // page was exactly full and a full page does not tell whether older messages exist.
        QTest::newRow("a gap of 85 bridged") << 40 << 0 << 85 << 125 << false;
    }
    void a_thread_pages_back_and_bridges_a_gap_without_holes() {
        QFETCH(int, seeded);
        QFETCH(int, older);
        QFETCH(int, arriving);
        QFETCH(int, shown);
        QFETCH(bool, ended);
        const QString token_a = service->make_user(u"amin"_qs, u"阿明"_qs);
        const QString token_b = service->make_user(u"xiaohong"_qs, u"小红"_qs);
        QVERIFY(service->befriend(token_a, token_b));
        const qint64 a_id = service->user_id(token_a);
        QList<qint64> ids = seed(token_b, a_id, seeded);
        // Stops here if a send was refused; the later comparisons would otherwise fail for a
        // misleading reason.
        QCOMPARE(ids.size(), seeded);
        App a(*service, token_a);
        QVERIFY(a.ready());
        QVERIFY(a.open(service->user_id(token_b)));
        // The first page is the newest 40: mid(5) for 45 messages, mid(0) for 39.
        QTRY_COMPARE_WITH_TIMEOUT(a.row_ids(), ids.mid(std::max(0, seeded - 40)), 10000);
        // The reload that brings the read marks would overtake a press.
        QVERIFY(a.settled());
        test::expect_nothing_more_for(200);
        // The reader scrolls up to the top of the thread, where the button is.
        const auto to_top = [&a] {
            // The layout comes before the scrolling, and the events after it, so that the rows now
            // in view get built before a button is looked for.
            a.main->shell().lay_out_page();
            a.main->shell().scroller->verticalScrollBar()->setValue(0);
            QCoreApplication::processEvents();
        };
        for (int i = 0; i < older; ++i) {
            // The next press waits until the rows have grown; otherwise two presses could fall
            // into one load.
            const int before = a.row_ids().size();
            to_top();
            QTRY_VERIFY(a.button(u"查看更早消息"_qs));
            QVERIFY(a.press(u"查看更早消息"_qs));
            QTRY_VERIFY_WITH_TIMEOUT(a.row_ids().size() > before, 10000);
        }
        if (arriving > 0) {
            // Written without an event, so the load below is what has to discover the gap.
            ids += seed_quietly(service->user_id(token_b), a_id, arriving);
            test::wait_for(a.chat().load_chat(false));
        }
        QTRY_COMPARE_WITH_TIMEOUT(a.row_ids().size(), shown, 10000);
        // Comparing ids and not just the number shows a hole, a duplicate or a wrong order. With
        // 45 messages and 40 shown the expected part starts at index 5.
        QCOMPARE(a.row_ids(), ids.mid(ids.size() - shown));
        QCOMPARE(a.chat().state().chat_history_end, ended);
        to_top();
        // The rows at the top are built as they come into view.
        if (ended) {
            // A missing button proves something only after the layout has settled; a button that
            // should be there can simply be polled for.
            test::let_the_layout_settle();
            QVERIFY(!a.button(u"查看更早消息"_qs));
        } else {
            QTRY_VERIFY(a.button(u"查看更早消息"_qs));
        }
    }

    void an_invitation_row_is_replaced_by_its_current_version() {
        const QString token_a = service->make_user(u"amin"_qs, u"阿明"_qs);
        const QString token_b = service->make_user(u"xiaohong"_qs, u"小红"_qs);
        QVERIFY(service->befriend(token_a, token_b));
        const qint64 b_id = service->user_id(token_b);
        // Three plain messages stand before the invitation, so the later comparison covers more
        // than the card's own row.
        seed(token_a, b_id, 3);
        const ServiceReply room =
            service->post(u"create"_qs, {{u"platform_version"_qs, 14}}, token_a);
        QVERIFY2(room.ok(), room.body.constData());
        const QString room_id = room.json.value(u"id"_qs).toVariant().toString();
        const ServiceReply invited = service->post(
            u"invite"_qs,
            {{u"peer"_qs, b_id}, {u"room_id"_qs, room_id}, {u"nonce"_qs, Main::nonce()}}, token_a);
        QVERIFY2(invited.ok(), invited.body.constData());
        App b(*service, token_b);
        QVERIFY(b.ready());
        QVERIFY(b.open(service->user_id(token_a)));
        QTRY_VERIFY_WITH_TIMEOUT(b.button(u"接受邀请"_qs), 10000);
        QVERIFY(b.texts().contains(u"1 / 2 人"_qs));
        // Kept to show below that the card changes in place: the same ids in the same order, with
        // no row added or lost.
        const QList<qint64> before = b.row_ids();

        // The host leaves: the room closes and the card says so after the reload.
        QVERIFY(service->post(u"leave"_qs, {{u"room_id"_qs, room_id}}, token_a).ok());
        // The reload is asked for explicitly and does not depend on an event about the closed
        // room.
        test::wait_for(b.chat().load_chat(false));
        QTRY_VERIFY_WITH_TIMEOUT(b.texts().contains(u"房间已关闭"_qs), 10000);
        QCOMPARE(b.row_ids(), before);
        QVERIFY(b.button(u"邀请已失效"_qs));
        QVERIFY(!b.button(u"邀请已失效"_qs)->isEnabled());
        QVERIFY(!b.button(u"接受邀请"_qs));
    }

    void a_page_answered_after_another_chat_opened_changes_nothing() {
        const QString token_a = service->make_user(u"amin"_qs, u"阿明"_qs);
        const QString token_b = service->make_user(u"xiaohong"_qs, u"小红"_qs);
        QVERIFY(service->befriend(token_a, token_b));
        seed(token_b, service->user_id(token_a), 5);
        App a(*service, token_a);
        QVERIFY(a.ready());
        // The friend's page is asked for, then the system channel is opened at once.
        a.contacts().enter_chat(service->user_id(token_b));
        // No event loop runs between the two calls, so the friend's page cannot have been handled
        // before the peer changes.
        a.contacts().enter_chat(0);
        // The system channel is empty, so its answer shows only in the end flag.
        QTRY_VERIFY_WITH_TIMEOUT(a.chat().state().chat_history_end, 10000);
        // Gives the friend's late page time to arrive. If it were accepted, its five rows would
        // appear in the channel.
        test::expect_nothing_more_for(300);
        QVERIFY(a.row_ids().isEmpty());
        QCOMPARE(a.main->peer(), 0);
    }

    void a_send_retried_after_a_lost_answer_stores_one_message() {
        const QString token_a = service->make_user(u"amin"_qs, u"阿明"_qs);
        const QString token_b = service->make_user(u"xiaohong"_qs, u"小红"_qs);
        QVERIFY(service->befriend(token_a, token_b));
        App a(*service, token_a);
        QVERIFY(a.ready());
        QVERIFY(a.open(service->user_id(token_b)));
        // The draft must have the same text as the attempt below, since a changed text is sent as
        // a new message.
        a.chat().state().chat_draft = u"只发一次"_qs;
        // The service stores the first attempt; its answer never reaches the app,
        // which keeps the attempt for a retry.
        const Protocol::Send attempt{service->user_id(token_b), u"只发一次"_qs, Main::nonce()};
        // Posted past the app with the app's own token, so the service knows this nonce while the
        // app has seen no answer.
        QVERIFY(service->post(u"send"_qs, attempt.to_json(), token_a).ok());
        a.chat().state().outgoing = attempt;
        // The app sends the held attempt again with its old nonce. The service must treat it as a
        // success, hence no status text and one stored row.
        test::wait_for(a.chat().send_chat());
        QCOMPARE(a.main->shell().status_text(), QString());
        QCOMPARE(
            service->sql_value(u"SELECT COUNT(*) FROM messages WHERE body = ?"_qs, {u"只发一次"_qs})
                .toInt(),
            1);
        QTRY_COMPARE_WITH_TIMEOUT(a.row_ids().size(), 1, 10000);
        // A changed text is a new message with a new nonce.
        a.chat().state().chat_draft = u"只发一次!"_qs;
        test::wait_for(a.chat().send_chat());
        // Two different nonces in the table: one shared by the first attempt and its retry, one
        // for the changed text.
        QCOMPARE(service->sql_value(u"SELECT COUNT(DISTINCT nonce) FROM messages"_qs).toInt(), 2);
    }
};

// The test class is declared in this source file, so the moc output has to be included here;
// without it the class's meta-object would be missing at link time.
QTEST_MAIN(MessagingServiceTest)
#include "messaging_test.moc"
