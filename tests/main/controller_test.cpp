/*
 * Drives the app's main controller against a scripted local HTTP server and checks what it shows,
 * fetches and asks of its flows after a start, a sync, a sign-out, a mutation or a pause. App
 * starts the real controller, swaps four flows for fakes and gives the listed views pages that
 * only record, so side effects collect in one ordered call list. A snapshot test scripts the
 * answer for /api/state, calls start_on() to set the earlier state, then mark_stale(), then
 * sync(), and reads the result with effects(). The order matters: start_on() empties the call
 * list, and effects() can only see redraws that happen after the markers were placed.
 */
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/simulated_android.h"
#include "main/account/auth_screens.h"
#include "main/account/profile_editor.h"
#include "main/account/profile_screens.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "main/messaging/chat_thread.h"
#include "main/messaging/contacts.h"
#include "main/messaging/invitations.h"
#include "main/messaging/notifications.h"
#include "main/resync.h"
#include "main/rooms/game_host.h"
#include "main/rooms/home_screen.h"
#include "main/rooms/join_flow.h"
#include "main/rooms/package_status.h"
#include "main/rooms/room_rules.h"
#include "main/rooms/room_screen.h"
#include "network/network.h"
#include "support/json_text.h"
#include "support/server_test.h"
#include "support/test_app.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/sound_player.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using test::json;
using test::q;

namespace {

// Fakes of the flows whose behaviour the controller only starts: each
// records what it was asked to do in the app's call list.
class FakeGame : public GameHost {
public:
    // The call list is held by reference, here and in the other fakes, so it must outlive the
    // controller that holds them.
    FakeGame(Main& main, QStringList& calls) : GameHost(main), calls_(calls) {}
    // Set by a test to pretend that a match is on screen; open_game() leaves it alone, so opening
    // is only recorded.
    bool running = false;
    // Whether the snapshot was still there when the game was closed.
    bool closed_with_state = false;
    bool game_running() const override { return running; }
    void open_game() override { calls_ << u"open_game"_qs; }
    void close_game() override {
        calls_ << u"close_game"_qs;
        // Looks at the state at the moment of the call. Sign-out has to close the game before it
        // drops the snapshot, and a check made after sign-out could no longer tell which came
        // first.
        closed_with_state = !main_.state().isEmpty();
        running = false;
    }
    void update_game_snapshot() override { calls_ << u"update_game_snapshot"_qs; }

private:
    QStringList& calls_;
};

// Replaces only the resuming of a join. The pending store stays the real one, so tests can still
// check what is kept or cleared in memory and on disk.
class FakeJoin : public JoinFlow {
public:
    FakeJoin(Main& main, QStringList& calls) : JoinFlow(main), calls_(calls) {}
    void resume_join() override { calls_ << u"resume_join"_qs; }

private:
    QStringList& calls_;
};

// Replaces only the loading of the thread; drafts, their timer and the chat state remain those of
// ChatThread.
class FakeChat : public ChatThread {
public:
    FakeChat(Main& main, QStringList& calls) : ChatThread(main), calls_(calls) {}
    void load_chat() override { calls_ << u"load_chat"_qs; }

private:
    QStringList& calls_;
};

class FakePackageStatus : public PackageStatus {
public:
    FakePackageStatus(Main& main, QStringList& calls) : PackageStatus(main), calls_(calls) {}
    void report_room_package() override { calls_ << u"report_room_package"_qs; }

private:
    QStringList& calls_;
};

// A view missing from this list keeps its real page, and its rebuilds would then not show up as
// "render" in the call list.
const QStringList EVERY_VIEW = {u"auth"_qs, u"loading"_qs,       u"offline"_qs,     u"home"_qs,
                                u"room"_qs, u"configure"_qs,     u"messages"_qs,    u"find"_qs,
                                u"chat"_qs, u"chat_settings"_qs, u"leaderboard"_qs, u"profile"_qs,
                                u"edit"_qs, u"settings"_qs,      u"password"_qs};
// Marker text written over the real one. Anything that still carries it afterwards was not
// redrawn.
const QString STALE = u"stale"_qs;
// The status line ends empty although the view stayed.
const QString CLEARED = u"<cleared>"_qs;

// One started app on a data folder of its own, pointed at `server`, with
// the later flows faked and every view's page replaced by one that records
// each time it is built. Time stands still, so no catalog retry runs.
// Made before the app and gone after it: the app's teardown may still record.
struct StillTime {
    ManualClock clock;
    QStringList calls;
};

// The order of the bases matters, since C++ builds them left to right and destroys them in
// reverse. The clock and call list exist before TestApp takes the clock's address and are still
// there when its teardown records, and DeploymentFolder has to exist before its folder path is
// handed to TestApp.
struct App : StillTime, test::DeploymentFolder, test::TestApp<> {
    FakeGame* game = nullptr;
    FakeJoin* join = nullptr;

