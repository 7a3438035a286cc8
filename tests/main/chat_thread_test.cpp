/*
 * Opens chats in a whole app against a local test server and checks how messages are paged, drawn,
 * scrolled, sent and kept as drafts. A ScriptedThread answers page requests from a list the test
 * can extend; open_chat enters the chat and waits until the first page has been taken in, after
 * which load_chat fetches again. The page builds widgets for rows near the visible part, so a test
 * scrolls to a row before it looks for its bubble. Removed widgets go through deferred deletion,
 * which the tests carry out by hand before they check that something is gone.
 */
#include "messaging_fixture.h"

#include "support/wait.h"
#include "ui/kit_label.h"
#include "ui/kit_panel.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

using test::json;
using test::MessagingApp;
using test::page_of;
using test::q;
using test::text_message;

namespace {

// The ids have to match the fixture's account and its contact: messages from ME stand on the
// right, those from FRIEND on the left.
constexpr qint64 FRIEND = 3;
constexpr qint64 ME = 7;

// Answers "chat" from a list of messages, as the service pages them.
struct ScriptedThread {
    QList<QJsonObject> messages; // oldest first
    // The route keeps a pointer to this object, so the thread must stay alive and in place while
    // the server may be asked. In return, messages appended later are in the next answer without a
    // new route.
    void serve(TestServer& server, const QByteArray& path = "/api/chat") {
        server.on("POST", path, [this](const LoggedRequest& request) {
            // A request without "before" reads as 0, which asks for the newest page.
            const qint64 before = json(request.body).value(u"before"_qs).toInteger();
            QList<QJsonObject> page;
            // Walks from the newest message back and puts each one in front, so the page holds at
            // most 40 and is still oldest first. Of 80 messages the first request gets 41 to 80;
            // with "before" 41 the next gets 1 to 40.
            for (auto it = messages.rbegin(); it != messages.rend() && page.size() < 40; ++it)
                if (before == 0 || it->value(u"id"_qs).toInteger() < before)
                    page.prepend(*it);
            return Answer::json(page_of(page));
        });
    }
};

// Takes the labels lying directly in a panel, so deeper ones are not counted, and leaves out rows
// that are built but not shown.
QStringList bubble_texts(MessagingApp& app) {
    QStringList out;
    for (auto* panel : app.main->shell().page_frame->findChildren<KitPanel*>())
        for (auto* label : panel->findChildren<KitLabel*>(Qt::FindDirectChildrenOnly))
            if (label->isVisibleTo(&app.main->shell()))
                out << label->text();
    return out;
}

// The bubble of the message `text`, where it is built.
KitPanel* bubble_of(MessagingApp& app, const QString& text) {
    // Unlike bubble_texts it does not ask whether the label is shown. A null result therefore
    // means the row has no widget at all, which the tests on long threads rely on.
    for (auto* panel : app.main->shell().page_frame->findChildren<KitPanel*>())
        for (auto* label : panel->findChildren<KitLabel*>(Qt::FindDirectChildrenOnly))
            if (label->text() == text)
                return panel;
    return nullptr;
}

} // namespace

// The server is shared by the tests and listens once; init() takes away routes and log before each
// test, so counts such as "two sends" start from nothing.
class ChatThreadTest : public QObject {
    Q_OBJECT
    TestServer server;

    // Peer 0 is the system channel and has a path of its own. The version is noted before
    // entering, because a logged request says merely that the page was asked for, while a higher
    // version says the answer was taken in. Routes have to be set before this call.
    void open_chat(MessagingApp& app, qint64 peer) {
        const int shown = app.chat().chat_version;
        app.flows().contacts->enter_chat(peer);
        QTRY_VERIFY(!server.log_for(peer == 0 ? "/api/announcements" : "/api/chat").isEmpty());
        QTRY_VERIFY(app.chat().chat_version > shown);
    }

private slots:
    void initTestCase() { QVERIFY(server.listen()); }
    void init() {
        server.clear_routes();
        server.clear_log();
    }

