/*
 * Checks how Network turns one action into one HTTPS POST and its outcome into one Response. A
 * test registers answers on a local server, builds a Client aimed at it, calls an action and
 * compares the Response with a JSON record, then often looks at the server's log to see what
 * really went out. Outcomes fall into groups: a JSON object is an answer whatever its status,
 * another body is INVALID with its status, a failed transfer is INSECURE with status 0, and an
 * unusable endpoint is CANNOT_START. Tests of the time limit run on ManualClock, the others on
 * real time.
 */
#include "core/clock.h"
#include "core/simulated_android.h"
#include "network/network.h"
#include "support/json_text.h"
#include "support/server_test.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

using test::json;
using test::q;

namespace {

// A Network of its own, pointed at `server` through a deployment overlay.
struct Client {
    // Members are destroyed in reverse order, so root goes before the clocks, the os and the
    // directories that the Network was given.
    QTemporaryDir data;
    QTemporaryDir deployment;
    SimulatedAndroid os;
    ManualClock manual_clock;
    SystemClock system_clock;
    QObject root;
    Network* net = nullptr;

    // Endpoint and certificate are free text, so a test can hand in broken ones. Both clocks exist
    // in each Client, but the Network gets just one: manual_clock if manual_time is set, else
    // system_clock.
    Client(const QString& endpoint, const QByteArray& ca_pem, bool manual_time = false) {
        write_deployment(deployment.path(), endpoint, ca_pem);
        Environment env{Deployment(deployment.path()), data.path(), &os,
                        manual_time ? static_cast<Clock*>(&manual_clock) : &system_clock};
        net = new Network(env);
        net->attach(&root);
    }
    Client(TestServer& server, bool manual_time = false)
        : Client(server.base_url(), TestCa::get().ca_pem, manual_time) {}

    // Blocks until the answer is there or the wait gives up. Status -1 is neither an HTTP status
    // nor the 0 of a failed transfer, so a timeout cannot pass for an expected error. With manual
    // time nothing advances the clock meanwhile, which is why the time limit tests call request
    // themselves.
    Response call(const QString& action, const QJsonObject& body = {}, bool is_public = false) {
        auto answer = test::wait_for(net->request(action, body, is_public));
        return answer.value_or(Responses::error(u"timed out"_qs, -1));
    }
    // Reads the saved file and not the memory of Network; "<absent>" marks a missing entry, as
    // opposed to a stored empty token.
    QString stored_token() const {
        ConfigStore store;
        store.load(net->session_path());
        return store.get(u"account"_qs, u"token"_qs, u"<absent>"_qs).toString();
    }
};

// What a call gives when no whole answer arrived: refused TLS, no connection, a body cut short or
// too long, a redirect, or the time limit. Status 0 says that no HTTP status is passed on, even if
// one was received.
Response insecure() {
    return Responses::error(Responses::INSECURE, 0);
}

} // namespace

// An answer compared with the record it stands for: the body with `error` and `status`.
bool operator==(const Response& answer, const QJsonObject& record) {
    // The comparison is exact, so a field too many fails as well as one missing.
    return answer.to_json() == record;
}

