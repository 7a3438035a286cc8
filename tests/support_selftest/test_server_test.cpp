#include "support/test_server.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <memory>

namespace {

constexpr int wait_ms = 5000;

QSslConfiguration trusting_test_ca() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({TestCa::get().ca});
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    return tls;
}

// An HTTPS client that trusts only the test CA and never follows redirects.
class Client {
public:
    struct Result {
        QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
        int status = 0;
        QByteArray body;
        QList<QNetworkReply::RawHeaderPair> headers;
        int pieces = 0;
        bool finished = false;

        QByteArray header(const QByteArray& name) const {
            for (const auto& [key, value] : headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return {};
        }
    };

    Result send(const QString& url, const QByteArray& verb = "GET", const QByteArray& body = {},
                QList<std::pair<QByteArray, QByteArray>> headers = {}) {
        QNetworkRequest request{QUrl(url)};
        request.setSslConfiguration(trusting_test_ca());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply* reply = manager_.sendCustomRequest(request, verb, body);
        return wait(reply);
    }

    // Lets the reply run until it finishes, and aborts it after `abort_after_ms`.
    Result wait(QNetworkReply* reply, int abort_after_ms = wait_ms) {
        Result result;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&result, reply] {
            result.body += reply->readAll();
            ++result.pieces;
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(abort_after_ms, reply, &QNetworkReply::abort);
        loop.exec();
        result.finished = true;
        if (reply->isOpen())
            result.body += reply->readAll();
        result.error = reply->error();
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.headers = reply->rawHeaderPairs();
        reply->deleteLater();
        return result;
    }

    QNetworkAccessManager manager_;
};

struct EventClient {
    QWebSocket socket;
    QStringList messages;
    QSignalSpy connected{&socket, &QWebSocket::connected};
    QSignalSpy disconnected{&socket, &QWebSocket::disconnected};

    EventClient() {
        socket.setSslConfiguration(trusting_test_ca());
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { messages.append(text); });
    }

    bool open(const TestServer& server, const QByteArray& authorization) {
        start(server, authorization);
        return connected.wait(wait_ms);
    }

    void start(const TestServer& server, const QByteArray& authorization) {
        QString url = server.base_url() + QStringLiteral("/events");
        url.replace(0, 5, QStringLiteral("wss"));
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Authorization", authorization);
        socket.open(request);
    }
};

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Reads until `count` answers whose bodies end in "}" are there, or nothing more comes.
QByteArray read_response(QSslSocket& socket, int count) {
    QByteArray received;
    QSignalSpy ready(&socket, &QSslSocket::readyRead);
    while (received.count("HTTP/1.1 ") < count || !received.endsWith("}")) {
        if (socket.bytesAvailable() == 0 && !ready.wait(wait_ms))
            break;
        received += socket.readAll();
    }
    return received;
}

bool connect_encrypted(QSslSocket& socket, quint16 port) {
    QSignalSpy encrypted(&socket, &QSslSocket::encrypted);
    socket.setSslConfiguration(trusting_test_ca());
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    return encrypted.wait(wait_ms);
}

} // namespace

