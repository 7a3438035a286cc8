/*
 * Checks the long-lived side of a session: the web socket at /events and the call to /api/renew
 * that keeps the token alive. A test signs in with set_token, lets real sockets talk to a local
 * server, and moves the time limits by hand through ManualClock, so hours pass in one call. Both
 * kinds of time matter: QTRY macros and expect_nothing_more_for run the event loop in real time,
 * while reconnecting and renewing wait for clock.advance. Results are read from three places: the
 * signals and fields of Network, the server's request log, and the session file on disk.
 */
#include "core/clock.h"
#include "core/simulated_android.h"
#include "network/network.h"
#include "support/json_text.h"
#include "support/server_test.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

using test::json;
using test::q;

namespace {

// Members are destroyed in reverse order, so root goes before the clock, the os and the
// directories that the Network was given.
struct Client {
    QTemporaryDir data;
    QTemporaryDir deployment;
    SimulatedAndroid os;
    ManualClock clock;
    QObject root;
    Network* net = nullptr;

    // The deployment files have to be on disk before Deployment is built from their path.
    explicit Client(TestServer& server) {
        write_deployment(deployment.path(), server.base_url(), TestCa::get().ca_pem);
        net = new Network(Environment{Deployment(deployment.path()), data.path(), &os, &clock});
        net->attach(&root);
    }
    // Reads the file afresh with a store of its own, so it shows what was saved and not what
    // Network holds in memory. The fallback "<absent>" tells a missing entry from a stored empty
    // token.
    QString stored_token() const {
        ConfigStore store;
        store.load(net->session_path());
        return store.get_string(u"account"_qs, u"token"_qs, u"<absent>"_qs);
    }
};

} // namespace

// Signing in sends a renewal by itself, so /api/renew answers an empty object here unless a test
// registers something else before it signs in.
class EventChannelTest : public test::ServerTest {
    Q_OBJECT

    void routes() override { server->on("POST", "/api/renew", Answer::json("{}")); }

private slots:
    void signing_in_renews_and_opens_the_channel_with_the_token() {
        Client client(*server);
        QSignalSpy changed(client.net, &Network::connection_changed);
        client.net->set_token(u"tok"_qs);
        QTRY_VERIFY(client.net->connected);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(server->event_clients(), 1);
        const auto upgrade = server->log_for("/events");
        QCOMPARE(upgrade.size(), 1);
        QCOMPARE(upgrade[0].header("authorization"), QByteArray("Bearer tok"));
        // Waited for on its own, because an open channel does not say whether the renewal has
        // reached the server yet.
        QTRY_COMPARE(server->log_for("/api/renew").size(), 1);
        QCOMPARE(server->log_for("/api/renew")[0].header("authorization"),
                 QByteArray("Bearer tok"));
    }

    // The content of the object plays no part: a known event, an empty object and an unknown key
    // give one refresh each, three in all.
    void each_pushed_object_asks_for_a_refresh() {
        Client client(*server);
        client.net->set_token(u"tok"_qs);
        QTRY_VERIFY(client.net->connected);
        QSignalSpy refresh(client.net, &Network::refresh);
        server->push_all({QString::fromUtf8(q("{'event':'state'}")), u"{}"_qs,
                          QString::fromUtf8(q("{'anything':[1]}"))});
        QTRY_COMPARE(refresh.size(), 3);
        // QTRY_COMPARE returns as soon as the count is 3; the quiet time after it is what would
        // reveal a fourth.
        test::expect_nothing_more_for(50);
        QCOMPARE(refresh.size(), 3);
    }

    void what_is_not_a_json_object_is_ignored() {
        Client client(*server);
        client.net->set_token(u"tok"_qs);
        QTRY_VERIFY(client.net->connected);
        QSignalSpy refresh(client.net, &Network::refresh);
        // Four messages to ignore come first and the one valid object last. As a web socket keeps
        // its order, the refresh for {} shows that the others have been dealt with. The JSON
        // string "revoked" is no object, so it must not end the session either.
        server->push_all({u"not json"_qs, u"[1,2]"_qs, u"\"revoked\""_qs, u"42"_qs, u"{}"_qs});
        QTRY_COMPARE(refresh.size(), 1);
        test::expect_nothing_more_for(50);
        QCOMPARE(refresh.size(), 1);
        QCOMPARE(client.net->token, u"tok"_qs);
    }

