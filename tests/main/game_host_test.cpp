/*
 * Runs a whole app against a scripted server and checks how a match's game scene is opened, fed
 * with snapshots, sent moves from, and closed. A test sets the room in the state the server
 * returns, lets the app sync, and opens the game with a snapshot of that match. The small test
 * game records the context it was started with and the events it receives, and the tests read both
 * back as JSON. Changes of the room reach the app either by a sync the test asks for or by an
 * event pushed from the server.
 */
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "main/rooms/game_host.h"
#include "main/rooms/room_screen.h"
#include "network/network.h"
#include "packages/packages.h"
#include "support/json_text.h"
#include "support/scene.h"
#include "support/server_test.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QResource>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using test::json;
using test::q;

namespace {

const QString GAME = u"host_game"_qs;
const QString BROKEN = u"host_broken"_qs;

// The static makes registration happen once per process, though routes asks for it repeatedly;
// later calls return the first result. If the first package fails to register, the second is not
// tried.
bool mount_test_games() {
    static const bool mounted = QResource::registerResource(QStringLiteral(HOST_GAME_PCK)) &&
                                QResource::registerResource(QStringLiteral(HOST_BROKEN_PCK));
    return mounted;
}

// The signed-in player is user 1, "小安".
const QByteArray ME = q("{'id':1,'username':'xiaoan','nickname':'小安','avatar':3,"
                        "'avatar_hash':'','short_id':'123456'}");
const QByteArray MEMBERS = q("[{'id':1,'nickname':'小安','avatar':3,'ready':true},"
                             "{'id':2,'nickname':'阿明','avatar':5,'ready':true}]");

// The defaults describe a running match 9 at revision 1 with the signed-in player as host. Tests
// copy a room and change single fields, so that two states differ only in what the test is about.
struct Room {
    QByteArray phase = "PLAYING";
    int host = 1;
    int match = 9;
    int revision = 1;
    QString game = GAME;
    QByteArray members = MEMBERS;

    // Values are spliced in as they are, without escaping, so game and phase must not contain
    // quotes and members must already be valid JSON.
    QByteArray json() const {
        return q("{'id':5,'code':'1234','game_id':'") + game.toUtf8() + q("','rules':'r1',") +
               q("'phase':'") + phase + q("','host':") + QByteArray::number(host) +
               q(",'members':") + members + q(",'max_players':2,'min_players':2,'match_id':") +
               QByteArray::number(match) + q(",'revision':") + QByteArray::number(revision) +
               q(",'selection':0,'game_config':{'move_time_sec':'30'}}");
    }
};

// The room is inserted as raw JSON; passing "{}" gives the state of a player who is in no room.
QByteArray state_with(const QByteArray& room) {
    return q("{'me':") + ME + q(",'room':") + room +
           q(",'contacts':[],'system':{'unread':0,'can_publish':false},"
             "'online_summary':{'wins':0,'losses':0,'draws':0,'best_streak':0}}");
}

// Turn and board are derived from the revision, so a delivered snapshot shows which answer it came
// from: snapshot(9, 4) carries turn 4 and board "r4".
QByteArray snapshot(int match, int revision) {
    return q("{'id':") + QByteArray::number(match) + q(",'revision':") +
           QByteArray::number(revision) + q(",'snapshot':{'turn':") + QByteArray::number(revision) +
           q(",'board':'r") + QByteArray::number(revision) + q("'}}");
}

// Text that is not a JSON array gives an empty array, so a bad value shows up as a wrong count.
QJsonArray json_array(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// Made before the app and gone after it: the app's controller sits in this
// window, and the game's scene is attached beside it.
struct Window {
    ManualClock clock;
    QWidget window;
};

// One app signed in on a data folder of its own, in a window, pointed at the
// test server; time stands still, so no catalog retry runs.
struct App : Window, test::DeploymentFolder, test::TestApp<> {
    // The order of the base classes matters: the clock in Window and the folder in
    // DeploymentFolder must exist before TestApp is built from them, and they are destroyed after
    // it.
    explicit App(TestServer& server)
        : DeploymentFolder(server), TestApp(folder.path(), u"token-1"_qs, nullptr, &clock) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&main->shell());
        window.resize(400, 860);
        main->start();
        window.show();
        // Room::json names the rules 'r1', so the same value is made active for both test games;
        // without it they would count as not installed.
        main->packs()->active_rules.insert(GAME, QJsonValue(u"r1"_qs));
        main->packs()->active_rules.insert(BROKEN, QJsonValue(u"r1"_qs));
    }
    GameHost& host() { return *main->flows().game; }
    // Null while no scene is attached, and also when the scene's root is not a visual item. Tests
    // poll this to learn that a game has opened.
    QQuickItem* game() {
        GameHost& h = host();
        return h.active_scene ? qobject_cast<QQuickItem*>(h.active_scene->rootObject()) : nullptr;
    }
    // Scenes still attached to the window (a closed one goes at the next turn).
    int scenes() const {
        // Visibility is judged relative to the window, so a closed scene that is hidden but not
        // yet deleted is not counted. Tests that need the deletion itself look at findChildren
        // instead.
        int count = 0;
        for (auto* scene : window.findChildren<QQuickWidget*>())
            count += scene->isVisibleTo(&window) ? 1 : 0;
        return count;
    }
    // Without a game this is empty instead of an error, so it can be polled while a game is
    // opening or closing.
    QJsonArray events() {
        return game() ? json_array(game()->property("events").toString()) : QJsonArray();
    }
    QJsonArray played() {
        return game() ? json_array(game()->property("played").toString()) : QJsonArray();
    }
    bool sync() { return test::wait_for(main->sync()); }

