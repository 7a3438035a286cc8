/*
 * Drives the contacts pages of the messaging client through its real widgets against a local HTTP
 * server that plays the backend. A test builds its own app on the shared server, gives it a state
 * and canned answers, goes to a page, then presses controls or calls the search flow and compares
 * what the page shows with the requests the server logged. Replies come back through the event
 * loop, so checks that depend on one poll with the QTRY macros, while checks that nothing changes
 * wait for a fixed time. The two helpers at the top reduce the page to lists of strings, so order
 * and content are compared together.
 */
#include "messaging_fixture.h"

#include "core/desktop_os.h"
#include "support/wait.h"

#include "ui/color_rect.h"
#include "ui/kit_label.h"

#include <QAccessible>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <algorithm>
#include <functional>

using test::json;
using test::MessagingApp;
using test::q;

namespace {

// Month and day count from 1, and the result is in seconds, not the milliseconds that QDateTime
// can also give.
qint64 utc(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc())
        .toSecsSinceEpoch();
}

// The accessible names of the conversation rows, top to bottom.
// The conversation rows as they stand on the page, top to bottom.
QStringList rows_of(MessagingApp& app) {
    // A row draws its own content, so its button text is empty, and its accessible name holds a
    // full-width comma, as in "小红，离线". Both conditions are needed to leave out ordinary buttons
    // such as 同意. isVisibleTo asks whether a button would show if the page did, so the window
    // itself need not be on screen.
    QList<QPushButton*> found;
    for (auto* b : app.main->shell().page->findChildren<QPushButton*>())
        if (b->text().isEmpty() && b->accessibleName().contains(u'，') &&
            b->isVisibleTo(app.main->shell().page))
            found << b;
    // findChildren follows the object tree, which need not match the layout once rows are reused.
    // Positions are mapped to the page because y() is relative to a button's own parent.
    std::sort(found.begin(), found.end(), [&](QPushButton* a, QPushButton* b) {
        return a->mapTo(app.main->shell().page, QPoint()).y() <
               b->mapTo(app.main->shell().page, QPoint()).y();
    });
    QStringList rows;
    for (QPushButton* b : found)
        rows << b->accessibleName();
    return rows;
}

// Finds the labels by object name and returns them in object tree order, without sorting by
// position as rows_of does. A contact with nothing unread adds no entry.
QStringList badges_of(MessagingApp& app) {
    QStringList out;
    for (auto* label : app.main->shell().page->findChildren<QLabel*>(u"unread_badge"_qs))
        out << label->text();
    return out;
}

} // namespace

// The one server lives as long as the class, so its port and its log are shared between tests.
// Clearing routes and log before each test is what lets the tests read log_for(...).value(0) as
// their own first request.
class ContactsTest : public QObject {
    Q_OBJECT
    TestServer server;

private slots:
    void initTestCase() { QVERIFY(server.listen()); }
    void init() {
        server.clear_routes();
        server.clear_log();
    }