    void revoked_ends_the_session_and_drops_what_follows() {
        Client client(*server);
        client.net->set_token(u"tok"_qs);
        QTRY_VERIFY(client.net->connected);
        QSignalSpy refresh(client.net, &Network::refresh);
        QSignalSpy revoked(client.net, &Network::revoked);
        // Both messages are pushed together, so the second can already be on its way when the
        // first ends the session; it must not ask for a refresh any more.
        server->push_all({QString::fromUtf8(q("{'event':'revoked'}")),
                          QString::fromUtf8(q("{'event':'state'}"))});
        QTRY_COMPARE(revoked.size(), 1);
        test::expect_nothing_more_for(100);
        QCOMPARE(revoked.size(), 1);
        QCOMPARE(refresh.size(), 0);
        QVERIFY(client.net->token.isEmpty());
        // The entry stays in the file with an empty value; a removed one would read "<absent>".
        QCOMPARE(client.stored_token(), QString());
        QVERIFY(!client.net->connected);
    }

    void a_new_token_drops_the_socket_quietly_and_reports_the_next_one() {
        Client client(*server);
        QSignalSpy changed(client.net, &Network::connection_changed);
        client.net->set_token(u"first"_qs);
        QTRY_VERIFY(client.net->connected);
        QCOMPARE(changed.size(), 1);
        client.net->set_token(u"second"_qs);
        // Checked without running the event loop: set_token itself clears the flag, and the count
        // of 1 below shows that it emits nothing for it. The second signal belongs to the new
        // connection. The clock stands still throughout, so a new token does not wait out the 3 s
        // between attempts.
        QVERIFY(!client.net->connected);
        QCOMPARE(changed.size(), 1);
        QTRY_VERIFY(client.net->connected);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(server->log_for("/events").last().header("authorization"),
                 QByteArray("Bearer second"));
    }

    void a_new_token_closes_the_old_channel_with_a_close_frame() {
        Client client(*server);
        client.net->set_token(u"first"_qs);
        QTRY_VERIFY(client.net->connected);
        QSignalSpy gone(server.get(), &TestServer::events_disconnected);
        client.net->set_token(QString());
        QTRY_COMPARE(gone.size(), 1);
        // The normal close code shows that the client said goodbye with a close frame instead of
        // just cutting the connection.
        QCOMPARE(server->event_close_codes(), QList<int>{int(QWebSocketProtocol::CloseCodeNormal)});
    }