    // Presses the game's button where a finger would.
    bool press(const QString& text) {
        return test::tap(host().active_scene, test::scene_button(game(), text));
    }
};

} // namespace

class GameHostTest : public test::ServerTest {
    Q_OBJECT

    QByteArray state_body;
    QList<Answer> snapshots;

    void routes() override {
        QVERIFY(mount_test_games());
        snapshots.clear();
        state_body = state_with(Room{}.json());
        // The handler reads state_body at each request, so a test changes what the next sync
        // returns just by assigning to it. The snapshot answer is fixed instead and is replaced by
        // registering the path again.
        server->on("POST", "/api/state",
                   [this](const LoggedRequest&) { return Answer::json(state_body); });
        server->on("POST", "/api/snapshot", Answer::json(snapshot(9, 1)));
    }

    // An app on the room view of `room`.
    std::unique_ptr<App> app_in(const Room& room) {
        // The state must be in place before the app first syncs. A null result means the sync
        // failed or the catalog check did not finish within 5 seconds, so callers verify the
        // pointer before using it.
        state_body = state_with(room.json());
        auto app = std::make_unique<App>(*server);
        if (!app->sync())
            return {};
        if (!QTest::qWaitFor([&] { return !app->main->flows().catalog->checking_catalog; }, 5000))
            return {};
        return app;
    }
    // An app whose game for `room` is open.
    std::unique_ptr<App> app_playing(const Room& room = {}) {
        // The snapshot has to carry the room's own match id, otherwise the game would not open.
        // Opening uses one snapshot request, which tests have to include when they count requests
        // afterwards.
        server->on("POST", "/api/snapshot", Answer::json(snapshot(room.match, room.revision)));
        auto app = app_in(room);
        if (!app)
            return {};
        app->host().open_game();
        if (!QTest::qWaitFor([&] { return app->game() != nullptr; }, 5000))
            return {};
        return app;
    }
    // Gives an empty object when fewer requests were made, so a missing request fails the
    // comparison instead of reading past the end of the log.
    QJsonObject body_of(const QByteArray& path, int at = 0) const {
        const QList<LoggedRequest> log = server->log_for(path);
        return at < log.size() ? json(log[at].body) : QJsonObject();
    }

private slots:
    void opening_twice_quickly_starts_one_game_with_the_whole_context() {
        // The 150 ms delay keeps the first answer outstanding while open_game is called again, so
        // two requests overlap.
        server->on("POST", "/api/snapshot", Answer{.body = snapshot(9, 1), .delay_ms = 150});
        auto app = app_in(Room{});
        QVERIFY(app);
        QSignalSpy play(app->bridge.get(), &PlatformBridge::play_requested);
        app->host().open_game();
        app->host().open_game();
        QTRY_COMPARE(server->log_for("/api/snapshot").size(), 2);
        QCOMPARE(body_of("/api/snapshot"), json(q("{'room_id':5}")));
        QTRY_VERIFY(app->game());
        // Both requests go out, so the second answer is still able to start a second game; the
        // wait gives it time to do so before the counts are checked.
        test::expect_nothing_more_for(300);
        QCOMPARE(app->scenes(), 1);
        QCOMPARE(play.size(), 1);
        QCOMPARE(app->played().size(), 1);
        QVERIFY(app->main->shell().isHidden());
        QCOMPARE(app->main->shell().status_text(), QString());

        const QVariantMap context = app->bridge->context();
        // The context combines the room, the snapshot and a shortened player: 'me' has no username
        // and no avatar_hash, though the state sends both.
        const QJsonObject expected =
            json(q("{'mode':'online','room_id':5,'players':") + MEMBERS +
                 q(",'host_id':1,'game_config':{'move_time_sec':'30'},'match_id':9,'revision':1,"
                   "'font_scale':1,"
                   "'snapshot':{'turn':1,'board':'r1'},"
                   "'me':{'id':1,'nickname':'小安','avatar':3,'short_id':'123456'}}"));
        QCOMPARE(QJsonObject::fromVariantMap(context), expected);
        QCOMPARE(app->played()[0].toObject(), expected);
        // The game could read the context as soon as it was made.
        QVariant first_context;
        QMetaObject::invokeMethod(app->game(), "first_context_json",
                                  Q_RETURN_ARG(QVariant, first_context));
        QCOMPARE(json(first_context.toString().toUtf8()), expected);

        // The scene covers the window and follows its size.
        QCOMPARE(app->host().active_scene->geometry(), app->window.rect());
        app->window.resize(500, 700);
        // The scene takes its new size only after events have run, hence the retrying comparison.
        QTRY_COMPARE(app->host().active_scene->geometry(), QRect(0, 0, 500, 700));
        QCOMPARE(app->game()->size(), QSizeF(500, 700));
    }

