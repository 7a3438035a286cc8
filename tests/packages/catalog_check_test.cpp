/*
 * Checks when the app fetches the game catalog, and what a check then renders, offers, tells the
 * user or retries. Checker starts a complete app against the test server, lets its start-up check
 * finish and puts a new CatalogCheck in its place. The tests call load() for an automatic or
 * manual check and move a manual clock to make retries due. Results are read from recorded offers,
 * a render counter, the status text and the number of catalog requests.
 */
#include "bridge/platform_bridge.h"
#include "core/desktop_os.h"
#include "fixtures.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "main/settings/update_offer.h"
#include "support/server_test.h"
#include "support/wait.h"

#include <QTest>

using namespace fixture;

namespace {

// One key for the process: Checker writes its public half into the deployment, and the served
// catalogs are signed with it.
const SigningKey& signing_key() {
    static const SigningKey key = SigningKey::rsa();
    return key;
}

// The update offer, replaced by a record of each offer and whether it was asked for.
class RecordingOffer : public UpdateOffer {
public:
    RecordingOffer(Main& main, QList<bool>& offers) : UpdateOffer(main), offers_(offers) {}
    void offer_update(bool manual) override { offers_ << manual; }

private:
    QList<bool>& offers_;
};

// A started app on a phone or a desktop, with a clock the test moves and a
// fresh catalog check once the start-up one is over. Each build of a page
// is counted.
struct Checker {
    QTemporaryDir data;
    QTemporaryDir deployment;
    SimulatedAndroid android;
    DesktopOs desktop;
    ManualClock clock;
    // Before the app, which may still record while it is torn down.
    QList<bool> offers;
    int renders = 0;
    // Members are destroyed in reverse order, so main goes before the bridge it refers to, and
    // both go before the clock and the simulated systems.
    std::unique_ptr<PlatformBridge> bridge;
    std::unique_ptr<Main> main;
    Packages* packs = nullptr;
    CatalogCheck* check = nullptr;

    Checker(TestServer& server, bool on_android) {
        // The files have to be in place before Deployment is built from their directory.
        write_deployment(deployment.path(), server.base_url(), TestCa::get().ca_pem,
                         signing_key().public_pem());
        Os* os = on_android ? static_cast<Os*>(&android) : &desktop;
        const Environment env{Deployment(deployment.path()), data.path(), os, &clock};
        bridge = std::make_unique<PlatformBridge>(*os, data.path());
        main = std::make_unique<Main>(*bridge, env);
        main->start();
        Flows& f = main->flows();
        // The start-up check must be over before its object is replaced, or its request and its
        // result would mix with those of the test.
        QTRY_VERIFY(!f.catalog->checking_catalog);
        // A new object starts without the flags and the retry count that the start-up check left
        // behind.
        check = f.replace(f.catalog, new CatalogCheck(*main));
        f.replace(f.update, new RecordingOffer(*main, offers));
        for (const QString& view : {u"home"_qs, u"settings"_qs, u"room"_qs})
            main->add_page(view, [this] { ++renders; });
        packs = main->packs();
        // Drops what the start-up check fetched, so that a filled envelope later proves that the
        // tested check stored it. Clearing the server's log makes the request counts start at 0 in
        // the same way.
        packs->catalog = {};
        packs->envelope.clear();
        server.clear_log();
    }
    // True means that the check ended within the wait, not that it succeeded: it is also true when
    // the server answers 503.
    bool load(bool manual = false) { return test::wait_for(check->load_catalog(manual)); }
};

void serve_good(TestServer& server) {
    serve_catalog(server, signing_key(), catalog_of({}));
}

void serve_broken(TestServer& server) {
    server.on("GET", "/api/catalog", Answer::json("{}", 503));
}

int catalog_requests(TestServer& server) {
    return int(server.log_for("/api/catalog").size());
}

const QString UNAVAILABLE = u"目录暂时无法更新"_qs;

} // namespace

class CatalogCheckTest : public test::ServerTest {
    Q_OBJECT

private slots:
    // An automatic check leads to an offer on Android but not on the desktop, while a manual one
    // does so on both. The recorded value is the manual flag, so an empty list means that no offer
    // was made.
    void a_successful_check_renders_the_catalog_views_and_offers_an_update_data() {
        QTest::addColumn<bool>("android");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QList<bool>>("offers");
        QTest::newRow("desktop, automatic") << false << false << QList<bool>{};
        QTest::newRow("desktop, manual") << false << true << QList<bool>{true};
        QTest::newRow("android, automatic") << true << false << QList<bool>{false};
        QTest::newRow("android, manual") << true << true << QList<bool>{true};
    }
    void a_successful_check_renders_the_catalog_views_and_offers_an_update() {
        QFETCH(bool, android);
        QFETCH(bool, manual);
        QFETCH(QList<bool>, offers);
        serve_good(*server);
        Checker checker(*server, android);
        checker.main->set_view(u"settings"_qs);
        QVERIFY(checker.load(manual));
        QCOMPARE(checker.offers, offers);
        QVERIFY(checker.check->catalog_checked);
        QCOMPARE(checker.renders, 1);
        QVERIFY(!checker.check->checking_catalog);
        QVERIFY(!checker.packs->envelope.isEmpty());

        checker.main->set_view(u"room"_qs);
        QVERIFY(checker.load(manual));
        // The count is still 1, so a check that succeeds while the room is shown rebuilds no page.
        QCOMPARE(checker.renders, 1);
    }