class TestServerTest : public QObject {
    Q_OBJECT

private slots:
    void answers_json_and_logs_the_request() {
        TestServer server;
        QVERIFY(server.listen());
        server.on("POST", "/api/login", Answer::json(R"({"token":"t1"})"));
        QSignalSpy received(&server, &TestServer::request_received);

        Client client;
        const auto result = client.send(
            server.base_url() + QStringLiteral("/api/login?x=1"), "POST", R"({"user":"amy"})",
            {{"Content-Type", "application/json"}, {"Authorization", "Bearer abc"}});

        QCOMPARE(result.error, QNetworkReply::NoError);
        QCOMPARE(result.status, 200);
        QCOMPARE(result.body, QByteArray(R"({"token":"t1"})"));
        QCOMPARE(result.header("content-type"), QByteArray("application/json"));
        QCOMPARE(received.size(), 1);
        const QList<LoggedRequest> log = server.log_for("/api/login");
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].method, QByteArray("POST"));
        QCOMPARE(log[0].path, QByteArray("/api/login?x=1"));
        QCOMPARE(log[0].body, QByteArray(R"({"user":"amy"})"));
        QCOMPARE(log[0].headers.value("authorization"), QByteArray("Bearer abc"));
        QCOMPARE(log[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(server.log().size(), 1);
        server.clear_log();
        QVERIFY(server.log().isEmpty());
    }

    void unknown_routes_answer_404() {
        TestServer server;
        QVERIFY(server.listen());
        server.on("POST", "/api/a", Answer::json("{}"));
        Client client;
        const auto wrong_path = client.send(server.base_url() + QStringLiteral("/api/b"), "POST");
        QCOMPARE(wrong_path.status, 404);
        QCOMPARE(wrong_path.body, QByteArray(R"({"error":"not found"})"));
        QCOMPARE(client.send(server.base_url() + QStringLiteral("/api/a"), "GET").status, 404);
        server.clear_routes();
        QCOMPARE(client.send(server.base_url() + QStringLiteral("/api/a"), "POST").status, 404);
    }

    void answers_are_taken_in_turn_and_the_last_one_stays() {
        TestServer server;
        QVERIFY(server.listen());
        server.on("GET", "/n",
                  QList<Answer>{Answer::json("1"), Answer::json("2", 500), Answer::json("3")});
        Client client;
        const QString url = server.base_url() + QStringLiteral("/n");
        QCOMPARE(client.send(url).body, QByteArray("1"));
        const auto second = client.send(url);
        QCOMPARE(second.status, 500);
        QCOMPARE(second.body, QByteArray("2"));
        QCOMPARE(client.send(url).body, QByteArray("3"));
        QCOMPARE(client.send(url).body, QByteArray("3"));
        QCOMPARE(server.log().size(), 4);
    }

    void handlers_compute_answers_from_the_request() {
        TestServer server;
        QVERIFY(server.listen());
        server.on("POST", "/echo", [](const LoggedRequest& request) {
            Answer answer = Answer::json(request.body, 201);
            answer.headers.append({"X-Seen", request.header("x-tag")});
            return answer;
        });
        Client client;
        const auto result = client.send(server.base_url() + QStringLiteral("/echo"), "POST",
                                        "[1,2]", {{"X-Tag", "seven"}});
        QCOMPARE(result.status, 201);
        QCOMPARE(result.body, QByteArray("[1,2]"));
        QCOMPARE(result.header("x-seen"), QByteArray("seven"));
    }

    void bodies_arrive_whole_data() {
        QTest::addColumn<int>("framing");
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("length, small") << int(Answer::Framing::Length) << qsizetype(10);
        QTest::newRow("chunked, small") << int(Answer::Framing::Chunked) << qsizetype(10);
        QTest::newRow("close, small") << int(Answer::Framing::Close) << qsizetype(10);
        QTest::newRow("length, 2 MiB") << int(Answer::Framing::Length) << qsizetype(2097152);
        QTest::newRow("chunked, 2 MiB") << int(Answer::Framing::Chunked) << qsizetype(2097152);
        QTest::newRow("close, 2 MiB") << int(Answer::Framing::Close) << qsizetype(2097152);
        QTest::newRow("length, empty") << int(Answer::Framing::Length) << qsizetype(0);
        QTest::newRow("chunked, empty") << int(Answer::Framing::Chunked) << qsizetype(0);
    }

    void bodies_arrive_whole() {
        QFETCH(int, framing);
        QFETCH(qsizetype, size);
        TestServer server;
        QVERIFY(server.listen());
        Answer answer;
        answer.body = pattern(size);
        answer.framing = Answer::Framing(framing);
        server.on("GET", "/body", answer);

        Client client;
        const auto result = client.send(server.base_url() + QStringLiteral("/body"));
        QCOMPARE(result.error, QNetworkReply::NoError);
        QCOMPARE(result.body.size(), size);
        QVERIFY(result.body == answer.body);
        QCOMPARE(result.header("transfer-encoding").isEmpty(),
                 answer.framing != Answer::Framing::Chunked);
        QCOMPARE(result.header("connection") == "close", answer.framing == Answer::Framing::Close);
        // The connection stays usable, or is replaced after a close-delimited body.
        QCOMPARE(client.send(server.base_url() + QStringLiteral("/body")).body.size(), size);
    }

    void a_drip_arrives_over_time_data() {
        QTest::addColumn<int>("framing");
        QTest::newRow("length") << int(Answer::Framing::Length);
        QTest::newRow("chunked") << int(Answer::Framing::Chunked);
        QTest::newRow("close") << int(Answer::Framing::Close);
    }

    void a_drip_arrives_over_time() {
        QFETCH(int, framing);
        TestServer server;
        QVERIFY(server.listen());
        Answer answer;
        answer.body = "aaaabbbbccccdddd";
        answer.framing = Answer::Framing(framing);
        answer.drip_bytes = 4;
        answer.drip_every_ms = 40;
        server.on("GET", "/drip", answer);

        Client client;
        QElapsedTimer timer;
        timer.start();
        const auto result = client.send(server.base_url() + QStringLiteral("/drip"));
        QCOMPARE(result.error, QNetworkReply::NoError);
        QCOMPARE(result.body, answer.body);
        QVERIFY2(timer.elapsed() >= 4 * 40 - 5, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(result.pieces >= 3, qPrintable(QString::number(result.pieces)));
    }

    void a_delay_holds_back_the_whole_answer() {
        TestServer server;
        QVERIFY(server.listen());
        Answer answer = Answer::json("{}");
        answer.delay_ms = 150;
        server.on("GET", "/slow", answer);
        QSignalSpy received(&server, &TestServer::request_received);

        Client client;
        QElapsedTimer timer;
        timer.start();
        const auto result = client.send(server.base_url() + QStringLiteral("/slow"));
        QCOMPARE(result.status, 200);
        QVERIFY(timer.elapsed() >= 145);
        QCOMPARE(received.size(), 1);
    }

    void a_hanging_answer_never_comes_and_the_server_carries_on() {
        TestServer server;
        QVERIFY(server.listen());
        Answer hang;
        hang.hang = true;
        server.on("GET", "/hang", hang);
        server.on("GET", "/ok", Answer::json("{}"));

        Client client;
        QNetworkRequest request{QUrl(server.base_url() + QStringLiteral("/hang"))};
        request.setSslConfiguration(trusting_test_ca());
        const auto hung = client.wait(client.manager_.get(request), 300);
        QCOMPARE(hung.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(hung.status, 0);
        QCOMPARE(server.log_for("/hang").size(), 1);
        QCOMPARE(client.send(server.base_url() + QStringLiteral("/ok")).status, 200);
    }

    void a_client_leaving_mid_answer_does_not_harm_the_server() {
        TestServer server;
        QVERIFY(server.listen());
        Answer drip;
        drip.body = pattern(4000);
        drip.drip_bytes = 100;
        drip.drip_every_ms = 10;
        drip.framing = Answer::Framing::Chunked;
        server.on("GET", "/drip", drip);
        server.on("GET", "/ok", Answer::json("{}"));

        {
            Client client;
            QNetworkRequest request{QUrl(server.base_url() + QStringLiteral("/drip"))};
            request.setSslConfiguration(trusting_test_ca());
            const auto cut = client.wait(client.manager_.get(request), 100);
            QCOMPARE(cut.error, QNetworkReply::OperationCanceledError);
            QVERIFY(cut.body.size() < drip.body.size());
        }
        // Lets the drip timers fire against the closed connection.
        test::expect_nothing_more_for(100);
        Client client;
        QCOMPARE(client.send(server.base_url() + QStringLiteral("/ok")).status, 200);
    }

    void a_shut_answer_sends_its_raw_bytes_and_closes_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("garbage") << QByteArray("NOT HTTP\r\n\r\n");
    }
    void a_shut_answer_sends_its_raw_bytes_and_closes() {
        QFETCH(QByteArray, raw);
        TestServer server;
        QVERIFY(server.listen());
        server.on("POST", "/api/a", Answer{.shut = true, .raw = raw});
        QSslSocket socket;
        QVERIFY(connect_encrypted(socket, server.port()));
        socket.write("POST /api/a HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}");
        QSignalSpy closed(&socket, &QSslSocket::disconnected);
        QByteArray received;
        connect(&socket, &QSslSocket::readyRead, this, [&] { received += socket.readAll(); });
        QVERIFY(closed.wait(wait_ms));
        received += socket.readAll();
        QCOMPARE(received, raw);
        QCOMPARE(server.log_for("/api/a").size(), 1);
        QCOMPARE(server.log_for("/api/a")[0].body, QByteArray("{}"));
    }

    void a_wrong_announced_length_is_what_the_client_sees_data() {
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("fails");
        QTest::newRow("shorter") << qint64(4) << QByteArray("0123") << false;
        QTest::newRow("longer") << qint64(20) << QByteArray("0123456789") << true;
    }

    void a_wrong_announced_length_is_what_the_client_sees() {
        QFETCH(qint64, announced);
        QFETCH(QByteArray, expected);
        QFETCH(bool, fails);
        TestServer server;
        QVERIFY(server.listen());
        Answer answer;
        answer.body = "0123456789";
        answer.announced_length = announced;
        server.on("GET", "/length", answer);

        Client client;
        const auto result = client.send(server.base_url() + QStringLiteral("/length"));
        QCOMPARE(result.header("content-length"), QByteArray::number(announced));
        QCOMPARE(result.body, expected);
        QCOMPARE(result.error != QNetworkReply::NoError, fails);
        QCOMPARE(client.send(server.base_url() + QStringLiteral("/length")).body, expected);
    }

    void a_redirect_arrives_as_its_status() {
        TestServer server;
        QVERIFY(server.listen());
        server.on("POST", "/api/x", Answer::redirect("https://127.0.0.1:1/elsewhere"));
        Client client;
        const auto result = client.send(server.base_url() + QStringLiteral("/api/x"), "POST", "{}");
        QCOMPARE(result.status, 302);
        QCOMPARE(result.header("location"), QByteArray("https://127.0.0.1:1/elsewhere"));
        QCOMPARE(server.log().size(), 1);
    }

    void untrusted_certificates_fail_the_handshake_data() {
        QTest::addColumn<TestServer::Certificate>("certificate");
        QTest::newRow("wrong host") << TestServer::Certificate::WrongHost;
        QTest::newRow("foreign CA") << TestServer::Certificate::ForeignCa;
        QTest::newRow("plain HTTP") << TestServer::Certificate::PlainHttp;
    }

    void untrusted_certificates_fail_the_handshake() {
        QFETCH(TestServer::Certificate, certificate);
        TestServer server(certificate);
        QVERIFY(server.listen());
        server.on("GET", "/x", Answer::json("{}"));
        Client client;
        const QString url = QStringLiteral("https://127.0.0.1:%1/x").arg(server.port());
        const auto result = client.send(url);
        QVERIFY(result.error != QNetworkReply::NoError);
        QCOMPARE(result.status, 0);
        QVERIFY(server.log().isEmpty());
    }

    void the_certificates_chain_as_made() {
        const TestCa& ca = TestCa::get();
        QCOMPARE(ca.ca, QSslCertificate(ca.ca_pem, QSsl::Pem));
        QCOMPARE(ca.server.issuerInfo(QSslCertificate::CommonName),
                 ca.ca.subjectInfo(QSslCertificate::CommonName));
        QVERIFY(ca.foreign.issuerInfo(QSslCertificate::CommonName) !=
                ca.ca.subjectInfo(QSslCertificate::CommonName));
        QCOMPARE(
            ca.foreign.issuerInfo(QSslCertificate::CommonName),
            QSslCertificate(ca.foreign_ca_pem, QSsl::Pem).subjectInfo(QSslCertificate::CommonName));
        QVERIFY(ca.server.effectiveDate() < QDateTime::currentDateTimeUtc());
        QVERIFY(ca.server.expiryDate() > QDateTime::currentDateTimeUtc().addDays(29));
        const auto names = ca.server.subjectAlternativeNames();
        QCOMPARE(names.values(QSsl::DnsEntry), QList<QString>{QStringLiteral("localhost")});
        QCOMPARE(names.values(QSsl::IpAddressEntry), QList<QString>{QStringLiteral("127.0.0.1")});
        QCOMPARE(ca.wrong_host.subjectAlternativeNames().values(QSsl::DnsEntry),
                 QList<QString>{QStringLiteral("wrong.example")});
        QVERIFY(ca.wrong_host.subjectAlternativeNames().values(QSsl::IpAddressEntry).isEmpty());
    }

    void plain_http_serves_http() {
        TestServer server(TestServer::Certificate::PlainHttp);
        QVERIFY(server.listen());
        QVERIFY(server.base_url().startsWith(QStringLiteral("http://127.0.0.1:")));
        server.on("GET", "/x", Answer::json(R"({"a":1})"));
        Client client;
        const auto result = client.send(server.base_url() + QStringLiteral("/x"));
        QCOMPARE(result.error, QNetworkReply::NoError);
        QCOMPARE(result.body, QByteArray(R"({"a":1})"));
    }

    void pipelined_requests_on_one_connection_are_answered_in_order() {
        TestServer server;
        QVERIFY(server.listen());
        server.on("POST", "/a",
                  [](const LoggedRequest& r) { return Answer::json("{\"a\":" + r.body + "}"); });
        server.on("GET", "/b", Answer::json(R"({"b":2})"));

        QSslSocket socket;
        QVERIFY(connect_encrypted(socket, server.port()));
        socket.write("POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\n1"
                     "POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "2\r\n34\r\n1\r\n5\r\n0\r\n\r\n"
                     "GET /b HTTP/1.1\r\nHost: x\r\n\r\n");
        const QByteArray received = read_response(socket, 3);
        const qsizetype first = received.indexOf(R"({"a":1})");
        const qsizetype second = received.indexOf(R"({"a":345})");
        const qsizetype third = received.indexOf(R"({"b":2})");
        QVERIFY2(first >= 0 && second > first && third > second, received.constData());
        QCOMPARE(server.log().size(), 3);
        QCOMPARE(server.log()[1].body, QByteArray("345"));
    }

    void a_malformed_request_is_refused() {
        TestServer server;
        QVERIFY(server.listen());
        QSslSocket socket;
        QVERIFY(connect_encrypted(socket, server.port()));
        socket.write("NONSENSE\r\n\r\n");
        QVERIFY(read_response(socket, 1).startsWith("HTTP/1.1 400 "));
    }

    void events_carry_the_authorization_and_pushed_messages_in_order() {
        TestServer server;
        QVERIFY(server.listen());
        QSignalSpy connected(&server, &TestServer::events_connected);
        QSignalSpy disconnected(&server, &TestServer::events_disconnected);

        EventClient client;
        QVERIFY(client.open(server, "Bearer tok-1"));
        QVERIFY(connected.size() == 1 || connected.wait(wait_ms));
        QCOMPARE(server.event_clients(), 1);
        const QList<LoggedRequest> log = server.log_for("/events");
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].method, QByteArray("GET"));
        QCOMPARE(log[0].header("authorization"), QByteArray("Bearer tok-1"));

        server.push_all(
            {QStringLiteral(R"({"event":"a"})"), QStringLiteral("[1]"), QStringLiteral("三")});
        server.push(QStringLiteral(R"({"event":"revoked"})"));
        QTRY_COMPARE_WITH_TIMEOUT(client.messages.size(), 4, wait_ms);
        QCOMPARE(client.messages,
                 (QStringList{QStringLiteral(R"({"event":"a"})"), QStringLiteral("[1]"),
                              QStringLiteral("三"), QStringLiteral(R"({"event":"revoked"})")}));

        server.drop_events();
        QVERIFY(client.disconnected.size() == 1 || client.disconnected.wait(wait_ms));
        QVERIFY(disconnected.size() == 1 || disconnected.wait(wait_ms));
        QCOMPARE(server.event_clients(), 0);
    }

    void a_burst_arrives_as_separate_messages() {
        TestServer server;
        QVERIFY(server.listen());
        EventClient client;
        QVERIFY(client.open(server, "Bearer x"));
        QSignalSpy received(&client.socket, &QWebSocket::textMessageReceived);
        server.push_all({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 3, wait_ms);
        QCOMPARE(client.messages,
                 (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    }

    void closing_events_sends_a_close_frame() {
        TestServer server;
        QVERIFY(server.listen());
        EventClient client;
        QVERIFY(client.open(server, "Bearer x"));
        server.close_events();
        QVERIFY(client.disconnected.wait(wait_ms));
        QCOMPARE(client.socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    }

    void a_client_close_frame_is_recorded_and_a_drop_is_not() {
        TestServer server;
        QVERIFY(server.listen());
        QSignalSpy gone(&server, &TestServer::events_disconnected);
        EventClient closing;
        QVERIFY(closing.open(server, "Bearer a"));
        closing.socket.close(QWebSocketProtocol::CloseCodeNormal);
        QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, wait_ms);
        EventClient dropping;
        QVERIFY(dropping.open(server, "Bearer b"));
        dropping.socket.abort();
        QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 2, wait_ms);
        EventClient closed_by_server;
        QVERIFY(closed_by_server.open(server, "Bearer c"));
        server.close_events();
        QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 3, wait_ms);
        QCOMPARE(server.event_close_codes(), QList<int>{int(QWebSocketProtocol::CloseCodeNormal)});
    }

    void refused_events_are_logged_and_answered_403() {
        TestServer server;
        QVERIFY(server.listen());
        server.accept_events = false;
        QSignalSpy connected(&server, &TestServer::events_connected);
        EventClient client;
        QSignalSpy errors(&client.socket,
                          qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        client.start(server, "Bearer refused");
        QVERIFY(errors.wait(wait_ms));
        QCOMPARE(client.connected.size(), 0);
        QCOMPARE(connected.size(), 0);
        QCOMPARE(server.event_clients(), 0);
        QCOMPARE(server.log_for("/events").size(), 1);
        QCOMPARE(server.log_for("/events")[0].header("authorization"),
                 QByteArray("Bearer refused"));
    }

    void stop_makes_the_server_unreachable_until_it_listens_again() {
        TestServer server;
        QVERIFY(server.listen());
        const quint16 port = server.port();
        server.on("GET", "/x", Answer::json("{}"));
        EventClient events;
        QVERIFY(events.open(server, "Bearer x"));
        Client client;
        QCOMPARE(client.send(server.base_url() + QStringLiteral("/x")).status, 200);

        server.stop();
        QVERIFY(events.disconnected.size() == 1 || events.disconnected.wait(wait_ms));
        const auto refused = client.send(server.base_url() + QStringLiteral("/x"));
        QVERIFY(refused.error != QNetworkReply::NoError);
        QCOMPARE(refused.status, 0);

        QVERIFY(server.listen());
        QCOMPARE(server.port(), port);
        QCOMPARE(client.send(server.base_url() + QStringLiteral("/x")).status, 200);
        EventClient again;
        QVERIFY(again.open(server, "Bearer y"));
        QCOMPARE(server.event_clients(), 1);
    }

    void write_deployment_writes_the_trust_files() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(
            write_deployment(dir.path(), QStringLiteral("https://127.0.0.1:4433"), "CA", "KEY"),
            dir.path());
        const auto read = [&](const char* name) {
            QFile file(dir.path() + QStringLiteral("/platform/trust/") + QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
        };
        QCOMPARE(read("endpoint.txt"), QByteArray("https://127.0.0.1:4433"));
        QCOMPARE(read("ca.txt"), QByteArray("CA"));
        QCOMPARE(read("catalog_public.txt"), QByteArray("KEY"));

        QTemporaryDir without_catalog;
        QVERIFY(
            !write_deployment(without_catalog.path(), QStringLiteral("https://h"), "CA").isEmpty());
        QVERIFY(!QFile::exists(without_catalog.path() +
                               QStringLiteral("/platform/trust/catalog_public.txt")));
    }
};

QTEST_GUILESS_MAIN(TestServerTest)
#include "test_server_test.moc"