    void opening_frees_the_tutorial_on_show() {
        auto app = app_in(Room{});
        QVERIFY(app);
        QPointer<QWidget> book = new QWidget(&app->main->shell());
        app->main->flows().room->room_book = book;
        app->host().open_game();
        // The pointer in the room screen must be empty as soon as open_game returns, while the
        // widget itself may be deleted a little later, which the next line waits for.
        QVERIFY(!app->main->flows().room->room_book);
        QTRY_VERIFY(!book);
        QTRY_VERIFY(app->game());
    }

    void quitting_during_a_game_frees_its_scene_while_the_engine_exists_data() {
        QTest::addColumn<bool>("closed");
        QTest::newRow("running") << false;
        // Its deferred deletion has not run yet.
        QTest::newRow("just closed") << true;
    }
    void quitting_during_a_game_frees_its_scene_while_the_engine_exists() {
        QFETCH(bool, closed);
        auto app = app_playing();
        QVERIFY(app);
        // A QPointer turns null when the widget is destroyed, so it can be checked after the app
        // has gone.
        QPointer<QQuickWidget> scene = app->host().active_scene;
        if (closed)
            app->host().close_game();
        // In the "just closed" row this shows that close_game only schedules the deletion; the
        // scene is still alive here.
        QVERIFY(scene);
        // No event loop runs between this line and the check, so the app's destructor has to
        // delete the scene itself and cannot leave it to a deferred deletion.
        app->main.reset();
        QVERIFY(!scene);
        QCOMPARE(app->window.findChildren<QQuickWidget*>().size(), 0);
    }

    void an_answer_for_another_match_starts_nothing_and_shows_nothing() {
        // The room is in match 9 and the answer is for match 8, as when the match changes while a
        // request is under way.
        server->on("POST", "/api/snapshot", Answer::json(snapshot(8, 4)));
        auto app = app_in(Room{});
        QVERIFY(app);
        QSignalSpy play(app->bridge.get(), &PlatformBridge::play_requested);
        app->host().open_game();
        QTRY_COMPARE(server->log_for("/api/snapshot").size(), 1);
        test::expect_nothing_more_for(200);
        QVERIFY(!app->host().game_running());
        QCOMPARE(app->scenes(), 0);
        QCOMPARE(play.size(), 0);
        QVERIFY(app->bridge->context().isEmpty());
        QVERIFY(!app->main->shell().isHidden());
        QCOMPARE(app->main->shell().status_text(), QString());
        QCOMPARE(app->main->view(), u"room"_qs);
    }