    void time_lines_stand_between_messages_five_minutes_apart() {
        MessagingApp app(server);
        ScriptedThread thread{
            {text_message(1, 1000, FRIEND, u"一"_qs), text_message(2, 1299, ME, u"二"_qs),
             text_message(3, 1599, FRIEND, u"三"_qs), text_message(4, 1600, ME, u"四"_qs)}};
        thread.serve(server);
        open_chat(app, FRIEND);
        QTRY_COMPARE(bubble_texts(app).size(), 4);
        // The expected texts come from the app's own formatting, so the test holds in any time
        // zone.
        const auto time = [&](qint64 stamp) { return app.flows().contacts->message_time(stamp); };
        QStringList lines;
        // Time lines are told from other labels by being centred.
        for (auto* label : app.main->shell().page_frame->findChildren<QLabel*>())
            if (label->alignment() & Qt::AlignHCenter)
                lines << label->text();
        // Before the first row; 299 s later none; 300 s after the one before, one.
        QCOMPARE(lines, (QStringList{time(1000), time(1599)}));
        // Four messages are less than a page of 40, so the app knows the start is reached and
        // offers no older ones.
        QVERIFY(app.chat().state().chat_history_end);
        QVERIFY(!app.button(u"查看更早消息"_qs));
    }

    void a_bubble_is_as_wide_as_its_text_within_the_page() {
        MessagingApp app(server);
        // 6 characters repeated 40 times make 240, enough to need several lines and so reach the
        // widest bubble allowed.
        const QString long_text = QString(u"很长的消息 "_qs).repeated(40);
        ScriptedThread thread{
            {text_message(1, 1000, FRIEND, u"好"_qs), text_message(2, 1001, ME, long_text)}};
        thread.serve(server);
        open_chat(app, FRIEND);
        QTRY_COMPARE(bubble_texts(app).size(), 2);
        const int page = app.main->shell().page_frame->width();
        QList<int> widths;
        for (auto* panel : app.main->shell().page_frame->findChildren<KitPanel*>())
            widths << panel->width();
        QCOMPARE(widths.size(), 2);
        QVERIFY2(widths[0] >= 38 && widths[0] < 60, qPrintable(QString::number(widths[0])));
        // A long bubble leaves 64 pixels of the page free but does not shrink below 100: a page of
        // 400 gives 336, while one of 150 would give 86 and is raised to 100.
        QCOMPARE(widths[1], std::max(100, page - 64));
        // Mine stands on the right, the friend's on the left.
        auto panels = app.main->shell().page_frame->findChildren<KitPanel*>();
        // The friend's bubble is judged by its left edge and mine by its right edge, each against
        // the middle of the page. The wide one covers both halves, so its left edge would tell
        // nothing.
        QVERIFY(panels[0]->mapTo(app.main->shell().page_frame, QPoint()).x() < page / 2);
        QVERIFY(panels[1]->mapTo(app.main->shell().page_frame, QPoint(panels[1]->width(), 0)).x() >
                page / 2);
    }

    void a_full_page_offers_older_messages_until_the_start() {
        MessagingApp app(server);
        ScriptedThread thread;
        // Exactly one full page. The app cannot know from it whether more exist, so it has to
        // offer the button.
        for (int i = 1; i <= 40; ++i)
            thread.messages << text_message(i, 1000 + i, FRIEND, u"m%1"_qs.arg(i));
        thread.serve(server);
        open_chat(app, FRIEND);
        // The thread opens at its end; the reader scrolls up to its start.
        QTRY_VERIFY(bubble_texts(app).contains(u"m40"_qs));
        app.main->shell().scroller->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(app.button(u"查看更早消息"_qs));
        QVERIFY(!app.chat().state().chat_history_end);
        app.button(u"查看更早消息"_qs)->click();
        QTRY_VERIFY(app.chat().state().chat_history_end);
        // The oldest row held has id 1, so the request asks for what came before 1. The answer is
        // empty, which ends the history and takes the button away, and the 40 rows stay.
        QCOMPARE(json(server.log_for("/api/chat").last().body), json(q("{'peer':3,'before':1}")));
        QTRY_VERIFY(!app.button(u"查看更早消息"_qs));
        QCOMPARE(app.chat().state().thread_rows.size(), 40);
    }

