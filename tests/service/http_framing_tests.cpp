// How the real service frames requests and answers, through raw TLS, where
// clients and HTTP proxies rely on the exact rules: HEAD, lengths, chunked
// bodies, Allow, Host, absolute targets and the WebSocket version.
#include "service_harness.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

// One parsed answer. `head` runs from the status line through the last header's line end, without
// the empty line, and `body` holds the bytes that Content-Length announces.
struct Answer {
    QByteArray head;
    QByteArray body;
    // "HTTP/1.1 " takes 9 characters, so the code is the three after it. For the "garbage" entry
    // there is nothing at that place and the status is 0, which matches no expected one.
    int status() const { return head.mid(9, 3).toInt(); }
    // Takes the first header with this name, in any letter case. A missing header and an empty one
    // both give an empty result.
    QByteArray header(const QByteArray& name) const {
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            // The colon is part of the comparison, so asking for "Content" would not match
            // "Content-Length". trimmed() has already removed the carriage return that split()
            // leaves.
            if (trimmed.toLower().startsWith(name.toLower() + ':'))
                return trimmed.mid(name.size() + 1).trimmed();
        }
        return {};
    }
};

// The answers in `bytes`, read by their Content-Length.
QList<Answer> answers_in(QByteArray bytes, bool head_only = false) {
    QList<Answer> answers;
    while (bytes.startsWith("HTTP/1.1 ")) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        // A head without its empty line is incomplete. The loop ends and the remainder is reported
        // as garbage below.
        if (end < 0)
            break;
        Answer answer{bytes.left(end + 2), {}};
        // An answer to HEAD announces a length but must send no body, so nothing is skipped. If
        // the service did send one, its bytes would not begin with "HTTP/1.1 " and would turn up
        // as garbage.
        const qint64 length = head_only ? 0 : answer.header("Content-Length").toLongLong();
        answer.body = bytes.mid(end + 4, length);
        bytes = bytes.mid(end + 4 + length);
        answers << answer;
    }
    // Leftover bytes become one more entry, so a test that checks the number of answers fails on
    // them without looking at the bytes.
    if (!bytes.isEmpty())
        answers << Answer{"garbage", bytes};
    return answers;
}

// Signs in the account that initTestCase registers, so a request framed properly gets 200 and a
// token. The text is 43 bytes, 2b in hex.
QByteArray login_body() {
    return R"({"username":"framing","password":"secret1"})";
}

// Writes each piece as a chunk with its size in hex, so {"x"} gives "1", "x", then "0" and an
// empty line. Pieces must not be empty, since a size of 0 ends the body, and a trailer must bring
// its own line ends.
QByteArray chunked(const QList<QByteArray>& pieces, const QByteArray& trailer = {}) {
    QByteArray out;
    for (const QByteArray& piece : pieces)
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    return out + "0\r\n" + trailer + "\r\n";
}

// Sent straight after the request under test on the same connection. It is answered only if the
// service found the exact end of the body before it, and its "close" then ends the connection.
const QByteArray CLOSING_GET = "GET /api/catalog HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

} // namespace

// All tests share one service, started once, and one account. They can do so because they look at
// answers alone and never at what the database holds.
class HttpFramingTests : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceHarness> service;