    // The default empty token means signed out; a test that passes one starts as if a session had
    // been stored earlier.
    explicit App(TestServer& server, const QString& token = {})
        : DeploymentFolder(server), TestApp(folder.path(), token, nullptr, &clock) {}

    void start() {
        main->start();
        // The fakes go in after start() but before the event loop runs again, so the answer to a
        // request sent by start() finds them in place.
        Flows& f = main->flows();
        game = f.replace(f.game, new FakeGame(*main, calls));
        join = f.replace(f.join, new FakeJoin(*main, calls));
        f.replace(f.chat, new FakeChat(*main, calls));
        f.replace(f.package_status, new FakePackageStatus(*main, calls));
        for (const QString& view : EVERY_VIEW)
            main->add_page(view, [this] { calls << u"render"_qs; });
    }
    // Started signed out, then signed in without an event channel, on `view`.
    void start_on(const QString& view, const QJsonObject& snapshot = {}) {
        start();
        // Lets the catalog check begun by start() finish first, so that its outcome cannot land in
        // the middle of the test and disturb the view or the call list.
        QTRY_VERIFY(!main->flows().catalog->checking_catalog);
        main->net()->token = u"t"_qs;
        main->set_state(snapshot);
        main->set_view(view);
        // Forgets what starting and the setup above recorded, so a test sees only the calls its
        // own action causes.
        calls.clear();
    }
    // True means the sync came to an end in time, not that the fetch worked: the test with a 502
    // answer expects true as well.
    bool sync() { return test::wait_for(main->sync()); }

    // Marks the navigation bar and the connection text as stale, so that
    // effects() can tell whether they were redrawn.
    void mark_stale() {
        // The bar is first drawn for a named user at home, so that there are tabs to mark even if
        // the test's own state or view would give none. The real state and view are put back
        // before the markers are set. Nothing here may record a call, since start_on() has already
        // cleared the list.
        const QJsonObject kept = main->state();
        const QString on = main->view();
        main->set_state(
            QJsonObject{{u"me"_qs, QJsonObject{{u"id"_qs, 1}, {u"nickname"_qs, u"n"_qs}}}});
        main->set_view(u"home"_qs);
        main->draw_nav();
        main->set_state(kept);
        main->set_view(on);
        // Shown by hand so that a bar found hidden later must have been hidden by a redraw, which
        // is what bar_redrawn() relies on.
        main->shell().nav_panel->setVisible(true);
        for (auto* tab : main->shell().nav->findChildren<QPushButton*>())
            tab->setAccessibleName(STALE);
        main->shell().status_label->setText(STALE);
    }
    bool bar_redrawn() const {
        // A hidden bar counts as redrawn, because mark_stale() left it visible. Visibility is
        // asked relative to the shell, as the plain isVisible() would be false whenever the window
        // itself is not shown.
        if (!main->shell().nav_panel->isVisibleTo(&main->shell()))
            return true;
        // One tab with the marker is enough to say no, as a redraw is expected to replace or
        // rename them all.
        for (auto* tab : main->shell().nav->findChildren<QPushButton*>())
            if (tab->accessibleName() == STALE)
                return false;
        return true;
    }
    // What followed the snapshot: a rebuilt page, or else only the bar or
    // the connection text redrawn; then what the flows were asked to do.
    QStringList effects() const {
        QStringList out;
        QStringList asked = calls;
        // Left out because the table of expected effects is about pages, bar, games and chat, and
        // the rows do not list package reports.
        asked.removeAll(u"report_room_package"_qs);
        // Once a page was rebuilt the bar and the connection text are not looked at. A row for a
        // rebuilt page therefore expects "render" and, say, "open_game", but never "draw_nav"
        // beside them.
        if (!asked.contains(u"render"_qs)) {
            if (main->shell().status_label->text() != STALE)
                out << u"connection_status"_qs;
            if (bar_redrawn())
                out << u"draw_nav"_qs;
        }
        // The markers found come before the recorded calls whatever the real order was, so a chat
        // row reads "connection_status", then "load_chat". Only the order among the recorded calls
        // is real.
        return out + asked;
    }
};

// The signed-in user has id 1. That number decides who is host, which contact requests are
// incoming and who owns a pending join in the tests below.
const QByteArray ME = q("{'id':1,'nickname':'小安','avatar':2,'short_id':'123456'}");

// Builds the reply body by joining JSON text, so each argument must already be valid JSON. "{}" as
// the room stands for being in no room, and "[]" for having no contacts.
QByteArray snapshot(const QByteArray& room = "{}", const QByteArray& contacts = "[]",
                    const QByteArray& me = ME, int system_unread = 0) {
    return q("{'me':") + me + q(",'room':") + room + q(",'contacts':") + contacts +
           q(",'system':{'unread':") + QByteArray::number(system_unread) +
           q(",'can_publish':false},'online_summary':{'wins':0}}");
}

// The default host is 2 while ME has id 1, so the user is a guest unless a test passes 1. For
// example, room("PLAYING", 2, 10) is a guest's room whose match number moved from the default 9 to
// 10.
QByteArray room(const char* phase, int host = 2, int match = 9, int revision = 1) {
    return QByteArray("{\"id\":5,\"code\":\"1234\",\"phase\":\"") + phase +
           "\",\"host\":" + QByteArray::number(host) + q(",'match_id':") +
           QByteArray::number(match) + q(",'revision':") + QByteArray::number(revision) +
           q(",'members':[]}");
}

} // namespace