    void a_dropped_channel_is_reported_and_reopened_no_sooner_than_3_s_after_the_last_attempt() {
        Client client(*server);
        QSignalSpy changed(client.net, &Network::connection_changed);
        client.net->set_token(u"tok"_qs);
        QTRY_VERIFY(client.net->connected);
        server->drop_events();
        QTRY_VERIFY(!client.net->connected);
        // One signal for connecting and one for the loss. Unlike a change of token, a drop by the
        // server is reported.
        QCOMPARE(changed.size(), 2);
        // Manual time has not moved since the attempt, so real waiting alone must not bring a
        // second one.
        test::expect_nothing_more_for(100);
        QCOMPARE(server->log_for("/events").size(), 1);
        client.clock.advance(3'000);
        QTRY_VERIFY(client.net->connected);
        QCOMPARE(server->log_for("/events").size(), 2);
    }

    void while_refused_attempts_are_3000_ms_apart() {
        // Set before signing in, so that the very first attempt is refused.
        server->accept_events = false;
        Client client(*server);
        client.net->set_token(u"tok"_qs);
        QTRY_COMPARE(server->log_for("/events").size(), 1);
        // Leaves real time for the refusal to reach the client before the clock moves.
        test::expect_nothing_more_for(150);
        client.clock.advance(2'999);
        test::expect_nothing_more_for(150);
        QCOMPARE(server->log_for("/events").size(), 1);
        // 2,999 + 1 = 3,000 ms after the first attempt the second goes out; the third follows at
        // 6,000, so the gap counts from the latest attempt.
        client.clock.advance(1);
        QTRY_COMPARE(server->log_for("/events").size(), 2);
        client.clock.advance(3'000);
        QTRY_COMPARE(server->log_for("/events").size(), 3);
        QVERIFY(!client.net->connected);
    }

    void renewal_follows_every_12_hours() {
        Client client(*server);
        client.net->set_token(u"tok"_qs);
        QTRY_COMPARE(server->log_for("/api/renew").size(), 1);
        // One millisecond short of the period must bring nothing; the last one brings the second
        // renewal.
        client.clock.advance(Network::RENEWAL_MS - 1);
        test::expect_nothing_more_for(100);
        QCOMPARE(server->log_for("/api/renew").size(), 1);
        client.clock.advance(1);
        QTRY_COMPARE(server->log_for("/api/renew").size(), 2);
    }

    void renewal_goes_on_when_long_timers_wake_early() {
        Client client(*server);
        // Set before signing in, so that the timers started by the session are affected.
        client.clock.wake_early(20'000, 500);
        client.net->set_token(u"tok"_qs);
        QTRY_VERIFY(client.net->connected);
        QTRY_COMPARE(server->log_for("/api/renew").size(), 1);
        // Three periods in a row, since each renewal has to set up the next. At one millisecond
        // before the period ends the count is still renewals - 1, so an early wake must not send
        // the request early.
        for (int renewals = 2; renewals <= 4; ++renewals) {
            client.clock.advance(Network::RENEWAL_MS - 1);
            QCOMPARE(server->log_for("/api/renew").size(), renewals - 1);
            client.clock.advance(1);
            QTRY_COMPARE(server->log_for("/api/renew").size(), renewals);
        }
        QVERIFY(client.net->connected);
    }

    void signing_in_again_renews_at_once() {
        Client client(*server);
        client.net->set_token(u"tok"_qs);
        QTRY_COMPARE(server->log_for("/api/renew").size(), 1);
        // Far less than a renewal period, so the second request can only come from the new token.
        client.clock.advance(1'000);
        client.net->set_token(u"tok2"_qs);
        QTRY_COMPARE(server->log_for("/api/renew").size(), 2);
        QCOMPARE(server->log_for("/api/renew")[1].header("authorization"),
                 QByteArray("Bearer tok2"));
    }

    void a_401_to_renew_signs_out() {
        // Takes the place of the default answer and has to be there before set_token, which
        // triggers the renewal.
        server->on("POST", "/api/renew", Answer::json(q("{'error':'expired'}"), 401));
        Client client(*server);
        QSignalSpy revoked(client.net, &Network::revoked);
        client.net->set_token(u"tok"_qs);
        QTRY_COMPARE(revoked.size(), 1);
        QVERIFY(client.net->token.isEmpty());
        QCOMPARE(client.stored_token(), QString());
    }

    void signed_out_nothing_happens() {
        Client client(*server);
        client.net->set_token(QString());
        test::expect_nothing_more_for(100);
        client.clock.advance(Network::RENEWAL_MS);
        test::expect_nothing_more_for(100);
        // The whole log is empty, which covers the channel as well as the renewal, even after a
        // full period.
        QCOMPARE(server->log().size(), 0);
    }

    void a_start_with_a_stored_token_renews_and_connects() {
        QTemporaryDir data;
        {
            // The file is written before the Network exists, and set_token is not called: the
            // session must start from the stored token alone.
            ConfigStore session;
            session.set(u"account"_qs, u"token"_qs, u"stored"_qs);
            session.save(data.filePath(u"session.cfg"_qs));
        }
        QTemporaryDir deployment;
        write_deployment(deployment.path(), server->base_url(), TestCa::get().ca_pem);
        SimulatedAndroid os;
        ManualClock clock;
        QObject root;
        auto* net =
            new Network(Environment{Deployment(deployment.path()), data.path(), &os, &clock});
        net->attach(&root);
        QTRY_VERIFY(net->connected);
        QTRY_COMPARE(server->log_for("/api/renew").size(), 1);
    }

    void a_hanging_handshake_is_given_up_so_the_next_attempt_can_start() {
        // A peer that accepts connections and never says a word.
        QTcpServer silent;
        // Without a port given, the system picks a free one, which is then written into the
        // endpoint below.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> accepted;
        connect(&silent, &QTcpServer::newConnection, this,
                [&] { accepted << silent.nextPendingConnection(); });
        QTemporaryDir data, deployment;
        write_deployment(deployment.path(), u"https://127.0.0.1:%1"_qs.arg(silent.serverPort()),
                         TestCa::get().ca_pem);
        SimulatedAndroid os;
        ManualClock clock;
        QObject root;
        auto* net =
            new Network(Environment{Deployment(deployment.path()), data.path(), &os, &clock});
        net->attach(&root);
        net->set_token(u"tok"_qs);
        QTRY_COMPARE(accepted.size(), 2); // the renewal and the channel
        test::expect_nothing_more_for(100);
        // TCP is connected but the TLS handshake gets no reply, so the socket is stuck halfway and
        // would block a new attempt if it were not given up.
        QVERIFY(net->socket->state() != QAbstractSocket::UnconnectedState);
        // The limit passes in manual time and the third connection is the next attempt at the
        // channel.
        clock.advance(Network::CONNECT_LIMIT_MS);
        QTRY_COMPARE(accepted.size(), 3);
        QVERIFY(!net->connected);
    }
};

QTEST_MAIN(EventChannelTest)
#include "event_channel_test.moc"