    // Qt Test pairs this table with the test of the same name without _data. The column names must
    // match the QFETCH variables, and offset is in seconds east of UTC.
    void a_message_time_reads_as_a_clock_today_and_as_a_date_otherwise_data() {
        QTest::addColumn<qint64>("stamp");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("shown");
        const qint64 noon = utc(2026, 12, 30, 12, 0);
        // Zero and negative stamps both mean there is no time to show, and give an empty string
        // instead of a date in 1970 or before.
        QTest::newRow("no stamp") << qint64(0) << noon << 0 << QString();
        QTest::newRow("a negative stamp") << qint64(-5) << noon << 0 << QString();
        QTest::newRow("five past nine today")
            << utc(2026, 12, 30, 9, 5) << noon << 0 << u"09:05"_qs;
        // The date form drops the year and does not pad, 3/7, whereas the clock form above pads
        // both parts, 09:05.
        QTest::newRow("7 March of another year")
            << utc(2019, 3, 7, 10, 0) << noon << 0 << u"3/7"_qs;
        // Only 12 hours and 1 minute before now, yet shown as a date: the calendar day decides,
        // not the age.
        QTest::newRow("yesterday") << utc(2026, 12, 29, 23, 59) << noon << 0 << u"12/29"_qs;
        // 22:30 UTC is 06:30 of the next day eight hours east, as is "now".
        QTest::newRow("today only east of UTC")
            << utc(2026, 12, 30, 22, 30) << utc(2026, 12, 30, 23, 0) << 8 * 3600 << u"06:30"_qs;
        // Five hours west, 02:00 UTC is 21:00 on the 29th while now is 07:00 on the 30th, so a
        // stamp that shares its UTC day with now still reads as a date.
        QTest::newRow("the day before west of UTC")
            << utc(2026, 12, 30, 2, 0) << utc(2026, 12, 30, 12, 0) << -5 * 3600 << u"12/29"_qs;
    }
    void a_message_time_reads_as_a_clock_today_and_as_a_date_otherwise() {
        QFETCH(qint64, stamp);
        QFETCH(qint64, now);
        QFETCH(int, offset);
        QFETCH(QString, shown);
        QCOMPARE(Contacts::message_time(stamp, now, offset), shown);
    }

    void the_list_shows_the_system_channel_first_then_friends_by_latest() {
        MessagingApp app(server);
        // The contacts are deliberately not in display order: 阿明 has latest 5, 小红 has none and 老王
        // has 9. User 7 is the signed-in one, so the contact with sender 7 that is not accepted is
        // a request this user sent.
        app.set_state(json(
            q("{'me':{'id':7,'nickname':'小安'},'room':{},"
              "'system':{'unread':100,'preview':'','stamp':0},"
              "'contacts':["
              "{'id':3,'nickname':'阿明','accepted':true,'sender':7,'presence':'在线','unread':99,"
              "'latest':5,'preview':'第一行\\n第二行'},"
              "{'id':4,'nickname':'小红','accepted':true,'sender':4,'presence':'离线','unread':0},"
              "{'id':5,'nickname':'老王','accepted':true,'sender':7,'presence':'游戏中','unread':1,"
              "'latest':9,'preview':'来一局'},"
              "{'id':6,'nickname':'申请人','accepted':false,'sender':6,'note':'我们一起玩过'},"
              "{'id':8,'nickname':'无附言','accepted':false,'sender':8,'note':''},"
              "{'id':9,'nickname':'我申请的','accepted':false,'sender':7}]}")));
        app.main->go(u"messages"_qs);
        // Latest 9 comes before 5, and a friend without latest goes last. The second part of a
        // name is the preview with its line break turned into a space, the presence when there is
        // no preview, or the welcome text for a system channel with an empty one.
        QCOMPARE(rows_of(app),
                 (QStringList{u"系统，"_qs + Contacts::SYSTEM_WELCOME, u"老王，来一局"_qs,
                              u"阿明，第一行 第二行"_qs, u"小红，离线"_qs}));
        // The cap starts above 99: 100 reads 99+, 99 stays 99, and the friend with 0 unread has no
        // badge.
        QCOMPARE(badges_of(app), (QStringList{u"99+"_qs, u"1"_qs, u"99"_qs}));
        const QStringList texts = app.texts();
        QVERIFY(texts.contains(u"新的朋友"_qs));
        QVERIFY(texts.contains(u"我们一起玩过"_qs));
        QVERIFY(texts.contains(u"申请人"_qs));
        QVERIFY(texts.contains(u"无附言"_qs));
        // The request the user sent is shown nowhere, and an empty note adds no line.
        QVERIFY(!texts.join(u'|').contains(u"我申请的"_qs));
        int wrapped = 0;
        for (auto* label : app.main->shell().page->findChildren<KitLabel*>())
            wrapped += label->mode() == KitLabel::Mode::Wrap;
        QCOMPARE(wrapped, 2); // the card's title and the one note
        QVERIFY(app.button(u"同意"_qs));
        QVERIFY(app.button(u"拒绝"_qs));
        QVERIFY(app.button(u"添加好友"_qs));
    }