    // The columns include the number of snapshot requests, which shows how far the opening got: a
    // missing package is refused before the server is asked, while a broken entry scene is noticed
    // only after the snapshot has arrived.
    void a_game_that_cannot_open_leaves_the_controller_on_show_with_the_reason_data() {
        QTest::addColumn<QString>("game");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("error");
        QTest::newRow("the snapshot is refused")
            << GAME << true << q("{'error':'房间里没有进行中的对局'}") << 1
            << u"房间里没有进行中的对局"_qs;
        QTest::newRow("the package is not installed")
            << u"host_missing"_qs << false << snapshot(9, 1) << 0 << u"请先安装兼容版本"_qs;
        QTest::newRow("the entry scene is no visual item")
            << BROKEN << true << snapshot(9, 1) << 1 << GameHost::CANNOT_START;
    }
    void a_game_that_cannot_open_leaves_the_controller_on_show_with_the_reason() {
        QFETCH(QString, game);
        QFETCH(bool, ready);
        QFETCH(QByteArray, answer);
        QFETCH(int, requests);
        QFETCH(QString, error);
        // The status follows from the body: an answer that contains "error" goes out as 404, a
        // snapshot as 200.
        server->on("POST", "/api/snapshot",
                   Answer::json(answer, answer.contains("error") ? 404 : 200));
        Room room;
        room.game = game;
        auto app = app_in(room);
        QVERIFY(app);
        if (!ready)
            app->main->packs()->active_rules.remove(game);
        QSignalSpy play(app->bridge.get(), &PlatformBridge::play_requested);
        app->host().open_game();
        QTRY_COMPARE(app->main->shell().status_text(), error);
        QCOMPARE(server->log_for("/api/snapshot").size(), requests);
        test::expect_nothing_more_for(100);
        QVERIFY(!app->host().game_running());
        // Unlike scenes(), this also finds hidden widgets, so a half-made scene that was only
        // hidden would fail here.
        QCOMPARE(app->window.findChildren<QQuickWidget*>().size(), 0);
        QCOMPARE(play.size(), 0);
        QVERIFY(app->bridge->context().isEmpty());
        QVERIFY(!app->main->shell().isHidden());
        QCOMPARE(app->main->view(), u"room"_qs);
    }

    void revisions_reach_the_game_in_order_and_once_when_answers_overlap() {
        auto app = app_playing();
        QVERIFY(app);
        // Each update takes the next answer; the later ones arrive first.
        server->on("POST", "/api/snapshot",
                   QList<Answer>{{.body = snapshot(9, 3), .delay_ms = 400},
                                 {.body = snapshot(9, 2)},
                                 {.body = snapshot(9, 4), .delay_ms = 200},
                                 {.body = snapshot(9, 1)},
                                 {.body = snapshot(8, 7)},
                                 {.body = snapshot(9, 4), .delay_ms = 300}});
        // All six requests start before the event loop can deliver an answer. Revision 2 is
        // answered at once, together with the outdated 1 and the foreign match 8; 4 follows after
        // 200 ms, its repeat after 300 ms, and 3 arrives last, when it is already too old.
        for (int i = 0; i < 6; ++i)
            app->host().update_game_snapshot();
        // One request from opening the game and six from the loop.
        QTRY_COMPARE(server->log_for("/api/snapshot").size(), 1 + 6);
        test::expect_nothing_more_for(800);
        QList<qint64> seen;
        for (const QJsonValue& event : app->events())
            seen << event.toObject().value(u"revision"_qs).toInteger();
        // Revision 2 may or may not be seen, depending on the order of arrival, so the check is on
        // the rules: rising, without repeats, ending at 4, and without 7 from the other match or
        // the outdated 1.
        QVERIFY2(std::is_sorted(seen.begin(), seen.end()) &&
                     std::adjacent_find(seen.begin(), seen.end()) == seen.end() &&
                     seen.last() == 4 && !seen.contains(7) && !seen.contains(1),
                 qPrintable(QString::fromUtf8(QJsonDocument(app->events()).toJson())));
        // The bridge's context moves along with the events, so a game that reads it later finds
        // revision 4 and not the one it was started with.
        QCOMPARE(app->bridge->context().value(u"revision"_qs).toLongLong(), 4);
        QCOMPARE(QJsonObject::fromVariantMap(app->bridge->context().value(u"snapshot"_qs).toMap()),
                 json(q("{'turn':4,'board':'r4'}")));
        // The game gets the whole answer, with the HTTP status added to it, and not just the inner
        // snapshot.
        QJsonObject whole = json(snapshot(9, 4));
        whole[u"status"_qs] = 200;
        QCOMPARE(app->events().last().toObject(), whole);
    }