class RequestTest : public test::ServerTest {
    Q_OBJECT

private slots:
    void posts_the_action_as_json_with_the_bearer_token() {
        server->on("POST", "/api/state", Answer::json(q("{'me':{'id':7}}")));
        Client client(*server);
        client.net->set_token(u"tok-1"_qs);
        const Response answer = client.call(u"state"_qs, {{u"peer"_qs, 3.0}});
        QCOMPARE(answer, json(q("{'me':{'id':7},'status':200}")));
        const auto log = server->log_for("/api/state");
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].method, QByteArray("POST"));
        QCOMPARE(log[0].header("authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(log[0].header("content-type").startsWith("application/json"));
        // The body is compact, and the double 3.0 goes out as the integer 3.
        QCOMPARE(log[0].body, QByteArray(q("{'peer':3}")));
    }

    void every_call_carries_a_fresh_idempotency_key() {
        server->on("POST", "/api/send", Answer::json("{}"));
        server->on("POST", "/api/login", Answer::json("{}"));
        Client client(*server);
        client.net->set_token(u"t"_qs);
        // The same body is sent twice to show that the key belongs to the call and is not derived
        // from its content.
        const QJsonObject same_body{{u"peer"_qs, 4}, {u"body"_qs, u"hi"_qs}};
        client.call(u"send"_qs, same_body);
        client.call(u"send"_qs, same_body);
        client.call(u"login"_qs, {}, true);
        QSet<QByteArray> keys;
        const QRegularExpression hex(u"^[0-9a-f]{32}$"_qs);
        const auto sent = server->log_for("/api/send") + server->log_for("/api/login");
        // Counted first, so that a lost request cannot go unnoticed in the loop below.
        QCOMPARE(sent.size(), 3);
        for (const LoggedRequest& request : sent) {
            const QByteArray key = request.header("idempotency-key");
            QVERIFY2(hex.match(QString::fromLatin1(key)).hasMatch(), key.constData());
            keys.insert(key);
        }
        // As a set drops duplicates, 3 keys for 3 requests means that they all differ.
        QCOMPARE(keys.size(), 3);
    }

    void public_actions_carry_no_token() {
        server->on("POST", "/api/login", Answer::json(q("{'token':'new'}")));
        Client client(*server);
        // A token is set first, so there is one that the public call has to leave out.
        client.net->set_token(u"old"_qs);
        client.call(u"login"_qs, {{u"username"_qs, u"ann"_qs}}, true);
        QVERIFY(server->log_for("/api/login").value(0).header("authorization").isEmpty());
    }

    void a_401_with_an_object_ends_the_session_and_still_answers() {
        server->on("POST", "/api/state", Answer::json(q("{'error':'登录已过期'}"), 401));
        Client client(*server);
        client.net->set_token(u"tok"_qs);
        QSignalSpy revoked(client.net, &Network::revoked);
        const Response answer = client.call(u"state"_qs);
        QCOMPARE(answer, json(q("{'error':'登录已过期','status':401}")));
        // No waiting here: by the time the caller has its answer, the session has already ended.
        QCOMPARE(revoked.size(), 1);
        QVERIFY(client.net->token.isEmpty());
        QCOMPARE(client.stored_token(), QString());
    }

    void a_401_to_a_public_action_touches_nothing() {
        server->on("POST", "/api/login", Answer::json(q("{'error':'密码错误'}"), 401));
        Client client(*server);
        client.net->set_token(u"kept"_qs);
        QSignalSpy revoked(client.net, &Network::revoked);
        // The third argument makes the call public. A 401 then speaks of the password just typed
        // and not of the session, so memory and file both keep the token.
        QCOMPARE(client.call(u"login"_qs, {}, true), json(q("{'error':'密码错误','status':401}")));
        QCOMPARE(revoked.size(), 0);
        QCOMPARE(client.net->token, u"kept"_qs);
        QCOMPARE(client.stored_token(), u"kept"_qs);
    }

    void a_401_without_json_is_an_invalid_answer_and_keeps_the_session() {
        // The status alone does not end a session; the body has to be a JSON object too.
        server->on("POST", "/api/state", Answer{.status = 401, .body = "Unauthorized"});
        Client client(*server);
        client.net->set_token(u"kept"_qs);
        QSignalSpy revoked(client.net, &Network::revoked);
        QCOMPARE(client.call(u"state"_qs), Responses::error(Responses::INVALID, 401));
        QCOMPARE(revoked.size(), 0);
        QCOMPARE(client.net->token, u"kept"_qs);
    }

    void answers_that_are_not_objects_are_invalid_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("empty") << QByteArray() << 200;
        QTest::newRow("array") << QByteArray("[1,2]") << 200;
        QTest::newRow("text") << QByteArray("<html>") << 502;
        // The byte c3 opens a two-byte sequence, but 28 cannot continue one, so the text is not
        // valid UTF-8 although its brackets and quotes match.
        QTest::newRow("broken utf-8") << QByteArray("{\"a\":\"\xc3\x28\"}") << 200;
        QTest::newRow("number") << QByteArray("12") << 200;
    }
    void answers_that_are_not_objects_are_invalid() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        server->on("POST", "/api/state", Answer{.status = status, .body = body});
        Client client(*server);
        client.net->set_token(u"t"_qs);
        // The status is passed on with the error: the HTML row gives INVALID with 502, the others
        // INVALID with 200.
        QCOMPARE(client.call(u"state"_qs), Responses::error(Responses::INVALID, status));
    }

    void every_error_status_is_an_answer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("with_json");
        // 200 statuses with two bodies each make 400 rows, and each row has a Client of its own.
        for (int status = 400; status < 600; ++status) {
            QTest::addRow("%d with json", status) << status << true;
            QTest::addRow("%d without", status) << status << false;
        }
    }
    void every_error_status_is_an_answer() {
        QFETCH(int, status);
        QFETCH(bool, with_json);
        const QByteArray service_json =
            q("{'error':'账号需为 3–20 位字母、数字或下划线','code':7}");
        server->on("POST", "/api/register",
                   with_json ? Answer::json(service_json, status)
                             : Answer{.status = status, .body = "<html>refused</html>"});
        Client client(*server);
        // Called as public, so that 401 behaves like its neighbours and ends no session.
        const Response answer = client.call(u"register"_qs, {}, true);
        if (!with_json) {
            QCOMPARE(answer, Responses::error(Responses::INVALID, status));
            return;
        }
        // All fields of the service survive, such as the code 7, and the HTTP status is added to
        // them.
        QJsonObject expected = json(service_json);
        expected[u"status"_qs] = status;
        QCOMPARE(answer, expected);
    }

    void an_answer_cut_short_is_a_transfer_failure_data() {
        QTest::addColumn<int>("status");
        for (int status : {200, 400, 401, 422, 500, 503})
            QTest::addRow("%d", status) << status;
    }
    void an_answer_cut_short_is_a_transfer_failure() {
        QFETCH(int, status);
        // The body is 13 bytes long while 400 are announced. What arrives is a complete JSON
        // object, so parsing it would look like a real answer; the missing bytes have to count
        // first. In the 401 row this also decides whether the token is kept.
        server->on("POST", "/api/state",
                   Answer{.status = status, .body = q("{'error':'x'}"), .announced_length = 400});
        Client client(*server);
        client.net->set_token(u"t"_qs);
        QCOMPARE(client.call(u"state"_qs), insecure());
        QCOMPARE(client.net->token, u"t"_qs);
    }

    // An empty raw means that the connection closes without a byte; the other rows send something
    // that is not HTTP.
    void an_action_goes_out_once_when_no_answer_comes_data() {
        QTest::addColumn<bool>("reused");
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("fresh connection, closed") << false << QByteArray();
        QTest::newRow("reused connection, closed") << true << QByteArray();
        QTest::newRow("fresh connection, garbage") << false << QByteArray("NOT HTTP\r\n\r\n");
        QTest::newRow("reused connection, garbage") << true << QByteArray("HTTP/1.1 abc\r\n\r\n");
    }
    void an_action_goes_out_once_when_no_answer_comes() {
        QFETCH(bool, reused);
        QFETCH(QByteArray, raw);
        server->on("POST", "/api/ping", Answer::json("{}"));
        // Answers are used up in order. If the first call were silently sent again, it would
        // return room 1 and the second call room 2.
        server->on("POST", "/api/create",
                   QList<Answer>{Answer{.shut = true, .raw = raw}, Answer::json(q("{'room':1}")),
                                 Answer::json(q("{'room':2}"))});
        Client client(*server);
        client.net->set_token(u"t"_qs);
        // The ping leaves an open connection behind for the next call to reuse. HTTP stacks may
        // repeat a request by themselves when such a connection closes, and for an action that
        // would mean doing it twice.
        if (reused)
            QCOMPARE(client.call(u"ping"_qs), json(q("{'status':200}")));
        QCOMPARE(client.call(u"create"_qs), insecure());
        QCOMPARE(server->log_for("/api/create").size(), 1);
        // Nobody took the answer meant for a second sending.
        QCOMPARE(client.call(u"create"_qs), json(q("{'room':1,'status':200}")));
        QCOMPARE(server->log_for("/api/create").size(), 2);
    }

    void the_http_status_replaces_the_services_own() {
        // The text "ok" in the body gives way to the number 500, as both use the same key.
        server->on("POST", "/api/state", Answer::json(q("{'status':'ok','x':1}"), 500));
        Client client(*server);
        client.net->set_token(u"t"_qs);
        // No "error": a success, whatever the status.
        QCOMPARE(client.call(u"state"_qs), json(q("{'status':500,'x':1}")));
    }

    void a_token_change_in_flight_answers_account_switched() {
        // The delay leaves 300 ms to change the token once the request has reached the server.
        server->on("POST", "/api/state",
                   Answer{.status = 401, .body = q("{'error':'x'}"), .delay_ms = 300});
        Client client(*server);
        client.net->set_token(u"first"_qs);
        QSignalSpy revoked(client.net, &Network::revoked);
        auto pending = client.net->request(u"state"_qs);
        QTRY_COMPARE(server->log_for("/api/state").size(), 1);
        client.net->set_token(u"second"_qs);
        const auto answer = test::wait_for(std::move(pending));
        // The 401 was meant for the first token, so it must not sign out the second. The caller
        // learns of the switch and still gets the status.
        QCOMPARE(answer.value(), Responses::error(Responses::ACCOUNT_SWITCHED, 401));
        QCOMPARE(revoked.size(), 0);
        QCOMPARE(client.net->token, u"second"_qs);
    }

    void simultaneous_401s_revoke_once() {
        // The delays fix the order: the answer to a arrives at about 100 ms and clears the token,
        // so the one to b at 250 ms finds a different session from the one it was sent in. It
        // becomes ACCOUNT_SWITCHED and not a second sign-out.
        server->on("POST", "/api/a", Answer{.status = 401, .body = "{}", .delay_ms = 100});
        server->on("POST", "/api/b", Answer{.status = 401, .body = "{}", .delay_ms = 250});
        Client client(*server);
        client.net->set_token(u"t"_qs);
        QSignalSpy revoked(client.net, &Network::revoked);
        auto first = client.net->request(u"a"_qs);
        auto second = client.net->request(u"b"_qs);
        QCOMPARE(test::wait_for(std::move(first)).value(), json(q("{'status':401}")));
        QCOMPARE(test::wait_for(std::move(second)).value(),
                 Responses::error(Responses::ACCOUNT_SWITCHED, 401));
        QCOMPARE(revoked.size(), 1);
    }

    void redirects_fail_and_are_not_followed_data() {
        QTest::addColumn<int>("status");
        for (int status : {301, 302, 303, 307, 308})
            QTest::addRow("%d", status) << status;
    }
    void redirects_fail_and_are_not_followed() {
        QFETCH(int, status);
        server->on("POST", "/api/state", Answer::redirect("/api/elsewhere", status));
        // The target exists for POST and GET, because following 301, 302 or 303 may turn a POST
        // into a GET while 307 and 308 keep the method. Either way a followed redirect would show
        // in the log.
        server->on("POST", "/api/elsewhere", Answer::json("{}"));
        server->on("GET", "/api/elsewhere", Answer::json("{}"));
        Client client(*server);
        client.net->set_token(u"t"_qs);
        QCOMPARE(client.call(u"state"_qs), insecure());
        QCOMPARE(server->log_for("/api/elsewhere").size(), 0);
    }

    void untrusted_servers_fail_as_insecure_data() {
        QTest::addColumn<int>("kind");
        // Each row breaks one thing: who signed the certificate, which host it names, or whether
        // the server speaks TLS at all.
        QTest::newRow("foreign ca") << int(TestServer::Certificate::ForeignCa);
        QTest::newRow("wrong host name") << int(TestServer::Certificate::WrongHost);
        QTest::newRow("plain http") << int(TestServer::Certificate::PlainHttp);
    }
    void untrusted_servers_fail_as_insecure() {
        QFETCH(int, kind);
        TestServer other{TestServer::Certificate(kind)};
        QVERIFY(other.listen());
        other.on("POST", "/api/state", Answer::json("{}"));
        // The app always speaks TLS to the service, even to a server that does not.
        const QString endpoint = u"https://127.0.0.1:%1"_qs.arg(other.port());
        Client client(endpoint, TestCa::get().ca_pem);
        client.net->set_token(u"t"_qs);
        QCOMPARE(client.call(u"state"_qs), insecure());
    }

    void the_token_never_travels_without_our_tls() {
        TestServer plain(TestServer::Certificate::PlainHttp);
        QVERIFY(plain.listen());
        plain.on("POST", "/api/state", Answer::json("{}"));
        // Uses the plain server's own base_url. The empty log below shows that the refusal comes
        // before a request with the token is sent.
        Client client(plain.base_url(), TestCa::get().ca_pem);
        client.net->set_token(u"secret"_qs);
        QCOMPARE(client.call(u"state"_qs), insecure());
        QCOMPARE(plain.log().size(), 0);
    }

    void without_a_usable_ca_nothing_connects() {
        server->on("POST", "/api/state", Answer::json("{}"));
        Client client(server->base_url(), "not a certificate");
        client.net->set_token(u"t"_qs);
        QVERIFY(client.net->ca.isNull());
        QCOMPARE(client.call(u"state"_qs), insecure());
        // The server itself is in order, and still nothing reaches it, neither the action nor the
        // event channel: without a CA of its own the client falls back on no other.
        QCOMPARE(server->log().size(), 0);
    }

    void requests_that_cannot_start_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("empty") << QString();
        // A space in the host and a port that is no number.
        QTest::newRow("not a url") << u"https://exa mple:bad"_qs;
        QTest::newRow("no host") << u"https://"_qs;
    }
    void requests_that_cannot_start() {
        QFETCH(QString, endpoint);
        Client client(endpoint, TestCa::get().ca_pem);
        // Not insecure(): no transfer was even begun. The call also shows that an action without a
        // token gets this answer.
        QCOMPARE(client.call(u"state"_qs), Responses::error(Responses::CANNOT_START, 0));
    }

    void an_unreachable_service_is_a_transfer_failure() {
        // Taken before stop(), as the address is needed after the server is gone.
        const QString endpoint = server->base_url();
        server->stop();
        Client client(endpoint, TestCa::get().ca_pem);
        QCOMPARE(client.call(u"state"_qs), insecure());
    }

    void the_body_limit_is_exact_data() {
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("accepted");
        // With a length the size is known from the header; in chunks, or when closing the
        // connection ends the body, it shows only by counting what arrives. The limit has to be
        // the same for all three.
        const std::pair<const char*, Answer::Framing> framings[] = {
            {"length", Answer::Framing::Length},
            {"chunked", Answer::Framing::Chunked},
            {"close", Answer::Framing::Close}};
        for (auto [name, framing] : framings) {
            QTest::addRow("%s at the limit", name) << int(framing) << 0 << true;
            QTest::addRow("%s one over", name) << int(framing) << 1 << false;
        }
    }
    void the_body_limit_is_exact() {
        QFETCH(int, framing);
        QFETCH(int, extra);
        QFETCH(bool, accepted);
        // {"pad":"xxx…"} of exactly 2097152 (+ extra) bytes.
        const int overhead = int(QByteArray(q("{'pad':''}")).size());
        // The frame around the text takes 10 bytes, so at the limit the pad has 2,097,152 - 10 =
        // 2,097,142 characters; with extra = 1 it has one more and the call must fail.
        QByteArray body = "{\"pad\":\"" + QByteArray(2'097'152 + extra - overhead, 'x') + "\"}";
        QCOMPARE(body.size(), 2'097'152 + extra);
        server->on("POST", "/api/big", Answer{.body = body, .framing = Answer::Framing(framing)});
        Client client(*server);
        const Response answer = client.call(u"big"_qs);
        if (accepted)
            QCOMPARE(answer.body.value(u"pad"_qs).toString().size(), 2'097'152 - overhead);
        else
            QCOMPARE(answer, insecure());
    }

    void an_announced_oversized_body_is_refused_before_it_arrives() {
        // Announces one byte more than the limit of 2,097,152 while the body itself has two.
        server->on("POST", "/api/big",
                   Answer{.body = "{}", .announced_length = 2'097'153, .hang = false});
        Client client(*server);
        QCOMPARE(client.call(u"big"_qs), insecure());
    }

    void the_time_limit_covers_the_whole_transfer() {
        // One byte every 40 ms never falls silent, yet the whole answer takes too long.
        server->on("POST", "/api/state",
                   Answer{.body = QByteArray("{\"a\":\"") + QByteArray(400, 'x') + "\"}",
                          .drip_bytes = 1,
                          .drip_every_ms = 40});
        Client client(*server, true);
        client.net->set_token(u"t"_qs);
        bool done = false;
        Response answer;
        // The coroutine reaches its captures through the lambda object, so run has to live until
        // the coroutine is done; calling a temporary lambda would leave it with dangling
        // references.
        auto run = [&]() -> QCoro::Task<> {
            answer = co_await client.net->request(u"state"_qs);
            done = true;
        };
        // A QCoro task starts at once and runs up to its first real wait, so the reply can already
        // be looked up in the next line.
        auto task = run();
        QPointer<QNetworkReply> reply = client.net->manager().findChild<QNetworkReply*>();
        QVERIFY(reply);
        qint64 received = 0;
        connect(reply, &QNetworkReply::downloadProgress, this,
                [&](qint64 bytes) { received = bytes; });
        QTRY_VERIFY(received > 0); // the body is under way
        // 11,999 ms must not end the request, and one more makes 12,000. The flag is checked right
        // after advance, without the event loop, so the coroutine has to finish inside that call.
        client.manual_clock.advance(11'999);
        QVERIFY(!done);
        client.manual_clock.advance(1);
        QVERIFY(done);
        QCOMPARE(answer, insecure());
        // Shows that the transfer was stopped in the middle of the body and had not simply ended.
        QVERIFY(received < 400);
    }

    void the_time_limit_holds_when_long_timers_wake_early() {
        server->on("POST", "/api/state", Answer{.hang = true});
        Client client(*server, true);
        // Has to come before the request, whose timer it affects. A timer that wakes before its
        // time must wait for the rest, so the result at 11,999 and 12,000 ms is the same as with
        // exact timers.
        client.manual_clock.wake_early(2'000, 600);
        client.net->set_token(u"t"_qs);
        bool done = false;
        Response answer;
        auto run = [&]() -> QCoro::Task<> {
            answer = co_await client.net->request(u"state"_qs);
            done = true;
        };
        auto task = run();
        // Waits until the request is with the server, so that the limit strikes while an answer is
        // awaited.
        QTRY_COMPARE(server->log_for("/api/state").size(), 1);
        client.manual_clock.advance(11'999);
        QVERIFY(!done);
        client.manual_clock.advance(1);
        QVERIFY(done);
        QCOMPARE(answer, insecure());
    }

    void a_hanging_service_times_out() {
        server->on("POST", "/api/state", Answer{.hang = true});
        Client client(*server, true);
        client.net->set_token(u"t"_qs);
        auto pending = client.net->request(u"state"_qs);
        QTRY_COMPARE(server->log_for("/api/state").size(), 1);
        client.manual_clock.advance(12'000);
        // The 2,000 are real milliseconds for the test to wait; the 12 s limit has already passed
        // on the manual clock.
        QCOMPARE(test::wait_for(std::move(pending), 2000).value(), insecure());
    }

    void a_typed_action_goes_out_as_its_own_body() {
        server->on("POST", "/api/chat", Answer::json(q("{'messages':[{'id':3}],'status':7}")));
        server->on("POST", "/api/command", Answer::json("{}"));
        Client client(*server);
        client.net->set_token(u"t"_qs);
        // The type picks the path /api/chat, and its fields 12 and 40 become peer and before.
        const auto page = test::wait_for(client.net->post(Protocol::Chat{12, 40}));
        QVERIFY(page && !page->failed());
        // The HTTP status wins over the 7 in the body, just as with untyped calls.
        QCOMPARE(page->status, 200);
        QCOMPARE(page->body.messages, QJsonArray{json(q("{'id':3}"))});
        QCOMPARE(server->log_for("/api/chat").value(0).body,
                 QByteArray(q("{'before':40,'peer':12}")));
        // A game's payload is its own: its numbers go out as they are.
        Protocol::Command move{u"r"_qs, u"m"_qs, 2, u"n"_qs, json(q("{'x':0.25,'peer':1.5}"))};
        test::wait_for(client.net->post(move));
        // Keys come out sorted, in the payload too, and the payload's peer stays 1.5.
        QCOMPARE(server->log_for("/api/command").value(0).body,
                 QByteArray(q("{'match_id':'m','nonce':'n','payload':{'peer':1.5,'x':0.25},"
                              "'revision':2,'room_id':'r'}")));
        // No fields still make an object, not an empty body.
        QCOMPARE(Network::encode_request({}), QByteArray("{}"));
    }

    void set_token_resets_the_session_even_for_the_same_token() {
        Client client(*server);
        client.net->set_token(u"same"_qs);
        // The fields are filled by hand with values that a reset must clear; 99 merely differs
        // from 0.
        client.net->portrait_cache.append({u"h"_qs, QPixmap(1, 1)});
        client.net->portrait_waiters.insert(u"h2"_qs, {});
        client.net->renewal_at = 99;
        client.net->reconnect_at = 99;
        client.net->connected = true;
        QPointer<QWebSocket> old_socket = client.net->socket;
        QSignalSpy changed(client.net, &Network::connection_changed);

        client.net->set_token(u"same"_qs);
        QVERIFY(client.net->portrait_cache.isEmpty());
        QVERIFY(client.net->portrait_waiters.isEmpty());
        // A new socket may be created at the address of the deleted one, so equal pointers prove
        // nothing by themselves. The QPointer turns null when the old socket is deleted and
        // settles that case.
        QVERIFY(client.net->socket != old_socket.data() || old_socket.isNull());
        QCOMPARE(client.net->renewal_at, 0);
        QCOMPARE(client.net->reconnect_at, 0);
        QVERIFY(!client.net->connected);
        // The connection flag went from true to false without a signal, as a change of token is
        // silent.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(client.stored_token(), u"same"_qs);
    }

    void signing_out_stores_the_empty_token() {
        Client client(*server);
        client.net->set_token(u"abc"_qs);
        client.net->set_token(QString());
        // Signing out writes an empty value over the token; the entry itself stays.
        QCOMPARE(client.stored_token(), QString());
    }

    void the_token_survives_a_restart_but_a_damaged_store_signs_out() {
        QTemporaryDir data;
        // Each call builds a new Network on the same data directory. The token is returned as a
        // copy, so it outlives the objects in the lambda.
        auto restart = [&] {
            SimulatedAndroid os;
            SystemClock clock;
            QObject root;
            auto* net = new Network(Environment{Deployment(), data.path(), &os, &clock});
            net->attach(&root);
            return net->token;
        };
        {
            SimulatedAndroid os;
            SystemClock clock;
            Network net(Environment{Deployment(), data.path(), &os, &clock});
            // The quotes check that the file format brings back such characters unchanged. The
            // inner scope ends this Network before another one reads the file.
            net.set_token(u"kept \"token\""_qs);
        }
        QCOMPARE(restart(), u"kept \"token\""_qs);
        QFile file(data.filePath(u"session.cfg"_qs));
        // Opening with WriteOnly empties the file, so nothing of the old session is left behind
        // the damage.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is needed because the third byte is zero: without it the write would stop
        // after two bytes instead of ten.
        file.write("\xff\xfe\x00garbage", 10);
        file.close();
        QCOMPARE(restart(), QString());
    }

    void the_endpoint_is_read_trimmed_from_the_deployment() {
        // Leading spaces and trailing line breaks must not end up in the address. No action is
        // called, so nobody needs to listen there.
        Client client(u"  https://127.0.0.1:9\n\n"_qs, TestCa::get().ca_pem);
        QCOMPARE(client.net->endpoint, u"https://127.0.0.1:9"_qs);
        QCOMPARE(client.net->ca, TestCa::get().ca);
    }
};

QTEST_MAIN(RequestTest)
#include "request_test.moc"