// Qt Test runs each private slot as a test of its own; a slot whose name ends in _data supplies
// the rows for the slot named without that ending. Tests count requests in the server's log from
// zero, so they rely on the log being empty when they begin.
class ControllerTest : public test::ServerTest {
    Q_OBJECT

    void answer_state(const QByteArray& body, int delay_ms = 0) {
        // A delay keeps the request open long enough for a test to look at the app, or act on it,
        // while the fetch is still under way.
        server->on("POST", "/api/state", Answer{.body = body, .delay_ms = delay_ms});
    }

private slots:
    void starting_signed_out_shows_sign_in_without_asking_for_state() {
        App app(*server);
        app.start();
        QCOMPARE(app.main->view(), u"auth"_qs);
        // A request could still go out a little after start() returns, so the log is only read
        // once 100 ms have passed.
        test::expect_nothing_more_for(100);
        QCOMPARE(server->log_for("/api/state").size(), 0);
        QVERIFY(app.phone.calls.contains(u"disable_auto_quit"_qs));
    }

    void starting_with_a_token_loads_then_lands_at_home() {
        // The 150 ms delay leaves time to see the loading view before the answer moves the app on
        // to home.
        answer_state(snapshot(), 150);
        App app(*server, u"stored"_qs);
        app.start();
        QCOMPARE(app.main->view(), u"loading"_qs);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        QCOMPARE(server->log_for("/api/state").value(0).header("authorization"),
                 QByteArray("Bearer stored"));
        QCOMPARE(app.main->me().value(u"nickname"_qs).toString(), u"小安"_qs);
        // The snapshot body has no "status" field, so finding one here would mean that something
        // other than the server's data got into the state.
        QVERIFY(!app.main->state().contains(u"status"_qs));
    }

    void starting_against_an_unreachable_service_goes_offline_quietly() {
        // Stopped before the app exists, so even its first request finds nobody listening.
        server->stop();
        App app(*server, u"stored"_qs);
        app.start();
        QTRY_COMPARE(app.main->view(), u"offline"_qs);
        QCOMPARE(app.main->shell().status_text(), QString());
        QVERIFY(app.main->state().isEmpty());
    }