    void a_newer_revision_in_the_state_feeds_the_game_and_an_equal_one_does_not() {
        auto app = app_playing();
        QVERIFY(app);
        Room moved;
        // The game was opened at revision 1, so 2 in the state is what makes the app ask for a
        // snapshot.
        moved.revision = 2;
        state_body = state_with(moved.json());
        server->on("POST", "/api/snapshot", Answer::json(snapshot(9, 2)));
        QVERIFY(app->sync());
        QTRY_COMPARE(app->events().size(), 1);
        QCOMPARE(app->events()[0].toObject().value(u"revision"_qs).toInteger(), 2);

        // The state changed elsewhere, the match did not: nothing is asked.
        state_body = state_with(moved.json());
        // A changed win count makes the state differ from the last one while the room stays the
        // same, so the sync has something new but nothing for the game.
        state_body.replace("\"wins\":0", "\"wins\":1");
        const qsizetype asked = server->log_for("/api/snapshot").size();
        QVERIFY(app->sync());
        test::expect_nothing_more_for(200);
        QCOMPARE(server->log_for("/api/snapshot").size(), asked);
        // An answer with the revision the game already has is not delivered.
        app->host().update_game_snapshot();
        // A direct call does send a request, unlike the sync above; the answer is dropped because
        // its revision 2 is the one the game already has.
        QTRY_COMPARE(server->log_for("/api/snapshot").size(), asked + 1);
        test::expect_nothing_more_for(200);
        QCOMPARE(app->events().size(), 1);
        QVERIFY(app->game());
    }

    void a_move_is_sent_with_the_games_revision_and_nonce_then_the_snapshot_follows() {
        auto app = app_playing();
        QVERIFY(app);
        server->on("POST", "/api/command", Answer::json(q("{'ok':true}")));
        server->on("POST", "/api/snapshot", Answer::json(snapshot(9, 2)));
        QVERIFY(app->press(u"落子"_qs));
        QTRY_COMPARE(app->events().size(), 1);
        // The move carries revision 1, the one the game was showing when the button was pressed,
        // even though the server already answers with 2.
        QCOMPARE(body_of("/api/command"),
                 json(q("{'room_id':5,'match_id':9,'revision':1,'nonce':'move-1',"
                        "'payload':{'cell':7}}")));
        QCOMPARE(app->events()[0].toObject().value(u"revision"_qs).toInteger(), 2);
        QVERIFY(!app->events()[0].toObject().contains(u"error"_qs));
    }