private slots:
    void initTestCase() {
        service = std::make_unique<ServiceHarness>();
        const QString error = service->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!service->register_user(QStringLiteral("framing")).isEmpty());
    }
    void cleanupTestCase() { service.reset(); }

    void head_is_answered_as_get_without_a_body_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        // Status 0 means that no fixed status is expected and HEAD only has to agree with GET.
        QTest::newRow("the catalog") << QByteArray("/api/catalog") << 0;
        QTest::newRow("an action") << QByteArray("/api/state") << 405;
        QTest::newRow("a missing file") << QByteArray("/downloads/none.apk") << 404;
        QTest::newRow("nothing there") << QByteArray("/nowhere") << 404;
    }
    void head_is_answered_as_get_without_a_body() {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        // Two on one connection: a body after the first answer would be read
        // as the start of the second.
        const QByteArray head = "HEAD " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
        const auto answers = answers_in(service->exchange(head + "HEAD " + path +
                                                          " HTTP/1.1\r\nHost: x\r\nConnection: "
                                                          "close\r\n\r\n"),
                                        true);
        // Exactly two: a body after the first answer would add a garbage entry or spoil the
        // second.
        QCOMPARE(answers.size(), 2);
        const auto got = answers_in(service->exchange("GET " + path +
                                                      " HTTP/1.1\r\nHost: x\r\nConnection: "
                                                      "close\r\n\r\n"));
        QCOMPARE(got.size(), 1);
        QCOMPARE(answers[0].status(), got[0].status());
        if (status)
            QCOMPARE(answers[0].status(), status);
        // HEAD must announce the length that GET would send, although no body follows it.
        QCOMPARE(answers[0].header("Content-Length"), got[0].header("Content-Length"));
        QCOMPARE(answers[1].status(), got[0].status());
    }

    void only_digits_are_a_content_length_data() {
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<int>("status");
        // Every row expects 400, but this one for another reason: the length is fine and only the
        // body is refused. The test treats it apart.
        QTest::newRow("digits") << QByteArray("5") << 400;
        QTest::newRow("a plus sign") << QByteArray("+5") << 400;
        QTest::newRow("minus zero") << QByteArray("-0") << 400;
        QTest::newRow("empty") << QByteArray("") << 400;
        QTest::newRow("hexadecimal") << QByteArray("0x5") << 400;
        QTest::newRow("a list of two") << QByteArray("5, 5") << 400;
        QTest::newRow("digits and more") << QByteArray("5 5") << 400;
    }
    void only_digits_are_a_content_length() {
        QFETCH(QByteArray, length);
        QFETCH(int, status);
        // Five bytes of body, then a second request: read as one request, two answers are wrong.
        const QByteArray request =
            "POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Length: " + length + "\r\n\r\n{}{}{" +
            CLOSING_GET;
        const auto answers = answers_in(service->exchange(request));
        // "{}{}{" is exactly 5 bytes, so this length is the only one that leads to the start of
        // the second request.
        if (length == "5") {
            // The body "{}{}{" is not JSON: refused, and the next request is served.
            QCOMPARE(answers.size(), 2);
            QCOMPARE(answers[0].status(), 400);
            // The framing was sound, so refusing the content is no reason to drop the connection.
            QCOMPARE(answers[0].header("Connection"), QByteArray("keep-alive"));
            return;
        }
        // With an unusable length nobody can say where the body ends. The service must answer once
        // and close, and not read the remaining bytes as another request.
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].status(), status);
        QCOMPARE(answers[0].header("Connection"), QByteArray("close"));
    }

    void a_chunked_body_is_read_within_the_body_limit_data() {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("next_served");
        QTest::newRow("one chunk")
            << QByteArray("chunked") << chunked({login_body()}) << 200 << true;
        // The login arrives as 43 chunks of one byte, each with an extension, and a trailer line
        // after the last. All of that has to be skipped without leaking into the body or the next
        // request.
        QTest::newRow("a chunk per byte, extensions and a trailer") << QByteArray("chunked") << [] {
            QByteArray out;
            for (const char c : login_body())
                out += "1;note=x\r\n" + QByteArray(1, c) + "\r\n";
            return out + "0\r\nX-Sum: 1\r\n\r\n";
        }() << 200 << true;
        // 43 bytes are 2B in upper case, so the size really contains a letter. The coding's own
        // name is also written with a capital.
        QTest::newRow("upper-case hex sizes")
            << QByteArray("Chunked")
            << QByteArray::number(login_body().size(), 16).toUpper() + ";X=Y\r\n" + login_body() +
                   "\r\n0\r\n\r\n"
            << 200 << true;
        QTest::newRow("a size that is not hex")
            << QByteArray("chunked") << QByteArray("zz\r\nab\r\n0\r\n\r\n") << 400 << false;
        // After the two announced bytes a line end must come, but there is a "c".
        QTest::newRow("data longer than its size")
            << QByteArray("chunked") << QByteArray("2\r\nabc\r\n0\r\n\r\n") << 400 << false;
        QTest::newRow("a bare LF")
            << QByteArray("chunked") << QByteArray("2\nab\n0\n\n") << 400 << false;
        // 300000 is hex, 3,145,728 bytes. The size line alone is enough for the refusal, before
        // that much data is sent.
        QTest::newRow("over the body limit")
            << QByteArray("chunked") << QByteArray("300000\r\n") << 413 << false;
        // Chunked comes last, so the end of the body is known and only gzip is unsupported: 501.
        // In the next row chunked is not last, the end cannot be told, and that is a plain 400.
        QTest::newRow("another coding")
            << QByteArray("gzip, chunked") << chunked({"x"}) << 501 << false;
        QTest::newRow("chunked not last")
            << QByteArray("chunked, gzip") << chunked({"x"}) << 400 << false;
    }
    void a_chunked_body_is_read_within_the_body_limit() {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, next_served);
        const QByteArray request =
            "POST /api/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: " + encoding + "\r\n\r\n" +
            body + CLOSING_GET;
        const auto answers = answers_in(service->exchange(request));
        QVERIFY(!answers.isEmpty());
        QVERIFY2(answers[0].status() == status, answers[0].head.constData());
        // A token in the answer shows that the chunks were joined into the very login text, not
        // merely accepted.
        if (status == 200)
            QVERIFY(QJsonDocument::fromJson(answers[0].body).object().contains(u"token"_qs));
        // After a good body the closing GET is served as well. After a bad one the service must
        // not go looking for it.
        QCOMPARE(answers.size(), next_served ? 2 : 1);
    }

    void a_length_beside_chunked_is_refused() {
        const auto answers = answers_in(service->exchange(
            "POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: "
            "chunked\r\n\r\n" +
            chunked({login_body()}) + CLOSING_GET));
        // The two headers put the end of the body in different places: after 3 bytes, or after the
        // last chunk. A single answer shows that neither reading was followed to the next request.
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].status(), 400);
    }

    void a_refused_method_names_the_allowed_ones_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("allow");
        // Rows hold only the method and the path; the test adds the version and the headers.
        QTest::newRow("GET of an action") << QByteArray("GET /api/state") << QByteArray("POST");
        QTest::newRow("POST of the catalog")
            << QByteArray("POST /api/catalog") << QByteArray("GET, HEAD");
        QTest::newRow("DELETE of a download")
            << QByteArray("DELETE /downloads/a.apk") << QByteArray("GET, HEAD");
        QTest::newRow("PUT of a portrait")
            << QByteArray("PUT /api/avatars/1/00") << QByteArray("GET, HEAD");
    }
    void a_refused_method_names_the_allowed_ones() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, allow);
        const auto answers =
            answers_in(service->exchange(request + " HTTP/1.1\r\nHost: x\r\nConnection: "
                                                   "close\r\nContent-Length: 0\r\n\r\n"));
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].status(), 405);
        // Compared as a whole, so the order and spacing of "GET, HEAD" count too.
        QCOMPARE(answers[0].header("Allow"), allow);
    }

    void a_request_names_one_host_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // Rows end after their Host lines, and the test adds the last header and the empty line.
        // 404 stands for a request that passed the Host and target checks and then asked for a
        // path that does not exist.
        QTest::newRow("no Host") << QByteArray("GET /nowhere HTTP/1.1\r\n") << 400;
        QTest::newRow("two Host lines")
            << QByteArray("GET /nowhere HTTP/1.1\r\nHost: a\r\nHost: b\r\n") << 400;
        // HTTP/1.1 demands that the line is there, not that it has a value. HTTP/1.0, in the next
        // row, does not demand the line at all.
        QTest::newRow("an empty Host") << QByteArray("GET /nowhere HTTP/1.1\r\nHost:\r\n") << 404;
        QTest::newRow("HTTP/1.0 without Host") << QByteArray("GET /nowhere HTTP/1.0\r\n") << 404;
        QTest::newRow("an absolute target")
            << QByteArray("GET https://127.0.0.1/nowhere HTTP/1.1\r\nHost: x\r\n") << 404;
        // The scheme is accepted in upper case, and the port and query must not hinder finding the
        // path.
        QTest::newRow("an absolute target with a port and a query")
            << QByteArray("GET HTTPS://example.org:443/nowhere?x=1 HTTP/1.1\r\nHost: x\r\n") << 404;
        QTest::newRow("an absolute target of another scheme")
            << QByteArray("GET ftp://example.org/nowhere HTTP/1.1\r\nHost: x\r\n") << 400;
    }
    void a_request_names_one_host() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        const auto answers = answers_in(service->exchange(request + "Connection: close\r\n\r\n"));
        QCOMPARE(answers.size(), 1);
        QVERIFY2(answers[0].status() == status, answers[0].head.constData());
        // The service's own "not found" text shows that the request got as far as the path lookup.
        if (status == 404)
            QCOMPARE(QJsonDocument::fromJson(answers[0].body).object().value(u"error"_qs),
                     u"未找到"_qs);
    }

    void an_absolute_target_reaches_the_action() {
        const QByteArray body = login_body();
        // The rows above only reach a missing path. Here the path taken from an absolute target
        // must lead to a real action, with its body intact.
        const auto answers = answers_in(
            service->exchange("POST https://127.0.0.1/api/login HTTP/1.1\r\nHost: x\r\nConnection: "
                              "close\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body));
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].status(), 200);
    }

    void a_websocket_of_another_version_is_told_which_one() {
        const auto answers = answers_in(service->exchange(
            "GET /events HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: "
            "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: "
            "8\r\n\r\n"));
        QCOMPARE(answers.size(), 1);
        // The request carries no token, yet the answer is about the version, so the version is
        // checked first. The headers then tell the client which version to try.
        QCOMPARE(answers[0].status(), 426);
        QCOMPARE(answers[0].header("Sec-WebSocket-Version"), QByteArray("13"));
        QCOMPARE(answers[0].header("Upgrade"), QByteArray("websocket"));
    }

    // Python's http.client and websockets (Debian's python3-websockets) parse
    // every answer with code nobody here wrote.
    void independent_clients_read_every_answer() {
        const QString token = service->register_user(QStringLiteral("python_token"));
        QVERIFY(!token.isEmpty());
        QProcess python;
        // Errors from the script land in the same output, so the message of a failed check shows
        // them.
        python.setProcessChannelMode(QProcess::MergedChannels);
        // The script gets the port, the certificate authority to check the service against, and a
        // token for what needs a session.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(ZORVIK_INDEPENDENT_CLIENTS), QString::number(service->port()),
                      service->dir() + QStringLiteral("/tls/ca.crt"), token});
        QVERIFY(python.waitForFinished(60'000));
        const QByteArray output = python.readAll();
        // The exit code means something only after a normal exit, so a crash is checked for first.
        QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
                 output.constData());
    }
};

QTEST_GUILESS_MAIN(HttpFramingTests)
#include "http_framing_tests.moc"