    void a_failed_fetch_reports_on_other_views_and_keeps_the_state_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("status");
        QTest::newRow("home") << u"home"_qs << u"服务响应无效"_qs;
        QTest::newRow("chat") << u"chat"_qs << u"服务响应无效"_qs;
        // The sign-in view stays silent about a failed fetch, so the expected note is empty there.
        QTest::newRow("sign-in") << u"auth"_qs << QString();
    }
    void a_failed_fetch_reports_on_other_views_and_keeps_the_state() {
        QFETCH(QString, view);
        QFETCH(QString, status);
        // The body is not JSON on top of the 502 status, so there is no error text from the server
        // to show and the general "invalid response" note is expected.
        server->on("POST", "/api/state", Answer{.status = 502, .body = "bad gateway"});
        App app(*server);
        app.start_on(view, json(snapshot()));
        app.mark_stale();
        QVERIFY(app.sync());
        QCOMPARE(app.main->view(), view);
        QCOMPARE(app.main->shell().status_text(), status);
        QCOMPARE(app.main->state(), json(snapshot()));
        // A failed fetch must leave the page, the bar and the connection text as they were, and
        // ask nothing of the fakes.
        QVERIFY(app.effects().isEmpty());
    }

    void decides_what_follows_a_snapshot_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("next_view");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("status");

        const QByteArray nameless = q("{'id':1,'nickname':''}");
        const QByteArray friend_ = q("[{'id':3,'accepted':true,'unread':0,'presence':'在线'}]");
        const QByteArray friend_away = q("[{'id':3,'accepted':true,'unread':0,'presence':'离线'}]");

        // The missing nickname wins over the view: the user was in a room, and the new snapshot
        // has none, yet the result is the editor and not home with a note.
        QTest::newRow("no nickname sends anyone to the editor")
            << u"room"_qs << snapshot(room("WAITING")) << snapshot("{}", "[]", nameless)
            << u"edit"_qs << QStringList{u"render"_qs} << QString();
        // The contacts do change here, but someone typing a nickname must not have the page
        // rebuilt under them, so no effect at all is expected.
        QTest::newRow("no nickname on the editor stays")
            << u"edit"_qs << snapshot("{}", "[]", nameless) << snapshot("{}", friend_, nameless)
            << u"edit"_qs << QStringList{} << QString();
        // These are the views from which a snapshot leads onward; the empty name stands for no
        // view chosen yet. Whether the goal is home or the room depends only on the room in the
        // new snapshot.
        for (const char* start : {"loading", "auth", "offline", ""}) {
            QTest::addRow("from '%s' to home", start)
                << QString::fromLatin1(start) << QByteArray("{}") << snapshot() << u"home"_qs
                << QStringList{u"render"_qs} << QString();
            QTest::addRow("from '%s' to the room", start)
                << QString::fromLatin1(start) << QByteArray("{}") << snapshot(room("WAITING"))
                << u"room"_qs << QStringList{u"render"_qs} << QString();
        }
        QTest::newRow("a vanished room leads home with a note")
            << u"room"_qs << snapshot(room("WAITING")) << snapshot() << u"home"_qs
            << QStringList{u"render"_qs} << u"你已离开房间或房间已解散"_qs;
        QTest::newRow("home redraws when the room changed")
            << u"home"_qs << snapshot() << snapshot(room("WAITING")) << u"home"_qs
            << QStringList{u"render"_qs} << QString();
        QTest::newRow("home only redraws the bar for other changes")
            << u"home"_qs << snapshot() << snapshot("{}", friend_) << u"home"_qs
            << QStringList{u"draw_nav"_qs} << QString();
        // Only the friend's presence differs between the two snapshots. The page is not rebuilt;
        // the connection text is redrawn and the thread loaded again.
        QTest::newRow("chat reloads its thread")
            << u"chat"_qs << snapshot("{}", friend_) << snapshot("{}", friend_away) << u"chat"_qs
            << QStringList{u"connection_status"_qs, u"load_chat"_qs} << QString();
        QTest::newRow("a guest opens the match the host started")
            << u"room"_qs << snapshot(room("WAITING")) << snapshot(room("PLAYING")) << u"room"_qs
            << QStringList{u"render"_qs, u"open_game"_qs} << QString();
        // The room was not waiting before, so the start is seen from the change to PLAYING with
        // match 10 after match 9.
        QTest::newRow("a guest opens a rematch")
            << u"room"_qs << snapshot(room("FINISHED")) << snapshot(room("PLAYING", 2, 10))
            << u"room"_qs << QStringList{u"render"_qs, u"open_game"_qs} << QString();
        // A note about the room (a refused start, say) goes with the room it was about.
        QTest::newRow("the host does not open it here")
            << u"room"_qs << snapshot(room("WAITING", 1)) << snapshot(room("PLAYING", 1))
            << u"room"_qs << QStringList{u"render"_qs} << CLEARED;
        QTest::newRow("the room changes under a note about it")
            << u"room"_qs << snapshot(room("FINISHED", 1)) << snapshot(room("WAITING", 1))
            << u"room"_qs << QStringList{u"render"_qs} << CLEARED;
        // The room is the same before and after and only a friend is added, so these rows show
        // that a change elsewhere in the snapshot is enough to rebuild such a page.
        for (const char* v : {"messages", "room", "profile"})
            QTest::addRow("%s is rebuilt", v)
                << QString::fromLatin1(v) << snapshot(room("WAITING"))
                << snapshot(room("WAITING"), friend_) << QString::fromLatin1(v)
                << QStringList{u"render"_qs} << QString();
        for (const char* v : {"leaderboard", "settings", "password", "find", "configure"})
            QTest::addRow("%s only redraws the bar", v)
                << QString::fromLatin1(v) << snapshot() << snapshot("{}", friend_)
                << QString::fromLatin1(v) << QStringList{u"draw_nav"_qs} << QString();
        QTest::newRow("an unchanged snapshot does nothing")
            << u"messages"_qs << snapshot() << snapshot() << u"messages"_qs << QStringList{}
            << QString();
    }
    void decides_what_follows_a_snapshot() {
        QFETCH(QString, view);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, next_view);
        QFETCH(QStringList, calls);
        QFETCH(QString, status);
        answer_state(after);
        App app(*server);
        app.start_on(view, json(before));
        app.mark_stale();
        // Gives the shell a note beforehand, so the test can tell a note that was kept from one
        // that was cleared or replaced.
        app.main->shell().tell(u"old note"_qs);
        // An empty status in a row has two meanings. If the view changed, the note must be gone;
        // if it stayed, "old note" must still be there. CLEARED covers the third case, same view
        // but no note, and has to be tested first, since once emptied it would look like the
        // second.
        if (status == CLEARED)
            status.clear();
        else if (view == next_view && status.isEmpty())
            status = u"old note"_qs;
        QVERIFY(app.sync());
        QCOMPARE(app.main->view(), next_view);
        QCOMPARE(app.effects(), calls);
        QCOMPARE(app.main->shell().status_text(), status);
        QCOMPARE(app.main->state(), json(after));
    }

    void a_running_game_follows_its_match_data() {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("newer revision is delivered")
            << snapshot(room("PLAYING", 2, 9, 2)) << QStringList{u"update_game_snapshot"_qs};
        QTest::newRow("another match closes the game")
            << snapshot(room("PLAYING", 2, 10, 1)) << QStringList{u"close_game"_qs};
        QTest::newRow("no room closes the game") << snapshot() << QStringList{u"close_game"_qs};
    }
    void a_running_game_follows_its_match() {
        QFETCH(QByteArray, after);
        QFETCH(QStringList, calls);
        answer_state(after);
        App app(*server);
        // The settings view is used because a snapshot neither rebuilds it nor opens a game from
        // it, so the call list holds just what happened to the running game.
        app.start_on(u"settings"_qs, json(snapshot(room("PLAYING", 2, 9, 1))));
        app.game->running = true;
        // Tells the bridge which match the game is playing and how far it has got. Against match 9
        // at revision 1, a room at match 9 with revision 2 is news for the same game, while match
        // 10 at revision 1 belongs to another one.
        app.bridge->set_context({{u"match_id"_qs, 9}, {u"revision"_qs, 1}});
        QVERIFY(app.sync());
        app.calls.removeAll(u"report_room_package"_qs);
        QCOMPARE(app.calls, calls);
    }

    // Callers that arrive during a fetch cannot make do with its answer, which may be older than
    // the change that made them ask. They share one further fetch instead, so four calls cost two
    // requests.
    void three_syncs_during_a_fetch_cost_one_more_fetch() {
        int served = 0;
        server->on("POST", "/api/state", [&](const LoggedRequest&) {
            ++served;
            // Each answer carries its own number in the nickname, which shows which fetch a caller
            // ended up with.
            const QByteArray me = q("{'id':1,'nickname':'n") + QByteArray::number(served) + "\"}";
            return Answer{.body = snapshot("{}", "[]", me), .delay_ms = 200};
        });
        App app(*server);
        app.start_on(u"home"_qs);

        QStringList seen;
        // The name is taken by value so that it lives in the coroutine's frame; a reference to the
        // temporary would dangle after the first suspension. The captures live in the lambda
        // object, so that object has to outlast the tasks.
        auto caller = [&](QString name) -> QCoro::Task<> {
            co_await app.main->sync();
            seen << name + u':' + app.main->me().value(u"nickname"_qs).toString();
        };
        auto first = caller(u"first"_qs);
        // Waits until the first request has reached the server. Its answer takes 200 ms, so the
        // three calls that follow fall within that fetch.
        QTRY_COMPARE(server->log_for("/api/state").size(), 1);
        auto a = caller(u"a"_qs);
        auto b = caller(u"b"_qs);
        auto c = caller(u"c"_qs);
        QTRY_COMPARE(seen.size(), 4);
        QCOMPARE(server->log_for("/api/state").size(), 2);
        // The callers that joined are answered as the loop ends, before its starter.
        QCOMPARE(seen, (QStringList{u"a:n2"_qs, u"b:n2"_qs, u"c:n2"_qs, u"first:n2"_qs}));
        QVERIFY(!app.main->syncing());
    }

    void closing_the_app_during_a_sync_is_safe() {
        answer_state(snapshot(), 300);
        auto app = std::make_unique<App>(*server, u"t"_qs);
        app->start();
        QTRY_COMPARE(server->log_for("/api/state").size(), 1);
        // Destroys the whole app while the sync is suspended; the 500 ms wait below then outlasts
        // the 300 ms answer, so a late resume on freed objects would happen inside this test.
        app.reset();
        // The answer arrives with nobody left to take it.
        test::expect_nothing_more_for(500);
        QCOMPARE(server->log_for("/api/state").size(), 1);
    }

    void sync_signed_out_returns_at_once() {
        answer_state(snapshot());
        App app(*server);
        // Only the shell is built and start() is not called, so that the whole server log, not
        // just /api/state, can be expected to stay empty.
        app.main->shell().build_shell([] {});
        QVERIFY(test::wait_for(app.main->sync(), 50));
        QCOMPARE(server->log().size(), 0);
    }

    void a_sign_out_during_the_loop_ends_it() {
        answer_state(snapshot(), 150);
        App app(*server);
        app.start_on(u"home"_qs);
        auto first = app.main->sync();
        QTRY_COMPARE(server->log_for("/api/state").size(), 1);
        bool second_done = false;
        auto waiter = [&]() -> QCoro::Task<> {
            co_await app.main->sync();
            second_done = true;
        };
        auto second = waiter();
        // Signing out while the first fetch is open has to cancel the extra fetch owed to the
        // second caller, and still wake that caller. Without the wake it would wait for good.
        app.main->net()->set_token(QString());
        QTRY_VERIFY(second_done);
        QCOMPARE(server->log_for("/api/state").size(), 1);
    }

    void the_unread_total_counts_incoming_requests_only() {
        App app(*server);
        app.main->set_state(
            json(snapshot("{}",
                          q("[\n            {'id':3,'accepted':true,'unread':4},\n            "
                            "{'id':4,'accepted':false,'sender':4,'unread':0},\n            "
                            "{'id':5,'accepted':false,'sender':1,'unread':0},\n            "
                            "{'id':6,'accepted':true}]"),
                          ME, 2)));
        // Four unread messages from contact 3, one request sent by contact 4, and two system
        // messages make 7. The request to contact 5 was sent by the user, id 1, and does not
        // count; contact 6 has no "unread" field and adds nothing.
        QCOMPARE(app.main->unread(), 4 + 1 + 2);
        app.main->set_state({});
        QCOMPARE(app.main->unread(), 0);
        // Without a profile every pending request counts as incoming.
        app.main->set_state(json(q("{'contacts':[{'id':5,'accepted':false,'sender':1}]}")));
        QCOMPARE(app.main->unread(), 1);
    }

    void the_message_sound_plays_only_on_a_rise() {
        QList<QByteArray> snapshots = {
            snapshot("{}", q("[{'id':3,'accepted':true,'unread':5}]")), // first: silent
            snapshot("{}", q("[{'id':3,'accepted':true,'unread':6}]")), // rise: sound
            snapshot("{}", q("[{'id':3,'accepted':true,'unread':2}]")), // drop: new base
            snapshot("{}", q("[{'id':3,'accepted':true,'unread':5}]")), // rise again: sound
            snapshot("{}", q("[{'id':3,'accepted':true,'unread':5}]"), ME, 0),
        };
        int index = 0;
        server->on("POST", "/api/state", [&](const LoggedRequest&) {
            // Requests past the end of the list get the last snapshot again, so an extra fetch
            // would not read outside it.
            return Answer::json(snapshots.value(index++, snapshots.last()));
        });
        App app(*server, u"t"_qs);
        app.start();
        // Attached before the event loop can deliver the first answer, so a sound wrongly played
        // for the first snapshot would be counted too.
        QSignalSpy played(app.main->shell().sounds, &SoundPlayer::played);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        QCOMPARE(app.main->message_count(), 5);
        QList<int> counts;
        for (int i = 1; i < 5; ++i) {
            QVERIFY(app.sync());
            counts << int(played.size());
        }
        // The counts after each sync: 5 to 6 plays once, 6 to 2 is silent, 2 to 5 plays again, and
        // 5 to 5 is silent. The third step shows that a drop lowers the base, as 5 is still below
        // the earlier peak of 6.
        QCOMPARE(counts, (QList<int>{1, 1, 2, 2}));
        QCOMPARE(played[0][0].toString(), u"msg_notify"_qs);
    }

    void with_sound_off_a_rise_plays_nothing() {
        answer_state(snapshot("{}", q("[{'id':3,'accepted':true,'unread':9}]")));
        App app(*server);
        app.bridge->set_preference(u"sound"_qs, false);
        app.start_on(u"home"_qs);
        QSignalSpy played(app.main->shell().sounds, &SoundPlayer::played);
        QVERIFY(app.sync());
        // The count moves on even when nothing is played, so switching the sound on later does not
        // start from an old number.
        QCOMPARE(app.main->message_count(), 9);
        QCOMPARE(played.size(), 0);
    }

    void a_revoked_session_signs_out_with_a_note() {
        server->on("POST", "/api/state", Answer::json(q("{'error':'expired'}"), 401));
        App app(*server, u"t"_qs);
        app.start();
        QTRY_COMPARE(app.main->view(), u"auth"_qs);
        QCOMPARE(app.main->shell().status_text(), u"登录已失效，请重新登录"_qs);
        QVERIFY(app.main->net()->token.isEmpty());
    }

    void signing_out_resets_every_flow_and_keeps_the_drafts() {
        App app(*server);
        app.start_on(u"home"_qs, json(snapshot()));
        Main& m = *app.main;
        Flows& f = m.flows();
        // From here on each piece of state gets a value unlike its default. Otherwise the
        // comparisons with an empty State after sign-out would hold even if nothing had been
        // reset.
        m.set_history(QStringList{u"home"_qs});
        m.set_tab_pages(json(q("{'home':{}}")));
        m.set_tab_name(u"profile"_qs);
        m.set_message_count(3);
        m.set_peer(3);
        f.profile->state() = {
            60, json(q("{'players':[]}")), u"x"_qs, QJsonArray{QJsonObject{}}, u"y"_qs, true};
        f.editor->state() = {Protocol::Profile{std::nullopt, u"a"_qs, std::nullopt},
                             {QImage(2, 2, QImage::Format_RGBA8888), QRect(0, 0, 2, 2)}};
        f.chat->state() = {QJsonArray{1}, u"draft"_qs};
        f.contacts->state() = {QJsonArray{1}};
        f.contacts->query_text = u"阿明"_qs;
        f.auth->reg_mode = true;
        f.home->state().download_id = u"duel"_qs;
        f.rules->edit(json(q("{'id':'duel'}")), u"r1"_qs, json(q("{'first_player':'RANDOM'}")));
        f.room->state().ready_pending = true;
        f.package_status->state().reporting_package = true;
        f.invitations->state().inviting = true;
        f.resync->state().channel_opened = true;
        f.chat->drafts.set(u"group"_qs, u"3"_qs, u"hello"_qs);
        f.join->pending.set(u"join"_qs, u"code"_qs, u"1234"_qs);
        // Saved to disk as well, because a pending join that was cleared only in memory would come
        // back at the next start.
        f.join->pending.save(m.data_path(u"pending.cfg"_qs));
        app.game->running = true;
        // What the sign-in view finds on disk when it is built.
        QStringList pending_when_shown{u"not built"_qs};
        // Replaces the recording page of the sign-in view for this test. It reads the file at the
        // moment it is built, which proves the order of clearing and showing.
        m.add_page(u"auth"_qs, [&] {
            ConfigStore stored;
            stored.load(m.data_path(u"pending.cfg"_qs));
            pending_when_shown = stored.sections();
        });
        const int rank_request = f.profile->rank_request();

        m.net()->set_token(QString());
        m.signed_out();

        QCOMPARE(m.view(), u"auth"_qs);
        QVERIFY(m.history().isEmpty());
        QVERIFY(m.tab_pages().isEmpty());
        QCOMPARE(m.tab_name(), u"home"_qs);
        QVERIFY(m.state().isEmpty());
        QCOMPARE(m.message_count(), 0);
        QVERIFY(f.profile->state() == ProfileScreens::State{});
        // The request counter goes up instead of back to its start, so a number handed out before
        // sign-out does not match the current one afterwards.
        QCOMPARE(f.profile->rank_request(), rank_request + 1);
        QVERIFY(f.editor->state() == ProfileEditor::State{});
        QVERIFY(f.chat->state() == ChatThread::State{});
        QVERIFY(f.contacts->state() == Contacts::State{});
        QVERIFY(f.home->state() == HomeScreen::State{});
        QVERIFY(f.rules->state() == RoomRules::State{});
        QVERIFY(f.room->state() == RoomScreen::State{});
        QVERIFY(f.package_status->state() == PackageStatus::State{});
        QVERIFY(f.invitations->state() == Invitations::State{});
        QVERIFY(f.resync->state() == Resync::State{});
        // The game closed on the old snapshot, before it was dropped.
        QCOMPARE(app.calls.filter(u"close_game"_qs).size(), 1);
        QVERIFY(app.game->closed_with_state);
        // The pending join was cleared on disk before the sign-in view came.
        QCOMPARE(pending_when_shown, QStringList{});
        QVERIFY(f.join->pending.sections().isEmpty());
        // Kept: the chat partner, the search text, the form mode and the drafts.
        QCOMPARE(m.peer(), 3);
        QCOMPARE(f.contacts->query_text, u"阿明"_qs);
        QVERIFY(f.auth->reg_mode);
        QCOMPARE(f.chat->drafts.get_string(u"group"_qs, u"3"_qs), u"hello"_qs);
    }

    void a_pending_join_resumes_only_for_its_owner_outside_a_room_data() {
        QTest::addColumn<int>("owner");
        QTest::addColumn<QByteArray>("room_json");
        QTest::addColumn<bool>("resumed");
        // Owner 1 matches the id in ME. When the join may not be resumed, the other rows expect it
        // to be dropped, not kept for later.
        QTest::newRow("owner, no room") << 1 << QByteArray("{}") << true;
        QTest::newRow("another account") << 7 << QByteArray("{}") << false;
        QTest::newRow("owner already in a room") << 1 << room("WAITING") << false;
    }
    void a_pending_join_resumes_only_for_its_owner_outside_a_room() {
        QFETCH(int, owner);
        QFETCH(QByteArray, room_json);
        QFETCH(bool, resumed);
        answer_state(snapshot(room_json));
        App app(*server, u"t"_qs);
        ConfigStore pending;
        pending.set(u"join"_qs, u"owner"_qs, owner);
        pending.set(u"join"_qs, u"code"_qs, u"4321"_qs);
        // Written after the data folder exists but before start(), so that the app finds it as
        // something left from an earlier run.
        pending.save(app.data.filePath(u"pending.cfg"_qs));
        app.start();
        // The decision needs the user's id and room from the first snapshot, so it can only be
        // checked once the loading view is gone.
        QTRY_VERIFY(app.main->view() != u"loading"_qs);
        QCOMPARE(app.calls.contains(u"resume_join"_qs), resumed);
        QCOMPARE(app.join->pending.has_section(u"join"_qs), resumed);
        ConfigStore stored;
        stored.load(app.data.filePath(u"pending.cfg"_qs));
        // The file has to agree with memory: a refused join is removed from both, and a resumed
        // one stays in both.
        QCOMPARE(stored.has_section(u"join"_qs), resumed);
    }

    void mutate_syncs_after_success_and_reports_failure() {
        // The first request gets the error and the second the plain success. Both are sent in the
        // same way, so it is the "error" field in the body that makes the first one fail.
        server->on("POST", "/api/ready",
                   QList<Answer>{Answer::json(q("{'error':'房间已开始'}")), Answer::json("{}")});
        answer_state(snapshot());
        App app(*server);
        app.start_on(u"room"_qs);

        Protocol::Ready ready;
        ready.ready = true;
        auto failed = test::wait_for(app.main->mutate(ready));
        QCOMPARE(failed, std::optional<bool>(false));
        QCOMPARE(app.main->shell().status_text(), u"房间已开始"_qs);
        // A refused change altered nothing on the server, so no new snapshot is fetched.
        QCOMPARE(server->log_for("/api/state").size(), 0);

        auto done = test::wait_for(app.main->mutate(ready));
        QCOMPARE(done, std::optional<bool>(true));
        // The fetch is already done when mutate() returns, so its caller can read the new state
        // straight away.
        QCOMPARE(server->log_for("/api/state").size(), 1);
        QVERIFY(!app.main->state().isEmpty());
        // Fields that were not set are still sent, with null for the room and 0 for the selection.
        // Index 1 is the second request, the one that succeeded.
        QCOMPARE(server->log_for("/api/ready").value(1).body,
                 QByteArray(q("{'ready':true,'room_id':null,'selection':0}")));
    }

    void nonces_are_32_lower_case_hex_digits_and_differ() {
        const QRegularExpression shape(u"^[0-9a-f]{32}$"_qs);
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString n = Main::nonce();
            QVERIFY2(shape.match(n).hasMatch(), qPrintable(n));
            seen.insert(n);
        }
        // With 32 random hex digits a repeat among 50 is practically impossible, so a smaller set
        // points to a generator that restarts or runs short of randomness.
        QCOMPARE(seen.size(), 50);
    }

    void contact_finds_by_integer_id() {
        App app(*server);
        // An unknown id gives an empty object, even before any state has been set, so callers need
        // no separate check for missing contacts.
        QVERIFY(app.main->contact(3).isEmpty());
        app.main->set_state(
            json(q("{'contacts':[{'id':3.0,'nickname':'a'},{'id':4,'nickname':'b'},\n              "
                   "                                 {'id':4,'nickname':'dup'}]}")));
        // JSON numbers may arrive as 3.0, which still has to match the integer 3. Where an id
        // occurs twice the first entry wins, so 4 gives "b" and not "dup".
        QCOMPARE(app.main->contact(3).value(u"nickname"_qs).toString(), u"a"_qs);
        QCOMPARE(app.main->contact(4).value(u"nickname"_qs).toString(), u"b"_qs);
        QVERIFY(app.main->contact(5).isEmpty());
    }

    void going_to_the_background_saves_a_typed_draft_at_once() {
        App app(*server);
        app.start();
        const QString path = app.main->data_path(u"drafts.cfg"_qs);
        app.phone.pause();
        // A running draft timer is what marks a draft as not yet saved. Here it was never started,
        // so pausing leaves no file behind.
        QVERIFY2(!QFile::exists(path), "nothing was due, so nothing is written");
        QVERIFY(!app.main->flows().notifications->app_visible);
        app.phone.resume();
        QVERIFY(app.main->flows().notifications->app_visible);

        app.main->flows().chat->drafts.set(u"group"_qs, u"3"_qs, u"半句话"_qs);
        // Started by hand because the draft is put straight into the store, past the code that
        // reacts to typing.
        app.main->flows().chat->draft_timer->start();
        app.phone.pause();
        QVERIFY(QFile::exists(path));
        // The save takes the place of the one the timer was waiting for, so the timer must be
        // stopped or it would write the same drafts again.
        QVERIFY(!app.main->flows().chat->draft_timer->isActive());
        ConfigStore stored;
        QVERIFY(stored.load(path));
        QCOMPARE(stored.get_string(u"group"_qs, u"3"_qs), u"半句话"_qs);
    }

    void quitting_saves_a_typed_draft() {
        App app(*server);
        app.start();
        app.main->flows().chat->drafts.set(u"g"_qs, u"1"_qs, u"bye"_qs);
        app.main->flows().chat->draft_timer->start();
        // The exit comes while the timer is still running, so the draft survives only if quitting
        // writes it without waiting for the timer.
        app.phone.exit();
        QVERIFY(QFile::exists(app.main->data_path(u"drafts.cfg"_qs)));
    }

    void drafts_and_pending_joins_are_restored_at_start() {
        App app(*server);
        ConfigStore drafts;
        drafts.set(u"g"_qs, u"2"_qs, u"kept"_qs);
        drafts.save(app.data.filePath(u"drafts.cfg"_qs));
        app.start();
        QCOMPARE(app.main->flows().chat->drafts.get_string(u"g"_qs, u"2"_qs), u"kept"_qs);
        // Loading drafts must not count as typing, or each start would lead to a needless write.
        // The interval checked next means that typed text is at most about 400 ms from being saved
        // once the timer runs.
        QVERIFY(!app.main->flows().chat->draft_timer->isActive());
        QCOMPARE(app.main->flows().chat->draft_timer->interval(), 400);
    }
};

// Supplies main() with a QApplication, which the widgets in the shell need. The moc include after
// it is required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(ControllerTest)
#include "controller_test.moc"