    void without_friends_the_list_is_the_system_row_alone() {
        MessagingApp app(server);
        app.set_state(json(q("{'me':{'id':7,'nickname':'小安'},'room':{},'contacts':[]}")));
        app.main->go(u"messages"_qs);
        // This state has no system object at all, and the row still appears with the welcome text.
        QCOMPARE(rows_of(app), QStringList{u"系统，"_qs + Contacts::SYSTEM_WELCOME});
        QVERIFY(!app.texts().contains(u"新的朋友"_qs));
        // The divider under the header is the only one.
        QCOMPARE(app.main->shell().page->findChildren<ColorRect*>().size(), 1);
    }

    void accepting_a_request_posts_it_and_syncs() {
        MessagingApp app(server);
        app.set_state(json(q("{'me':{'id':7,'nickname':'小安'},'room':{},'contacts':["
                             "{'id':6,'nickname':'申请人','accepted':false,'sender':6}]}")));
        server.on("POST", "/api/accept", Answer::json("{}"));
        app.main->go(u"messages"_qs);
        // Replaced before the click, so that the sync after the accept finds the friend accepted.
        // The page itself still shows the pending request at this point.
        app.snapshot = json(q("{'me':{'id':7,'nickname':'小安'},'room':{},'contacts':["
                              "{'id':6,'nickname':'申请人','accepted':true,'sender':6}]}"));
        app.button(u"同意"_qs)->click();
        // Two rows are the system channel and the new friend. The reply and the sync arrive later,
        // so this polls, and the checks below can then read the log and the page directly.
        QTRY_COMPARE(rows_of(app).size(), 2);
        QCOMPARE(test::json(server.log_for("/api/accept").value(0).body), json(q("{'peer':6}")));
        QVERIFY(!app.texts().contains(u"新的朋友"_qs));
    }

    void a_conversation_row_opens_its_chat_with_its_draft() {
        MessagingApp app(server);
        server.on("POST", "/api/chat", Answer::json(q("{'messages':[]}")));
        // Drafts are kept per group and per contact, with the contact's id as a string key. This
        // one is stored before the chat opens, so the input field has to pick it up on opening.
        app.chat().drafts.set(app.chat().draft_group(), u"3"_qs, u"明天见"_qs);
        app.main->go(u"messages"_qs);
        QVERIFY(app.press(app.screen().page().button_starting(u"阿明，"_qs)));
        QCOMPARE(app.main->view(), u"chat"_qs);
        QCOMPARE(app.main->peer(), 3);
        QCOMPARE(app.main->shell().heading->text(), u"阿明"_qs);
        QCOMPARE(app.field(u"发消息…"_qs)->text(), u"明天见"_qs);
        // The empty message list from the server is what brings up this line, so seeing it also
        // means that the chat request has been logged.
        QTRY_VERIFY(app.texts().contains(u"还没有聊天记录"_qs));
        QCOMPARE(json(server.log_for("/api/chat").value(0).body), json(q("{'peer':3,'before':0}")));
    }