    void a_refused_move_gives_the_game_the_error_alone_then_the_current_snapshot_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("events");
        // The second number is the count of events. With the match at revision 2 the game gets the
        // error and then the snapshot; at revision 1 it already has that snapshot, so only the
        // error arrives.
        QTest::newRow("the match moved on") << 2 << 2;
        QTest::newRow("the match stands") << 1 << 1;
    }
    void a_refused_move_gives_the_game_the_error_alone_then_the_current_snapshot() {
        QFETCH(int, current);
        QFETCH(int, events);
        auto app = app_playing();
        QVERIFY(app);
        server->on("POST", "/api/command", Answer::json(q("{'error':'还没轮到你'}"), 409));
        server->on("POST", "/api/snapshot", Answer::json(snapshot(9, current)));
        QVERIFY(app->press(u"落子"_qs));
        // One request from opening and one after the refusal: the current snapshot is fetched even
        // when it turns out to be nothing new.
        QTRY_COMPARE(server->log_for("/api/snapshot").size(), 2);
        QTRY_COMPARE(app->events().size(), events);
        test::expect_nothing_more_for(200);
        QCOMPARE(app->events().size(), events);
        // The error comes without a status or a snapshot, so the game can tell it from an update.
        QCOMPARE(app->events()[0].toObject(), json(q("{'error':'还没轮到你'}")));
        if (events == 2)
            QCOMPARE(app->events()[1].toObject().value(u"revision"_qs).toInteger(), current);
        // The refusal belongs to the game; nothing may be left behind on the hidden controller.
        QCOMPARE(app->main->shell().status_text(), QString());
        QVERIFY(app->game());
    }

    void a_move_from_a_game_whose_room_was_left_sends_nothing() {
        auto app = app_playing();
        QVERIFY(app);
        server->on("POST", "/api/command", Answer::json(q("{'ok':true}")));
        QPointer<QQuickItem> game = app->game();
        state_body = state_with("{}");
        QVERIFY(app->sync());
        QVERIFY(!app->host().game_running());
        QCOMPARE(app->main->view(), u"home"_qs);
        // The scene is freed later; a move it makes meanwhile goes nowhere.
        QVERIFY(game);
        // The move is tried both ways, through the game's own function and straight through the
        // bridge, in the gap after the close and before the scene is deleted.
        QMetaObject::invokeMethod(game, "move", Q_ARG(QVariant, 3));
        app->bridge->submit_command({{u"cell"_qs, 4}}, u"late"_qs);
        test::expect_nothing_more_for(200);
        QVERIFY(!game);
        QCOMPARE(server->log_for("/api/command").size(), 0);
    }

    void a_move_while_in_no_room_sends_nothing() {
        auto app = app_playing();
        QVERIFY(app);
        // The room is emptied in the state directly and without a sync, so the game stays open and
        // the press really reaches a running game.
        app->main->set_state_value(u"room"_qs, QJsonObject());
        QVERIFY(app->press(u"落子"_qs));
        test::expect_nothing_more_for(200);
        QCOMPARE(server->log_for("/api/command").size(), 0);
        QVERIFY(app->game());
    }

    void closing_shows_the_room_or_home_and_empties_the_context_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("view");
        QTest::newRow("the game returns") << u"return"_qs << u"room"_qs;
        QTest::newRow("back request") << u"back"_qs << u"room"_qs;
        QTest::newRow("the room is gone") << u"no room"_qs << u"home"_qs;
        QTest::newRow("another match") << u"other match"_qs << u"room"_qs;
        QTest::newRow("a close outside any room") << u"left then closed"_qs << u"home"_qs;
    }
    void closing_shows_the_room_or_home_and_empties_the_context() {
        QFETCH(QString, how);
        QFETCH(QString, view);
        auto app = app_playing();
        QVERIFY(app);
        QVERIFY(app->main->shell().isHidden());
        if (how == u"return") {
            QVERIFY(app->press(u"返回大厅"_qs));
        } else if (how == u"back") {
            app->main->window_back();
        } else if (how == u"no room") {
            state_body = state_with("{}");
            QVERIFY(app->sync());
        } else if (how == u"other match") {
            Room next;
            // Only the match id changes. The snapshot route still answers for match 9, which
            // cannot start match 10, so no new game hides the room view.
            next.match = 10;
            state_body = state_with(next.json());
            QVERIFY(app->sync());
        } else {
            // Emptying the room first means that close_game finds no room to return to and has to
            // choose home.
            app->main->set_state_value(u"room"_qs, QJsonObject());
            app->host().close_game();
        }
        // The scene disappears from view first; its deletion comes later and is awaited at the
        // end.
        QTRY_COMPARE(app->scenes(), 0);
        QVERIFY(!app->host().game_running());
        QVERIFY(app->bridge->context().isEmpty());
        QVERIFY(!app->main->shell().isHidden());
        QCOMPARE(app->main->view(), view);
        QTRY_COMPARE(app->window.findChildren<QQuickWidget*>().size(), 0);
    }

    void signing_out_during_a_game_closes_it_before_the_sign_in_view() {
        auto app = app_playing();
        QVERIFY(app);
        QString view_when_closed;
        connect(app->bridge.get(), &PlatformBridge::context_changed, this, [&] {
            // Records the view at the moment the context is emptied, which is when the game
            // closes. It must still be the room, because the sign-in view may only follow after
            // that.
            if (app->bridge->context().isEmpty())
                view_when_closed = app->main->view();
        });
        app->main->net()->set_token(QString());
        app->main->signed_out();
        QCOMPARE(view_when_closed, u"room"_qs);
        QCOMPARE(app->main->view(), u"auth"_qs);
        QVERIFY(!app->host().game_running());
        QVERIFY(!app->main->shell().isHidden());
        QTRY_COMPARE(app->window.findChildren<QQuickWidget*>().size(), 0);
    }

    void a_guests_game_opens_when_the_room_starts_and_reopens_for_the_hosts_rematch() {
        Room waiting;
        waiting.phase = "WAITING";
        // Player 2 is the host, which makes the signed-in player 1 a guest.
        waiting.host = 2;
        auto app = app_in(waiting);
        QVERIFY(app);
        // An event pushed before the connection stands would reach nobody, so the test waits for
        // it first.
        QTRY_VERIFY(app->main->net()->connected);
        QCOMPARE(app->main->view(), u"room"_qs);

        Room playing = waiting;
        playing.phase = "PLAYING";
        state_body = state_with(playing.json());
        server->on("POST", "/api/snapshot", Answer::json(snapshot(9, 1)));
        // The event carries no data, only the news that something changed. The state and snapshot
        // answers must therefore be set before the push.
        server->push(u"{\"event\":\"room\"}"_qs);
        QTRY_VERIFY(app->game());
        QPointer<QQuickItem> first = app->game();
        QCOMPARE(app->played().size(), 1);

        // The match ends: the game stays and hears of it.
        Room finished = playing;
        finished.phase = "FINISHED";
        finished.revision = 5;
        state_body = state_with(finished.json());
        server->on("POST", "/api/snapshot", Answer::json(snapshot(9, 5)));
        server->push(u"{\"event\":\"room\"}"_qs);
        QTRY_COMPARE(app->events().size(), 1);
        // The same item as before: the end of a match is delivered as an event and does not reopen
        // the scene.
        QCOMPARE(app->game(), first.data());

        // The host's rematch: the finished game closes, the new one opens.
        Room rematch = playing;
        rematch.match = 10;
        state_body = state_with(rematch.json());
        server->on("POST", "/api/snapshot", Answer::json(snapshot(10, 1)));
        server->push(u"{\"event\":\"room\"}"_qs);
        // game() can be null between the two scenes, so the test waits until there is one and it
        // differs from the first.
        QTRY_VERIFY(app->game() && app->game() != first.data());
        QTRY_VERIFY(!first);
        // The list belongs to the new scene, so a count of 1 means that it was started once.
        QCOMPARE(app->played().size(), 1);
        QCOMPARE(app->played()[0].toObject().value(u"match_id"_qs).toInteger(), 10);
        QCOMPARE(app->scenes(), 1);
        QVERIFY(app->main->shell().isHidden());
    }

    void the_host_asks_for_a_rematch_or_the_waiting_room_after_the_match_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<bool>("refused");
        QTest::newRow("rematch") << u"再来一局"_qs << QByteArray("/api/start") << false;
        QTest::newRow("waiting room") << u"回到等待"_qs << QByteArray("/api/waiting") << false;
        QTest::newRow("rematch refused") << u"再来一局"_qs << QByteArray("/api/start") << true;
    }
    void the_host_asks_for_a_rematch_or_the_waiting_room_after_the_match() {
        QFETCH(QString, button);
        QFETCH(QByteArray, action);
        QFETCH(bool, refused);
        Room finished;
        finished.phase = "FINISHED";
        auto app = app_playing(finished);
        QVERIFY(app);
        QPointer<QQuickItem> first = app->game();
        Room next = finished;
        if (action == "/api/start") {
            next.phase = "PLAYING";
            next.match = 10;
        } else {
            next.phase = "WAITING";
        }
        // The state changes inside the handler, so the app cannot see the next phase or match
        // before its request has been accepted. A refusal leaves state_body as it was.
        server->on("POST", action, [this, next, refused](const LoggedRequest&) {
            if (refused)
                return Answer::json(q("{'error':'对手已离开房间'}"), 409);
            state_body = state_with(next.json());
            return Answer::json(q("{'ok':true}"));
        });
        server->on("POST", "/api/snapshot", Answer::json(snapshot(10, 1)));
        QVERIFY(app->press(button));
        QTRY_COMPARE(server->log_for(action).size(), 1);
        // The request names match 9, the finished one, also for a rematch; number 10 comes from
        // the server's next state.
        QCOMPARE(body_of(action), json(q("{'room_id':5,'match_id':9}")));
        // The finished scene goes away in all three rows, also when the server refuses, and the
        // reason is then shown on the room view.
        QTRY_VERIFY(!first);
        if (refused) {
            QTRY_COMPARE(app->main->shell().status_text(), u"对手已离开房间"_qs);
            QVERIFY(!app->host().game_running());
        } else if (action == "/api/start") {
            QTRY_VERIFY(app->game());
            QCOMPARE(app->bridge->context().value(u"match_id"_qs).toInt(), 10);
            QCOMPARE(app->played().size(), 1);
        } else {
            QTRY_COMPARE(app->main->room().value(u"phase"_qs).toString(), u"WAITING"_qs);
            // Leaves time for a game to open by mistake, since the snapshot route has an answer
            // for match 10 ready.
            test::expect_nothing_more_for(200);
            QVERIFY(!app->host().game_running());
        }
        if (!app->host().game_running()) {
            QVERIFY(!app->main->shell().isHidden());
            QCOMPARE(app->main->view(), u"room"_qs);
        }
    }

    // While the guest still looks at the result, a rematch cannot start: the
    // host stays on the result and the game hears why, until the guest is
    // ready again.
    void a_rematch_before_everyone_is_ready_keeps_the_host_on_the_result() {
        Room finished;
        finished.phase = "FINISHED";
        finished.members = q("[{'id':1,'nickname':'小安','avatar':3,'ready':false},"
                             "{'id':2,'nickname':'阿明','avatar':5,'ready':false}]");
        auto app = app_playing(finished);
        QVERIFY(app);
        QPointer<QQuickItem> first = app->game();
        // This text differs from the one the game receives below. Together with the empty request
        // log it shows that the app refuses on its own, from the members' ready flags, before
        // asking the server.
        server->on("POST", "/api/start", Answer::json(q("{'error':'还有成员未准备'}"), 409));
        QVERIFY(app->press(u"再来一局"_qs));
        QTRY_COMPARE(app->events().size(), 1);
        QCOMPARE(app->events()[0].toObject(), json(q("{'error':'等待成员准备'}")));
        test::expect_nothing_more_for(100);
        QVERIFY(server->log_for("/api/start").isEmpty());
        // The pointer is checked first, because two null values would also compare equal.
        QVERIFY(first && app->game() == first);
        QVERIFY(app->main->shell().isHidden());
        QCOMPARE(app->main->shell().status_text(), QString());

        // The guest is ready again: now the rematch goes.
        Room ready = finished;
        ready.members = MEMBERS;
        state_body = state_with(ready.json());
        // The app decides from the state it last synced, so without this sync the second press
        // would be refused like the first.
        QVERIFY(app->sync());
        Room next = ready;
        next.phase = "PLAYING";
        next.match = 10;
        server->on("POST", "/api/start", [this, next](const LoggedRequest&) {
            state_body = state_with(next.json());
            return Answer::json(q("{'ok':true}"));
        });
        server->on("POST", "/api/snapshot", Answer::json(snapshot(10, 1)));
        QVERIFY(app->press(u"再来一局"_qs));
        QTRY_VERIFY(app->game() && app->game() != first);
        QCOMPARE(app->bridge->context().value(u"match_id"_qs).toInt(), 10);
    }

    // A refusal said on the room view stands until the room changes.
    void a_status_about_the_room_goes_when_the_room_changes() {
        Room finished;
        finished.phase = "FINISHED";
        finished.members = q("[{'id':1,'nickname':'小安','avatar':3,'ready':false},"
                             "{'id':2,'nickname':'阿明','avatar':5,'ready':false}]");
        auto app = app_in(finished);
        QVERIFY(app);
        QCOMPARE(app->main->view(), u"room"_qs);
        app->main->shell().tell(u"还有成员未准备"_qs);
        // This sync brings an unchanged room, so the message has to stay; only the next one, with
        // both members ready, may clear it.
        QVERIFY(app->sync());
        QCOMPARE(app->main->shell().status_text(), u"还有成员未准备"_qs);
        Room ready = finished;
        ready.members = MEMBERS;
        state_body = state_with(ready.json());
        QVERIFY(app->sync());
        QCOMPARE(app->main->shell().status_text(), QString());
    }

    void a_rematch_asked_by_a_guest_or_during_the_match_does_nothing_data() {
        QTest::addColumn<int>("host");
        QTest::addColumn<QByteArray>("phase");
        // Each row breaks one condition and keeps the other: the guest's match is finished, and
        // the player still in a match is the host.
        QTest::newRow("guest") << 2 << QByteArray("FINISHED");
        QTest::newRow("still playing") << 1 << QByteArray("PLAYING");
    }
    void a_rematch_asked_by_a_guest_or_during_the_match_does_nothing() {
        QFETCH(int, host);
        QFETCH(QByteArray, phase);
        Room room;
        room.host = host;
        room.phase = phase;
        auto app = app_playing(room);
        QVERIFY(app);
        // The presses are verified, so the empty request logs below cannot come from a button that
        // was missing or not hit.
        QVERIFY(app->press(u"再来一局"_qs));
        QVERIFY(app->press(u"回到等待"_qs));
        test::expect_nothing_more_for(200);
        QCOMPARE(server->log_for("/api/start").size(), 0);
        QCOMPARE(server->log_for("/api/waiting").size(), 0);
        QVERIFY(app->game());
        QVERIFY(app->main->shell().isHidden());
    }
};

QTEST_MAIN(GameHostTest)
#include "game_host_test.moc"
