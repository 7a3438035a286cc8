/*
 * Checks when the app fetches its whole state again: when the event channel opens again, after a
 * failed first sync, and on return from the background. The tests start an App against a scripted
 * server, then judge it by the number of posts to /api/state and by the view or room that results.
 * Retry delays run on a ManualClock, so they pass only when a test advances it, while requests
 * travel in real time and need the QTRY waits.
 */
#include "core/clock.h"
#include "main/main.h"
#include "main/resync.h"
#include "network/network.h"
#include "support/json_text.h"
#include "support/server_test.h"
#include "support/test_app.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <QLabel>
#include <QTest>

using test::q;

namespace {

const QByteArray SNAPSHOT = q("{'me':{'id':1,'nickname':'小安'},'room':{},'contacts':[]}");
// Differs from SNAPSHOT only in its room, so a room that is no longer empty proves that a later
// answer was fetched and applied.
const QByteArray IN_A_ROOM =
    q("{'me':{'id':1,'nickname':'小安'},'room':{'id':5,'code':'1234','phase':'WAITING',"
      "'members':[]},'contacts':[]}");

// Time the test moves, so that the event channel's next attempt comes when asked.
struct Time {
    ManualClock clock;
};

// A signed-in app started against the test server.
struct App : Time, test::DeploymentFolder, test::TestApp<> {
    // The folder and the clock come from bases listed before TestApp, so they exist when it is
    // built and outlive it.
    explicit App(TestServer& server)
        : DeploymentFolder(server), TestApp(folder.path(), u"t"_qs, nullptr, &clock) {
        main->start();
        main->shell().show();
    }
    // The event channel's next connection attempt is due.
    void next_attempt() { clock.advance(3000); }
};

} // namespace

class ResyncTest : public test::ServerTest {
    Q_OBJECT

    void routes() override {
        server->on("POST", "/api/renew", Answer::json("{}"));
        server->on("POST", "/api/state", Answer::json(SNAPSHOT));
    }
    // Counts the requests that reached the server, including those answered with an error.
    qsizetype fetches() const { return server->log_for("/api/state").size(); }

private slots:
    void the_offline_view_is_left_once_the_service_is_back() {
        // The server stops before the app starts, so the first sync cannot connect and leaves no
        // entry in the log.
        server->stop();
        App app(*server);
        QTRY_COMPARE(app.main->view(), u"offline"_qs);
        QVERIFY(!app.main->net()->connected);

        QVERIFY(server->listen());
        app.next_attempt();
        QTRY_VERIFY(app.main->net()->connected);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        // The start's own attempt was never logged, so this one fetch is the one made once the
        // channel opened.
        QCOMPARE(fetches(), 1);
        QCOMPARE(app.main->shell().status_text(), QString());
    }

    void the_offline_view_stays_quiet_while_the_service_still_fails() {
        server->on("POST", "/api/state", Answer::json(q("{'error':'维护中'}"), 503));
        // With events refused as well, the channel stays closed and the start's fetch is the only
        // one so far. Accepting them later shows that the opening alone brings the second.
        server->accept_events = false;
        App app(*server);
        QTRY_COMPARE(app.main->view(), u"offline"_qs);
        QCOMPARE(fetches(), 1);

        server->accept_events = true;
        app.next_attempt();
        QTRY_VERIFY(app.main->net()->connected);
        QTRY_COMPARE(fetches(), 2);
        QTRY_COMPARE(app.main->view(), u"offline"_qs);
        QCOMPARE(app.main->shell().status_text(), QString());
    }

    void a_failed_first_sync_with_the_channel_open_is_tried_again_a_few_times() {
        server->on("POST", "/api/state", Answer::json(q("{'error':'维护中'}"), 503));
        App app(*server);
        QTRY_VERIFY(app.main->net()->connected);
        QTRY_COMPARE(app.main->view(), u"offline"_qs);
        // The retries are counted from here, so the final check does not depend on how many
        // fetches the start made.
        const qsizetype failed = fetches();
        // Tried again after 2, 4 and 8 s while it still fails, then no more.
        for (const qint64 wait : {2000, 4000, 8000}) {
            const qsizetype before = fetches();
            app.clock.advance(wait);
            QTRY_COMPARE(fetches(), before + 1);
            // The failed answer must be handled before the clock moves again, since the next wait
            // follows from that failure.
            QTRY_COMPARE(app.main->view(), u"offline"_qs);
        }
        // A minute is far longer than the last wait of 8 s, so a fourth retry would show up here.
        app.clock.advance(60000);
        test::expect_nothing_more_for(100);
        QCOMPARE(fetches(), failed + 3);
        // Once the service answers, the next offline episode retries, and leaves.
        server->on("POST", "/api/state", Answer::json(SNAPSHOT));
        // The view leaves "offline" first, so that reaching "home" is the work of this sync.
        app.main->go(u"loading"_qs);
        app.main->sync();
        QTRY_COMPARE(app.main->view(), u"home"_qs);
    }

    void a_channel_that_opens_again_brings_what_was_missed() {
        App app(*server);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        QTRY_VERIFY(app.main->net()->connected);
        // The first opening comes with the start-up's own fetch.
        test::expect_nothing_more_for(100);
        QCOMPARE(fetches(), 1);

        server->on("POST", "/api/state", Answer::json(IN_A_ROOM));
        server->drop_events();
        QTRY_VERIFY(!app.main->net()->connected);
        test::expect_nothing_more_for(100);
        // Losing the channel fetches nothing by itself; the fetch comes when it opens again.
        QCOMPARE(fetches(), 1);
        app.next_attempt();
        QTRY_VERIFY(app.main->net()->connected);
        QTRY_COMPARE(fetches(), 2);
        QTRY_VERIFY(!app.main->room().isEmpty());
    }

    // The count goes 1 after the start, still 1 after a resume without a pause and after the pause
    // itself, 2 after the resume that follows, and still 2 after one more resume.
    void coming_back_from_the_background_fetches_once() {
        App app(*server);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        QTRY_VERIFY(app.main->net()->connected);
        test::expect_nothing_more_for(100);
        QCOMPARE(fetches(), 1);

        // A focus change without a pause is no return from the background.
        app.phone.resume();
        app.phone.pause();
        test::expect_nothing_more_for(100);
        QCOMPARE(fetches(), 1);
        server->on("POST", "/api/state", Answer::json(IN_A_ROOM));
        app.phone.resume();
        QTRY_VERIFY(!app.main->room().isEmpty());
        app.phone.resume();
        test::expect_nothing_more_for(100);
        QCOMPARE(fetches(), 2);
    }

    void signing_out_forgets_that_the_channel_was_open() {
        App app(*server);
        QTRY_VERIFY(app.main->net()->connected);
        // Without this check the last comparison would also pass if the flag had never been set.
        QVERIFY(app.main->flows().resync->state().channel_opened);
        app.main->net()->set_token(QString());
        app.main->signed_out();
        QVERIFY(app.main->flows().resync->state() == Resync::State{});
    }
};

QTEST_MAIN(ResyncTest)
#include "resync_test.moc"