    // In the room an automatic failure stays silent, and the same failure is told when the user
    // asked for the check.
    void a_failed_check_tells_only_where_the_catalog_shows_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("told");
        QTest::newRow("home, automatic") << u"home"_qs << false << UNAVAILABLE;
        QTest::newRow("room, automatic") << u"room"_qs << false << QString();
        QTest::newRow("room, manual") << u"room"_qs << true << UNAVAILABLE;
    }
    void a_failed_check_tells_only_where_the_catalog_shows() {
        QFETCH(QString, view);
        QFETCH(bool, manual);
        QFETCH(QString, told);
        serve_broken(*server);
        Checker checker(*server, false);
        checker.main->set_view(view);
        QVERIFY(checker.load(manual));
        QCOMPARE(checker.main->shell().status_text(), told);
        QVERIFY(checker.offers.isEmpty());
        QVERIFY(!checker.check->catalog_checked);
        // 600 seconds is far more than the 79 seconds that the three Android delays add up to, so
        // a scheduled retry would have come due.
        checker.clock.advance(600'000); // no retries off Android
        test::expect_nothing_more_for(20);
        QCOMPARE(catalog_requests(*server), 1);
    }

    void android_retries_after_4_15_and_60_seconds_then_tells() {
        serve_broken(*server);
        Checker checker(*server, true);
        checker.main->set_view(u"home"_qs);
        QVERIFY(checker.load());
        // Nothing is told while retries are still to come, even on the home view, where a desktop
        // failure shows at once.
        QCOMPARE(checker.main->shell().status_text(), QString());
        QCOMPARE(catalog_requests(*server), 1);
        for (const qint64 delay : {4'000, 15'000, 60'000}) {
            const int before = catalog_requests(*server);
            // Stops one millisecond short of the delay, for example at 3'999 of 4'000, to show
            // that the retry does not come early. The last millisecond then sets it off.
            checker.clock.advance(delay - 1);
            test::expect_nothing_more_for(20);
            QCOMPARE(catalog_requests(*server), before);
            checker.clock.advance(1);
            QTRY_COMPARE(catalog_requests(*server), before + 1);
            // The check has to end before the clock moves on, because the next retry follows from
            // its failure.
            QTRY_VERIFY(!checker.check->checking_catalog);
        }
        QCOMPARE(checker.check->startup_retries, 3);
        QCOMPARE(checker.main->shell().status_text(), UNAVAILABLE);
        checker.clock.advance(600'000);
        test::expect_nothing_more_for(20);
        // One first request and three retries make 4; the long advance adds none.
        QCOMPARE(catalog_requests(*server), 4);
    }

    void a_retry_is_skipped_after_another_check_succeeded() {
        serve_broken(*server);
        Checker checker(*server, true);
        // This failure leaves a retry due after 4 seconds, which the manual success below must
        // make pointless.
        QVERIFY(checker.load());
        serve_good(*server);
        QVERIFY(checker.load(true));
        QCOMPARE(checker.offers, QList<bool>{true});
        checker.clock.advance(4'000);
        test::expect_nothing_more_for(20);
        // The two requests are the failed check and the manual one. A retry that still ran would
        // be the third.
        QCOMPARE(catalog_requests(*server), 2);
    }

    void a_manual_request_during_a_check_is_answered_by_it() {
        Answer slow = Answer::json("{}", 503);
        // Holds the first check open for 150 ms, so that the manual request falls within it.
        slow.delay_ms = 150;
        server->on("GET", "/api/catalog", slow);
        Checker checker(*server, false);
        checker.main->set_view(u"room"_qs);
        bool first_done = false;
        auto first = [&]() -> QCoro::Task<> {
            co_await checker.check->load_catalog();
            first_done = true;
        };
        // The coroutine runs up to its first suspension inside this call, so checking_catalog is
        // already set on the next line. It refers to locals of this test, which is why the test
        // waits for first_done further down.
        first();
        QVERIFY(checker.check->checking_catalog);
        QVERIFY(checker.load(true)); // returns at once; the running check answers it
        QVERIFY(checker.check->manual_check_pending);
        QTRY_VERIFY(first_done);
        QCOMPARE(catalog_requests(*server), 1);
        // An automatic failure would stay silent in the room. The message appears because the
        // pending manual request turned the running check into one that has to answer, and the
        // flag is cleared once it has.
        QCOMPARE(checker.main->shell().status_text(), UNAVAILABLE);
        QVERIFY(!checker.check->manual_check_pending);
    }
};

QTEST_MAIN(CatalogCheckTest)
#include "catalog_check_test.moc"