    void the_system_channel_shows_its_welcome_and_cards() {
        MessagingApp app(server);
        ScriptedThread thread{{text_message(1, 1000, 0, u"维护通知"_qs)}};
        thread.serve(server, "/api/announcements");
        open_chat(app, 0);
        QTRY_VERIFY(app.texts().contains(u"维护通知"_qs));
        // The welcome does not come from the server's list, which holds the one notice.
        QVERIFY(app.texts().contains(Contacts::SYSTEM_WELCOME));
        QVERIFY(app.texts().contains(u"系统公告"_qs));
        QCOMPARE(app.main->shell().heading->text(), u"系统"_qs);
        // A reader has no composer.
        QVERIFY(!app.main->shell().composer->isVisible());
        QVERIFY(!app.main->shell().findChild<QPlainTextEdit*>());
    }

    void a_reload_builds_only_what_changed() {
        MessagingApp app(server);
        ScriptedThread thread;
        // 400 seconds apart is more than the 300 that call for a time line, so each message brings
        // two rows: its time and its bubble.
        for (int i = 1; i <= 30; ++i)
            thread.messages << text_message(i, 1000 + i * 400, i % 2 ? FRIEND : ME,
                                            u"m%1"_qs.arg(i));
        thread.serve(server);
        open_chat(app, FRIEND);
        QTRY_COMPARE(app.chat().state().thread_rows.size(), 30);
        QTRY_VERIFY(bubble_texts(app).contains(u"m30"_qs));
        // A QPointer turns null when its widget is destroyed, so the checks below can tell a
        // bubble that was kept from one built again with the same text.
        QPointer<QWidget> last = bubble_of(app, u"m30"_qs);
        thread.messages << text_message(31, 1000 + 31 * 400, FRIEND, u"新消息"_qs);
        // Without `true` the call fetches the newest page: messages 2 to 31. Message 1 is not in
        // it, yet 31 rows are held afterwards, so the page is merged into the rows and does not
        // replace them.
        test::wait_for(app.chat().load_chat(false));
        QTRY_VERIFY(bubble_texts(app).contains(u"新消息"_qs));
        // The new row and its time line.
        QCOMPARE(app.chat().thread_view()->built(), 2);
        QVERIFY(last && last->isVisibleTo(app.main->shell().page_frame));
        QCOMPARE(bubble_of(app, u"m30"_qs), last.data());
        QCOMPARE(app.chat().state().thread_rows.size(), 31);
    }

    void the_thread_opens_at_its_end_and_older_rows_leave_the_read_ones_in_place() {
        MessagingApp app(server);
        ScriptedThread thread;
        // Two full pages: the chat opens with 41 to 80, which makes "第 41 条" the first row before
        // older ones are loaded.
        for (int i = 1; i <= 80; ++i)
            thread.messages << text_message(i, 1000 + i * 400, i % 2 ? FRIEND : ME,
                                            u"第 %1 条"_qs.arg(i));
        thread.serve(server);
        open_chat(app, FRIEND);
        QTRY_COMPARE(app.chat().state().thread_rows.size(), 40);
        // The page slides in by a few pixels as it enters; positions are read once it rests.
        QTRY_COMPARE(app.main->shell().page_frame->layout()->contentsMargins().top(), 0);
        QScrollBar* bar = app.main->shell().scroller->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());

