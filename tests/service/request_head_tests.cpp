// How the real service reads a request head's header lines, through raw TLS:
// a field name is a token right up to its colon, anything else is refused
// before a handler sees the request.
#include "service_harness.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

// Sends hand-written request bytes to one running service and judges the raw answer, so that no
// HTTP client can tidy the header lines on the way. The harness starts before the first row and is
// shared by all of them; each row pairs the bytes with the status they must get. A refusal must
// also carry the service's own JSON error text.
class RequestHeadTests : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceHarness> service;

private slots:
    void initTestCase() {
        service = std::make_unique<ServiceHarness>();
        const QString error = service->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { service.reset(); }

    void header_names_must_be_tokens_up_to_the_colon_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // Ends after a complete header line, so each row adds its own line and then the blank line
        // that closes the head.
        const QByteArray get = "GET /api/catalog HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        QTest::newRow("plain names") << get + "X-Note: a b \r\n\r\n" << 200;
        QTest::newRow("no space after the colon") << get + "X-Note:a\r\n\r\n" << 200;
        // The punctuation HTTP allows in a token, followed by both ends of the digit, lower-case
        // and upper-case ranges.
        QTest::newRow("every token character") << get + "!#$%&'*+-.^_`|~09azAZ: x\r\n\r\n" << 200;
        QTest::newRow("space before the colon") << get + "X-Note : a\r\n\r\n" << 400;
        QTest::newRow("tab before the colon") << get + "X-Note\t: a\r\n\r\n" << 400;
        QTest::newRow("empty name") << get + ": a\r\n\r\n" << 400;
        QTest::newRow("name of white space") << get + " : a\r\n\r\n" << 400;
        QTest::newRow("vertical tab as name") << get + "\v: a\r\n\r\n" << 400;
        QTest::newRow("space inside the name") << get + "X Note: a\r\n\r\n" << 400;
        QTest::newRow("folded line") << get + "X-Note: a\r\n  b\r\n\r\n" << 400;
        QTest::newRow("non-ASCII name") << get + "X-N\xc3\xa9: a\r\n\r\n" << 400;
        // Read as Content-Length, the five bytes would hide a second request.
        QTest::newRow("length with a space before the colon")
            << QByteArray("POST /api/catalog HTTP/1.1\r\nHost: x\r\nContent-Length : 5\r\n\r\n"
                          "ABCDEGET /api/catalog HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            << 400;
    }
    void header_names_must_be_tokens_up_to_the_colon() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        const QByteArray answer = service->exchange(request);
        // The space after the number makes the whole status code match, not just its first digits.
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
                 answer.left(80).constData());
        // A second status line would mean that bytes after the refused head had been answered as a
        // request of their own.
        QCOMPARE(answer.count("HTTP/1.1 "), 1);
        if (status == 400) {
            // The body starts 4 bytes after the start of the blank line's CR LF CR LF.
            const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
            QCOMPARE(QJsonDocument::fromJson(body).object().value(u"error"_qs).toString(),
                     u"请求格式无效"_qs);
        }
    }
};

QTEST_GUILESS_MAIN(RequestHeadTests)
#include "request_head_tests.moc"