    void a_long_conversation_list_builds_what_is_on_screen_and_keeps_its_place() {
        // On a desktop, where the keyboard reaches every row.
        DesktopOs desktop;
        // The app gets a pointer to the desktop object, which is declared first and therefore
        // destroyed after the app.
        MessagingApp app(server, &desktop);
        server.on("POST", "/api/chat", Answer::json(q("{'messages':[]}")));
        QJsonObject state = app.snapshot;
        QJsonArray contacts;
        // Ids run from 100 to 699, and latest falls from 1000 to 401, so sorting by latest leaves
        // the contacts in the order of their numbers, 0 at the top and 599 at the end.
        for (int i = 0; i < 600; ++i)
            contacts << QJsonObject{
                {u"id"_qs, 100 + i},      {u"nickname"_qs, u"好友%1"_qs.arg(i)},
                {u"accepted"_qs, true},   {u"sender"_qs, 7},
                {u"latest"_qs, 1000 - i}, {u"preview"_qs, u"第 %1 条"_qs.arg(i)}};
        state[u"contacts"_qs] = contacts;
        app.set_state(state);
        app.main->go(u"messages"_qs);
        QTRY_VERIFY(app.button(u"好友0，第 0 条"_qs));
        // A screen of rows and a margin around it, not 600.
        QVERIFY2(rows_of(app).size() < 40, qPrintable(QString::number(rows_of(app).size())));
        QVERIFY(!app.button(u"好友599，第 599 条"_qs));
        // The rows and the dividers between them stand apart as the page's children do.
        QWidget* first = app.button(u"好友0，第 0 条"_qs);
        QWidget* second = app.button(u"好友1，第 1 条"_qs);
        const int gap = app.main->shell().page->layout()->spacing();
        // Measured from the bottom edge of the first row to the top of the second: spacing, a
        // divider one pixel high, spacing again. With a spacing of 8 that makes 17.
        QCOMPARE(second->mapTo(app.main->shell().page, QPoint()).y() -
                     first->mapTo(app.main->shell().page, QPoint(0, first->height())).y(),
                 2 * gap + 1);

        // A screen reader hears the rows on screen.
        QStringList heard;
        // A std::function, because the lambda has to call itself by name. An invisible element
        // adds no name, but its children are still visited.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* face) {
            if (!face)
                return;
            if (!face->state().invisible)
                heard << face->text(QAccessible::Name);
            for (int i = 0; i < face->childCount(); ++i)
                walk(face->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(&app.main->shell()));
        QVERIFY(heard.contains(u"好友0，第 0 条"_qs));
        QVERIFY(heard.contains(u"好友3，第 3 条"_qs));

        // Scrolled to the end, the last rows are there, and a render (a sync
        // that changed nothing) leaves the place and the controls as they are.
        QScrollBar* bar = app.main->shell().scroller->verticalScrollBar();
        // The scroll range has to stand for all 600 rows, more than 24000 pixels, although fewer
        // than 40 are built. It may take a layout pass to get there, hence the polling.
        QTRY_VERIFY(bar->maximum() > 600 * 40);
        // Building rows at the new position may move the maximum, so the jump is repeated with
        // events handled in between.
        for (int step = 0; step < 3; ++step) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(app.button(u"好友599，第 599 条"_qs));
        // A QPointer becomes null when its button is destroyed. If the render replaced this row,
        // the comparison below would fail instead of reading a dangling pointer.
        QPointer<QPushButton> last = app.button(u"好友599，第 599 条"_qs);
        const int place = bar->value();
        app.main->render();
        // Widgets released with deleteLater stay findable until this event is delivered. Sending
        // it now makes the checks below see what really survived the render.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(bar->value(), place);
        QCOMPARE(app.button(u"好友599，第 599 条"_qs), last.data());
        // Rows far from the visible part are taken down again, so scrolling does not pile up
        // controls.
        QVERIFY(!app.button(u"好友0，第 0 条"_qs));

        // Up from the last row walks the list, scrolling the rows in.
        last->setFocus(Qt::TabFocusReason);
        for (int i = 598; i >= 560; --i) {
            // The key goes to whatever has the focus, so each step starts from the row the
            // previous one reached. 39 steps lead from row 599 to row 560, and both %1 marks in
            // the expected name take the same number.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            QCOMPARE(QApplication::focusWidget()->accessibleName(), u"好友%1，第 %1 条"_qs.arg(i));
            const QRect seen = app.main->shell().scroller->viewport()->rect();
            const QPoint at = QApplication::focusWidget()->mapTo(
                app.main->shell().scroller->viewport(), QPoint());
            // Checks the top left corner of the focused row, which must lie inside the visible
            // part of the list.
            QVERIFY(seen.contains(at));
        }
        // A row opens its own chat.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(app.main->view(), u"chat"_qs);
        // Ids start at 100, so row 560 belongs to contact 660.
        QCOMPARE(app.main->peer(), 100 + 560);
    }