        // The reader scrolls up to the first row shown and asks for older ones.
        const auto on_screen = [&](const QString& text) {
            // The height of a row within the visible area, so it changes both when the page
            // scrolls and when rows are added above. A row not found gives a value far outside any
            // real position.
            for (auto* label : app.main->shell().page_frame->findChildren<KitLabel*>())
                if (label->text() == text && label->isVisibleTo(app.main->shell().page_frame))
                    return label->mapTo(app.main->shell().scroller->viewport(), QPoint()).y();
            return -100000;
        };
        bar->setValue(0);
        QTRY_VERIFY(app.button(u"查看更早消息"_qs));
        const int before = on_screen(u"第 41 条"_qs);
        // `true` asks for the page before the rows held, here 1 to 40, which are put in front of
        // row 41.
        test::wait_for(app.chat().load_chat(true));
        QCOMPARE(app.chat().state().thread_rows.size(), 80);
        // The content above has grown by 40 messages, and the scroll bar must move by the same
        // height to keep row 41 where the reader's eye is.
        QTRY_COMPARE(on_screen(u"第 41 条"_qs), before);
        // The bar stood at 0 before the load; staying there would have shown message 1.
        QVERIFY(bar->value() > 0);

        // A new message while reading older rows leaves the view where it is.
        const int reading = bar->value();
        const int read = on_screen(u"第 41 条"_qs);
        thread.messages << text_message(81, 1000 + 81 * 400, FRIEND, u"新的一条"_qs);
        test::wait_for(app.chat().load_chat(false));
        QTRY_COMPARE(app.chat().state().thread_rows.size(), 81);
        // The new message is added far below, so neither the bar nor the row being read may move.
        QCOMPARE(bar->value(), reading);
        QCOMPARE(on_screen(u"第 41 条"_qs), read);
        // It is held in the state but has no bubble yet, as its place is out of sight.
        QVERIFY(!bubble_texts(app).contains(u"新的一条"_qs));
        // Near the end, the next one scrolls it into view.
        bar->setValue(bar->maximum());
        thread.messages << text_message(82, 1000 + 82 * 400, FRIEND, u"又一条"_qs);
        test::wait_for(app.chat().load_chat(false));
        QTRY_VERIFY(bubble_texts(app).contains(u"又一条"_qs));
        QTRY_COMPARE(bar->value(), bar->maximum());
        const int last = on_screen(u"又一条"_qs);
        // Being at the maximum is not enough: the new row itself must lie within the visible
        // height.
        QVERIFY(last > 0 && last < app.main->shell().scroller->viewport()->height());
    }

    void a_long_thread_builds_the_rows_on_screen_only() {
        MessagingApp app(server);
        // One message is enough to open the chat. The long thread is then put straight into the
        // state, which saves fetching fifty pages.
        ScriptedThread thread{{text_message(1, 1000, FRIEND, u"第 1 条"_qs)}};
        thread.serve(server);
        open_chat(app, FRIEND);
        QTRY_VERIFY(bubble_texts(app).contains(u"第 1 条"_qs));
        // Two thousand rows, as many older pages would bring, each under its time line.
        QJsonArray rows;
        for (int i = 1; i <= 2000; ++i)
            rows << text_message(i, 1000 + i * 400, i % 2 ? FRIEND : ME, u"第 %1 条"_qs.arg(i));
        app.chat().state().thread_rows = rows;
        // With the history marked as ended there is no button for older messages, so the count at
        // the end holds nothing but the rows.
        app.chat().state().chat_history_end = true;
        app.chat().draw_thread();
        QScrollBar* bar = app.main->shell().scroller->verticalScrollBar();
        // Jumping to the end can bring new rows into the layout and so move the end itself; a few
        // rounds let the two settle.
        for (int step = 0; step < 3; ++step) {
            app.main->shell().lay_out_page();
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(bubble_texts(app).contains(u"第 2000 条"_qs));
        // 2000 messages with their time lines make 4000 rows, of which fewer than 80 may have
        // widgets.
        const int built = int(app.chat().thread_view()->controls().size());
        QVERIFY2(built < 80, qPrintable(QString::number(built)));
        // Widgets released with deleteLater() wait for this event, which the test has to deliver
        // itself. Without it, row 1 could still be found although the thread has let it go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!bubble_of(app, u"第 1 条"_qs));

        // What is on screen is there for a screen reader.
        QStringList heard;
        // A std::function, because the lambda has to call itself by name. An interface may have an
        // empty place among its children, so null is passed over.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* face) {
            if (!face)
                return;
            heard << face->text(QAccessible::Name);
            for (int i = 0; i < face->childCount(); ++i)
                walk(face->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(&app.main->shell()));
        QVERIFY(heard.contains(u"第 2000 条"_qs));

        // At the top, the first rows are built and the last ones gone.
        for (int step = 0; step < 3; ++step) {
            bar->setValue(0);
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(bubble_texts(app).contains(u"第 1 条"_qs));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!bubble_of(app, u"第 2000 条"_qs));
        // Counts the rows of the thread, built or not: 2000 bubbles and 2000 time lines, and
        // scrolling has not changed it.
        QCOMPARE(app.chat().thread_view()->count(), 2 * 2000);
    }

    void a_render_keeps_the_rows_and_leaving_the_chat_takes_them_away() {
        MessagingApp app(server);
        ScriptedThread thread{
            {text_message(1, 1000, FRIEND, u"一"_qs), text_message(2, 1001, ME, u"二"_qs)}};
        thread.serve(server);
        open_chat(app, FRIEND);
        QTRY_COMPARE(bubble_texts(app).size(), 2);
        QPointer<QWidget> first = app.main->shell().page_frame->findChildren<KitPanel*>().value(0);
        QVERIFY(first);
        // A change of the account's state renders the chat again.
        app.main->render();
        // Had the render dropped the old rows, this would destroy them now and turn `first` null;
        // skipping it would let the check pass on a widget already given up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first && first->isVisibleTo(app.main->shell().page_frame));
        QCOMPARE(bubble_texts(app), (QStringList{u"一"_qs, u"二"_qs}));
        app.main->go(u"messages"_qs);
        // The bubbles leave the page at once, while the widget itself may last until the deferred
        // deletion below.
        QVERIFY(bubble_texts(app).isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
    }

    void the_composer_keeps_its_order_over_renders() {
        MessagingApp app(server);
        ScriptedThread thread{{text_message(1, 1000, FRIEND, u"一"_qs)}};
        thread.serve(server);
        open_chat(app, FRIEND);
        auto* row = qobject_cast<QBoxLayout*>(app.main->shell().composer->layout());
        QVERIFY(row);
        // Several renders in a row, since controls added again at the end of the layout would
        // drift further each time.
        for (int render = 0; render < 4; ++render) {
            app.main->render();
            QLineEdit* field = app.field(u"发消息…"_qs);
            QVERIFY(field);
            // The field comes first, the button second, and the stretch stays last.
            QCOMPARE(row->indexOf(field), 0);
            QCOMPARE(row->indexOf(app.button(u"发送"_qs)), 1);
            QVERIFY(row->itemAt(row->count() - 1)->spacerItem());
            // Clears away what one render released before the next begins, so that a leftover
            // control is not found in place of the current one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void a_retried_send_keeps_its_nonce_and_a_changed_text_gets_a_new_one() {
        MessagingApp app(server);
        ScriptedThread thread;
        thread.serve(server);
        // The first answer is lost after the request was read.
        Answer lost;
        lost.shut = true;
        // The answers are used in order: the first send loses its answer, the second succeeds.
        server.on("POST", "/api/send", QList<Answer>{lost, Answer::json("{}")});
        open_chat(app, FRIEND);
        QLineEdit* field = app.field(u"发消息…"_qs);
        field->setText(u" 晚上好 "_qs);
        app.button(u"发送"_qs)->click();
        QTRY_COMPARE(server.log_for("/api/send").size(), 1);
        // The second press has to wait for this, as the first send is still under way until its
        // failure is noticed.
        QTRY_VERIFY(!app.chat().state().sending);
        QVERIFY(!app.main->shell().status_text().isEmpty());
        // The field keeps the text as typed, with its blanks, so the same message can be sent
        // again; the body below is the trimmed "晚上好".
        QCOMPARE(field->text(), u" 晚上好 "_qs);
        app.button(u"发送"_qs)->click();
        QTRY_COMPARE(server.log_for("/api/send").size(), 2);
        QTRY_VERIFY(app.field(u"发消息…"_qs)->text().isEmpty());
        const QJsonObject first = json(server.log_for("/api/send")[0].body);
        const QJsonObject second = json(server.log_for("/api/send")[1].body);
        QCOMPARE(first.value(u"body"_qs).toString(), u"晚上好"_qs);
        QCOMPARE(first.value(u"peer"_qs).toInteger(), FRIEND);
        QCOMPARE(first.value(u"nonce"_qs).toString().size(), 32);
        // The sender cannot know whether the lost request was carried out. Sending the same nonce
        // lets a service recognise the repeat, where a new one would look like a second message.
        QCOMPARE(second, first);
        // Once a send succeeds, both the message kept for a retry and the stored draft are gone;
        // otherwise the sent text would come back in the field.
        QVERIFY(!app.chat().state().outgoing);
        QVERIFY(!app.chat().drafts.has_key(app.chat().draft_group(), u"3"_qs));

        // A failed send, then one character changed: a new nonce.
        server.on("POST", "/api/send",
                  QList<Answer>{Answer::json(q("{'error':'忙'}"), 500), Answer::json("{}")});
        app.field(u"发消息…"_qs)->setText(u"明天见"_qs);
        app.button(u"发送"_qs)->click();
        QTRY_COMPARE(server.log_for("/api/send").size(), 3);
        QTRY_COMPARE(app.main->shell().status_text(), u"忙"_qs);
        app.field(u"发消息…"_qs)->setText(u"明天见!"_qs);
        app.button(u"发送"_qs)->click();
        QTRY_COMPARE(server.log_for("/api/send").size(), 4);
        // "明天见" and "明天见!" are two messages, so the nonce of the failed one must not be used for
        // the other. The log still holds the two earlier sends, which puts these at 2 and 3.
        QVERIFY(json(server.log_for("/api/send")[3].body).value(u"nonce"_qs) !=
                json(server.log_for("/api/send")[2].body).value(u"nonce"_qs));
    }

    void an_announcement_is_confirmed_and_limited_to_a_thousand_characters() {
        MessagingApp app(server);
        QJsonObject state = app.snapshot;
        // This permission is what brings the composer to the system channel; the test of the
        // welcome opens the same channel without it and finds none.
        state[u"system"_qs] = json(q("{'unread':0,'can_publish':true}"));
        app.set_state(state);
        ScriptedThread thread;
        thread.serve(server, "/api/announcements");
        server.on("POST", "/api/publish", Answer::json("{}"));
        open_chat(app, 0);
        auto* field = app.main->shell().findChild<QPlainTextEdit*>();
        QVERIFY(field && field->isVisibleTo(&app.main->shell()));
        QCOMPARE(field->placeholderText(), u"输入公告内容…"_qs);
        // 1001 characters between blanks, one too many even after trimming, so the limit is
        // reported before any question is asked.
        field->setPlainText(u"  "_qs + QString(1001, u'公') + u"  "_qs);
        app.button(u"发布"_qs)->click();
        QCOMPARE(app.main->shell().status_text(), u"公告最多 1000 字"_qs);
        QVERIFY(!app.main->shell().dialog || !app.main->shell().dialog->isVisible());
        // With the newline this is 1001 characters, but 1000 once trimmed: the limit applies to
        // what is sent, and exactly 1000 is allowed.
        field->setPlainText(QString(1000, u'公') + u"\n"_qs);
        app.button(u"发布"_qs)->click();
        // Publishing waits for a confirmation, and the request follows the dialog's button, not
        // the composer's.
        QVERIFY(app.confirm(u"发布"_qs));
        QTRY_COMPARE(server.log_for("/api/publish").size(), 1);
        const QJsonObject body = json(server.log_for("/api/publish")[0].body);
        QCOMPARE(body.value(u"peer"_qs).toInteger(), 0);
        QCOMPARE(body.value(u"body"_qs).toString(), QString(1000, u'公'));
    }

    void a_draft_is_saved_after_typing_stops_and_comes_back_after_a_restart() {
        // Outlives the app in the block below, so the drafts file can be read after the app has
        // gone.
        QTemporaryDir shared;
        const QString drafts_file = shared.filePath(u"drafts.cfg"_qs);
        ScriptedThread thread;
        thread.serve(server);
        QString group;
        {
            MessagingApp app(server);
            group = app.chat().draft_group();
            open_chat(app, FRIEND);
            QTest::keyClicks(app.field(u"发消息…"_qs), u"hello"_qs);
            QVERIFY(app.chat().draft_timer->isActive());
            // The draft is written when the timer runs out, so waiting for it to stop is waiting
            // for the file.
            QTRY_VERIFY(!app.chat().draft_timer->isActive());
            // Copied while the app still exists, since it works in a data folder of its own.
            QFile::copy(app.main->data_path(u"drafts.cfg"_qs), drafts_file);
        }
        ConfigStore stored;
        QVERIFY(stored.load(drafts_file));
        // Within a group the key is the peer's id as text, here "3" for the friend.
        QCOMPARE(stored.get_string(group, u"3"_qs), u"hello"_qs);
        // Another account of the same service, and the same account of another service.
        QVERIFY(group.endsWith(u"_7"_qs));
        // The account's group is the only section, so nothing was written under another name.
        QCOMPARE(stored.sections(), QStringList{group});
    }

    void pausing_saves_a_pending_draft_at_once() {
        MessagingApp app(server);
        ScriptedThread thread;
        thread.serve(server);
        open_chat(app, FRIEND);
        // Starts the timer just as typing does; the check below makes sure the draft is still
        // waiting and has not been written already.
        app.chat().set_draft(u"还没存"_qs);
        QVERIFY(app.chat().draft_timer->isActive());
        // The system may end a paused app without further notice, so the draft cannot wait for the
        // timer. It is read back from the file, not from the app's memory.
        app.phone.pause();
        QVERIFY(!app.chat().draft_timer->isActive());
        ConfigStore stored;
        QVERIFY(stored.load(app.main->data_path(u"drafts.cfg"_qs)));
        QCOMPARE(stored.get_string(app.chat().draft_group(), u"3"_qs), u"还没存"_qs);
    }

    void drafts_are_kept_apart_per_account() {
        MessagingApp app(server);
        const QString mine = app.chat().draft_group();
        app.main->set_peer(3);
        app.chat().set_draft(u"给阿明"_qs);
        QJsonObject other = app.snapshot;
        // Same service, but account 8 in place of 7, which gives another group.
        other[u"me"_qs] = json(q("{'id':8,'nickname':'别人'}"));
        app.set_state(other);
        QVERIFY(app.chat().draft_group() != mine);
        // The draft for peer 3 belongs to account 7; account 8 has a chat with the same peer id
        // and must find it empty.
        QCOMPARE(app.chat().stored_draft(3), QString());
        app.set_state(MessagingApp::default_snapshot());
        // Changing accounts hides the draft but does not delete it.
        QCOMPARE(app.chat().stored_draft(3), u"给阿明"_qs);
    }

    void a_stale_page_changes_nothing() {
        MessagingApp app(server);
        Answer slow = Answer::json(page_of({text_message(1, 1000, FRIEND, u"旧会话"_qs)}));
        // Long enough for the user to leave the chat before the page arrives.
        slow.delay_ms = 300;
        server.on("POST", "/api/chat", QList<Answer>{slow, Answer::json(page_of({}))});
        app.flows().contacts->enter_chat(FRIEND);
        // Leaves only after the request has reached the server, so there is an answer on its way
        // to be ignored.
        QTRY_COMPARE(server.log_for("/api/chat").size(), 1);
        app.main->go(u"messages"_qs);
        // 500 ms is more than the 300 ms delay, so the late page has had time to arrive when the
        // rows are checked.
        test::expect_nothing_more_for(500);
        QVERIFY(app.chat().state().thread_rows.isEmpty());
    }
};

QTEST_MAIN(ChatThreadTest)
#include "chat_thread_test.moc"
