/*
 * Runs single HTTP transfers against a local test server and checks what the caller sees when they
 * finish, are aborted or are stopped by their sink. A TransferControl shared with the running
 * transfer reports the announced length and the bytes received, and can abort it. Slow, dripped
 * answers keep a transfer open long enough to be observed halfway. The server's request log shows
 * whether a request was sent at all.
 */
#include "core/clock.h"
#include "network/transfer.h"
#include "support/server_test.h"
#include "support/wait.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QTest>

namespace {

// A manager that trusts the test CA, as the service client's does.
QNetworkRequest request_for(const TestServer& server, const char* path) {
    QNetworkRequest request(QUrl(server.base_url() + QString::fromLatin1(path)));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the CA list for this request, so that a certificate has to chain to the test CA;
    // the shared default configuration stays as it is.
    tls.setCaCertificates({TestCa::get().ca});
    request.setSslConfiguration(tls);
    return request;
}

constexpr TransferLimits LIMITS{10'000, 1'000'000};

} // namespace

class TransferTest : public test::ServerTest {
    Q_OBJECT

    QNetworkAccessManager manager;
    SystemClock clock;

private slots:
    void the_control_follows_the_announced_length_and_the_bytes() {
        // 200'000 bytes in pieces of 20'000 make 10 pieces, 30 ms apart. That is roughly 300 ms in
        // which the partial state can be seen.
        server->on(
            "GET", "/file",
            Answer{.body = QByteArray(200'000, 'x'), .drip_bytes = 20'000, .drip_every_ms = 30});
        auto control = std::make_shared<TransferControl>();
        // -1 means that no length is known, which differs from an announced length of 0.
        QCOMPARE(control->announced(), -1);
        // The task is held without waiting for it, so that the polling checks below can turn the
        // event loop and look at the control while the body is still arriving.
        auto run = Transfer::run(manager, clock, request_for(*server, "/file"), "GET", {}, LIMITS,
                                 {}, control);
        QTRY_COMPARE(control->announced(), 200'000);
        QTRY_VERIFY(control->received() > 0 && control->received() < 200'000);
        const auto result = test::wait_for(std::move(run));
        QVERIFY(result && result->ok);
        QCOMPARE(result->body.size(), 200'000);
        QCOMPARE(control->received(), 200'000);
    }

    void a_chunked_answer_announces_no_length() {
        // Chunked framing carries no Content-Length, so the announced length has to stay at -1
        // even after the whole body has arrived.
        server->on("GET", "/file", Answer{.body = "abc", .framing = Answer::Framing::Chunked});
        auto control = std::make_shared<TransferControl>();
        const auto result = test::wait_for(Transfer::run(
            manager, clock, request_for(*server, "/file"), "GET", {}, LIMITS, {}, control));
        QVERIFY(result && result->ok);
        QCOMPARE(control->announced(), -1);
        QCOMPARE(result->body, QByteArray("abc"));
    }

    void abort_completes_the_transfer_before_it_returns() {
        // 100 pieces at 50 ms each would take about 5 seconds, so the abort after the first bytes
        // lands well inside the transfer.
        server->on(
            "GET", "/file",
            Answer{.body = QByteArray(100'000, 'x'), .drip_bytes = 1'000, .drip_every_ms = 50});
        auto control = std::make_shared<TransferControl>();
        bool done = false;
        TransferResult result;
        // The coroutine writes to these locals by reference, so the transfer has to end before the
        // test function returns.
        auto waiter = [&]() -> QCoro::Task<> {
            result = co_await Transfer::run(manager, clock, request_for(*server, "/file"), "GET",
                                            {}, LIMITS, {}, control);
            done = true;
        };
        auto task = waiter();
        QTRY_VERIFY(control->received() > 0);
        control->abort();
        // No event loop runs between abort() and this line. That done is already set proves that
        // abort() itself resumed the waiting coroutine.
        QVERIFY(done);
        QVERIFY(!result.ok);
        // Bytes had arrived before the abort, yet a failed result hands none of them on.
        QVERIFY(result.body.isEmpty());
        QVERIFY(control->aborted());
    }

    void a_control_aborted_before_the_start_never_sends() {
        server->on("GET", "/file", Answer::json("{}"));
        auto control = std::make_shared<TransferControl>();
        control->abort();
        const auto result = test::wait_for(Transfer::run(
            manager, clock, request_for(*server, "/file"), "GET", {}, LIMITS, {}, control));
        QVERIFY(result && !result->ok);
        // Leaves time for a stray request to reach the server; reading the log at once could miss
        // it.
        test::expect_nothing_more_for(50);
        QCOMPARE(server->log_for("/file").size(), 0);
    }

    void a_transfer_aborted_before_its_request_goes_out_ends_once_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("download") << QByteArray("GET") << QByteArray();
        QTest::newRow("action") << QByteArray("POST") << QByteArray("{}");
    }

    // Qt can report such a reply finished a second time; that must reach no
    // ended transfer. Many in a row, so that their freed state is reused.
    void a_transfer_aborted_before_its_request_goes_out_ends_once() {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, body);
        server->on(verb, "/file", Answer::json("{}"));
        constexpr int TRANSFERS = 30;
        int ended = 0;
        // The control is a by-value parameter, so the coroutine's own state keeps it alive after
        // the loop's copy is gone.
        auto waiter = [&](std::shared_ptr<TransferControl> control) -> QCoro::Task<> {
            const TransferResult result =
                co_await Transfer::run(manager, clock, request_for(*server, "/file"), verb, body,
                                       LIMITS, {}, std::move(control));
            if (!result.ok)
                ++ended;
        };
        // With a connection to the server already open, as in the app.
        const auto first = test::wait_for(
            Transfer::run(manager, clock, request_for(*server, "/file"), verb, body, LIMITS));
        QVERIFY(first && first->ok);
        for (int i = 0; i < TRANSFERS; ++i) {
            auto control = std::make_shared<TransferControl>();
            auto task = waiter(control);
            // Nothing turns the event loop between the start and this abort, so the request has
            // had no chance to go out.
            control->abort();
            QVERIFY(task.isReady());
        }
        QCOMPARE(ended, TRANSFERS);
        // Late finish signals are delivered by the event loop. If one resumed an ended transfer,
        // the count could pass 30 or the process could crash here.
        test::expect_nothing_more_for(200);
        QCOMPARE(ended, TRANSFERS);
    }

    // The sink takes each chunk as it comes and returns whether to go on. With a sink the bytes
    // are not collected in the result, so a successful body is empty.
    void a_sink_gets_every_byte_and_can_stop_the_transfer() {
        server->on(
            "GET", "/file",
            Answer{.body = QByteArray(50'000, 'y'), .drip_bytes = 5'000, .drip_every_ms = 10});
        QByteArray seen;
        auto all = test::wait_for(Transfer::run(manager, clock, request_for(*server, "/file"),
                                                "GET", {}, LIMITS, [&](const QByteArray& chunk) {
                                                    seen += chunk;
                                                    return true;
                                                }));
        QVERIFY(all && all->ok);
        QVERIFY(all->body.isEmpty());
        QCOMPARE(seen, QByteArray(50'000, 'y'));

        qint64 taken = 0;
        auto refused =
            test::wait_for(Transfer::run(manager, clock, request_for(*server, "/file"), "GET", {},
                                         LIMITS, [&](const QByteArray& chunk) {
                                             taken += chunk.size();
                                             // With chunks of 5'000 bytes the first brings the
                                             // total to 5'000 and goes on, and the second reaches
                                             // 10'000 and stops. Chunks can arrive merged, so the
                                             // check below accepts a range, but less than the full
                                             // 50'000.
                                             return taken < 10'000;
                                         }));
        QVERIFY(refused && !refused->ok);
        QVERIFY(taken >= 10'000 && taken < 50'000);
    }
};

QTEST_MAIN(TransferTest)
#include "transfer_test.moc"