    void a_render_keeps_unchanged_rows_and_rebuilds_a_changed_one() {
        MessagingApp app(server);
        server.on("POST", "/api/chat", Answer::json(q("{'messages':[]}")));
        const QJsonObject before = json(
            q("{'me':{'id':7,'nickname':'小安'},'room':{},'system':{'preview':'公告'},"
              "'contacts':["
              "{'id':3,'nickname':'阿明','accepted':true,'sender':7,'latest':9,'preview':'来一局'},"
              "{'id':4,'nickname':'小红','accepted':true,'sender':4,'latest':5,'preview':'好'},"
              "{'id':5,'nickname':'老王','accepted':true,'sender':7,'latest':1,'preview':'嗯'}]}"));
        app.set_state(before);
        app.main->go(u"messages"_qs);
        // Looks a row up by the name before the comma, so 小红 is found both before and after her
        // preview changes.
        const auto row = [&app](const QString& name) {
            return app.screen().page().button_starting(name + u"，"_qs);
        };
        // These pointers record the identity of the controls before the render. They turn null if
        // a button is destroyed, which is how a kept row is told from a rebuilt one.
        QPointer<QPushButton> system = row(u"系统"_qs);
        QPointer<QPushButton> ming = row(u"阿明"_qs);
        QPointer<QPushButton> hong = row(u"小红"_qs);
        QPointer<QPushButton> wang = row(u"老王"_qs);
        QVERIFY(system && ming && hong && wang);

        // Qt's JSON types behave as values: toArray and toObject give copies, so the changed
        // contact is written back into the array and the array into the state. The before object
        // stays as it was.
        QJsonObject after = before;
        QJsonArray contacts = after.value(u"contacts"_qs).toArray();
        QJsonObject changed = contacts[1].toObject();
        changed[u"preview"_qs] = u"明天见"_qs;
        changed[u"unread"_qs] = 2;
        contacts[1] = changed;
        after[u"contacts"_qs] = contacts;
        app.main->set_state(after);
        app.main->render();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The unchanged rows are the same controls, on the new page, in their order.
        QCOMPARE(row(u"系统"_qs), system.data());
        QCOMPARE(row(u"阿明"_qs), ming.data());
        QCOMPARE(row(u"老王"_qs), wang.data());
        for (QPushButton* kept : {system.data(), ming.data(), wang.data()})
            QVERIFY(app.main->shell().page->isAncestorOf(kept));
        QTRY_VERIFY(wang->isVisible());
        // The old button is gone, not merely hidden. This relies on the deferred deletions having
        // been delivered above.
        QVERIFY(!hong);
        QVERIFY(row(u"小红"_qs));
        QCOMPARE(row(u"小红"_qs)->accessibleName(), u"小红，明天见"_qs);
        QCOMPARE(rows_of(app), (QStringList{u"系统，公告"_qs, u"阿明，来一局"_qs,
                                            u"小红，明天见"_qs, u"老王，嗯"_qs}));
        // Only the changed contact has unread messages, so its rebuilt row carries the one badge
        // on the page.
        QCOMPARE(badges_of(app), QStringList{u"2"_qs});

        // A kept row still opens its own contact's chat.
        wang->click();
        QCOMPARE(app.main->view(), u"chat"_qs);
        QCOMPARE(app.main->peer(), 5);
        QCOMPARE(app.main->shell().heading->text(), u"老王"_qs);
    }

    void only_the_newest_search_is_shown() {
        MessagingApp app(server);
        // The answer depends on the query, and the first one is held back for 300 ms so that it
        // arrives after the second: the order in which a stale result could overwrite a newer one.
        server.on("POST", "/api/search", [](const LoggedRequest& request) {
            const QString query = json(request.body).value(u"query"_qs).toString();
            Answer answer = Answer::json(
                query == u"first"
                    ? q("{'users':[{'id':20,'nickname':'旧结果','short_id':'111111'}]}")
                    : q("{'users':[{'id':21,'nickname':'新结果','short_id':'222222'}]}"));
            if (query == u"first")
                answer.delay_ms = 300;
            return answer;
        });
        app.main->go(u"find"_qs);
        // The blanks around the word have to be trimmed before sending, since the route above
        // compares with the bare word to choose the slow answer.
        app.flows().contacts->search(u" first "_qs);
        app.flows().contacts->search(u"second"_qs);
        QTRY_VERIFY(app.texts().contains(u"新结果"_qs));
        QTRY_COMPARE(server.log_for("/api/search").size(), 2);
        // 400 ms outlast the 300 ms delay, so the late answer has had time to arrive before its
        // absence is checked.
        test::expect_nothing_more_for(400);
        QVERIFY(!app.texts().contains(u"旧结果"_qs));
        QCOMPARE(app.flows().contacts->query_text, u"second"_qs);
        QStringList details;
        // The id line is held as a label's detail and not as its text, so it is collected
        // separately from app.texts().
        for (auto* label : app.main->shell().page->findChildren<KitLabel*>())
            details << label->detail();
        QVERIFY(details.contains(u"ID  222222"_qs));
    }

    void a_search_answer_after_leaving_find_is_dropped() {
        MessagingApp app(server);
        Answer slow = Answer::json(q("{'users':[{'id':20,'nickname':'结果','short_id':'1'}]}"));
        slow.delay_ms = 200;
        server.on("POST", "/api/search", slow);
        app.main->go(u"find"_qs);
        app.flows().contacts->search(u"结果"_qs);
        // Leaves the page while the answer is still 200 ms away. The wait below is longer than
        // that, so the answer arrives with another page on show.
        app.main->go(u"messages"_qs);
        QTRY_COMPARE(server.log_for("/api/search").size(), 1);
        test::expect_nothing_more_for(400);
        // Looks at the stored results and not at the page, because the message list would not show
        // them in any case.
        QVERIFY(app.flows().contacts->state().search_results.isEmpty());
    }

    // The first account's search is still on its way when the next account
    // searches: its answer must not pass for the next account's.
    void a_search_of_the_previous_account_is_dropped_for_the_next() {
        MessagingApp app(server);
        server.on("POST", "/api/search", [](const LoggedRequest& request) {
            const bool old = json(request.body).value(u"query"_qs).toString() == u"旧";
            Answer answer = Answer::json(
                old ? q("{'users':[{'id':20,'nickname':'旧结果','short_id':'111111'}]}")
                    : q("{'users':[{'id':21,'nickname':'新结果','short_id':'222222'}]}"));
            // The delays lie on either side of the 600 ms wait below: by its end the old answer is
            // in and the new one is still out, so nothing but the old answer could have changed
            // the page.
            answer.delay_ms = old ? 300 : 900;
            return answer;
        });
        app.main->go(u"find"_qs);
        app.flows().contacts->search(u"旧"_qs);
        // The first request must have reached the server before the account changes, otherwise
        // there would be no late answer to drop.
        QTRY_COMPARE(server.log_for("/api/search").size(), 1);
        app.main->net()->set_token(QString());
        app.main->signed_out();
        app.main->net()->set_token(u"next-account"_qs);
        app.main->set_state(app.snapshot);
        app.main->go(u"find"_qs);
        app.flows().contacts->search(u"新"_qs);
        test::expect_nothing_more_for(600);
        // The dropped answer must not leave a message in the status line for the next account
        // either.
        QCOMPARE(app.main->shell().status_text(), QString());
        QVERIFY(!app.texts().contains(u"旧结果"_qs));
        QTRY_VERIFY(app.texts().contains(u"新结果"_qs));
    }

    void search_results_show_each_users_relation() {
        MessagingApp app(server);
        // One accepted friend and one open request. User 5, who appears in the search answer but
        // not here, is the one left to whom a request can be sent.
        app.set_state(json(q("{'me':{'id':7,'nickname':'小安'},'room':{},'contacts':["
                             "{'id':3,'nickname':'阿明','accepted':true,'sender':7},"
                             "{'id':4,'nickname':'小红','accepted':false,'sender':4}]}")));
        server.on("POST", "/api/search",
                  Answer::json(q("{'users':[{'id':3,'nickname':'阿明','short_id':'100003'},"
                                 "{'id':4,'nickname':'小红','short_id':'100004'},"
                                 "{'id':5,'nickname':'新人','short_id':'100005'}]}")));
        server.on("POST", "/api/request", Answer::json("{}"));
        app.main->go(u"find"_qs);
        app.field(u"昵称或六位数字 ID"_qs)->setText(u"  1000  "_qs);
        app.button(u"搜索"_qs)->click();
        QTRY_VERIFY(app.texts().contains(u"已是好友"_qs));
        QCOMPARE(json(server.log_for("/api/search").value(0).body), json(q("{'query':'1000'}")));
        QCOMPARE(app.texts().count(u"申请待处理"_qs), 1);
        QLineEdit* note = app.field(u"申请附言（可选）"_qs);
        QVERIFY(note);
        note->setText(u" 一起玩吧 "_qs);
        // Set before the click, so the sync after the request lists user 5 as pending. The sender
        // is 7, the user's own id, unlike the request from user 4.
        app.snapshot = json(q("{'me':{'id':7,'nickname':'小安'},'room':{},'contacts':["
                              "{'id':3,'nickname':'阿明','accepted':true,'sender':7},"
                              "{'id':4,'nickname':'小红','accepted':false,'sender':4},"
                              "{'id':5,'nickname':'新人','accepted':false,'sender':7}]}"));
        app.button(u"发送好友申请"_qs)->click();
        QTRY_COMPARE(app.main->shell().status_text(), u"好友申请已发送"_qs);
        // The note was typed with blanks around it and is posted without them.
        QCOMPARE(json(server.log_for("/api/request").value(0).body),
                 json(q("{'peer':5,'body':'一起玩吧'}")));
        // A request counts as pending whichever side sent it: 小红's was there before, and 新人's has
        // joined it.
        QCOMPARE(app.texts().count(u"申请待处理"_qs), 2);
    }

    void a_search_that_finds_nobody_says_so() {
        MessagingApp app(server);
        // An empty list is a successful answer, so the page has to say in the status line that
        // there was no match.
        server.on("POST", "/api/search", Answer::json(q("{'users':[]}")));
        app.main->go(u"find"_qs);
        app.button(u"搜索"_qs)->click();
        QTRY_COMPARE(app.main->shell().status_text(), u"没有找到匹配的玩家"_qs);
    }

    void removing_a_friend_asks_first_and_returns_to_the_list() {
        MessagingApp app(server);
        server.on("POST", "/api/remove", Answer::json("{}"));
        // The settings page works on the current peer, so it is set before going there. Its id
        // comes back in the body of the remove request.
        app.main->set_peer(3);
        app.main->go(u"chat_settings"_qs);
        QCOMPARE(app.main->shell().heading->text(), u"聊天设置"_qs);
        app.button(u"删除好友"_qs)->click();
        QVERIFY(app.main->shell().dialog && app.main->shell().dialog->isVisible());
        QVERIFY(app.confirm(u"删除"_qs));
        // The view changes after the server has answered, so once it is back on the list the
        // request is sure to be in the log.
        QTRY_COMPARE(app.main->view(), u"messages"_qs);
        QCOMPARE(json(server.log_for("/api/remove").value(0).body), json(q("{'peer':3}")));
    }
};

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(ContactsTest)
#include "contacts_test.moc"
