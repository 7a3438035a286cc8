// What the real service answers on an event socket to the frames a client
// sends after the upgrade, through raw TLS: fragments must come in order, and
// a close is echoed only with a status code a peer may send, and text must be UTF-8.
#include "service_harness.h"

#include <QSslSocket>
#include <QTest>

#include <memory>

namespace {

// A masked client frame with the first byte `head` (final bit and opcode).
QByteArray frame(quint8 head, const QByteArray& payload) {
    QByteArray out;
    out += char(head);
    // The high bit says that the payload is masked, as a client's frames must be. The other seven
    // bits hold the length directly, so payloads must stay at 125 bytes or fewer.
    out += char(0x80 | payload.size());
    const QByteArray mask("\x12\x34\x56\x78", 4);
    out += mask;
    // Byte i is XORed with mask byte i % 4: frame(PING, "hi") becomes 89 82 12 34 56 78 7a 5d.
    for (qsizetype i = 0; i < payload.size(); ++i)
        out += char(payload[i] ^ mask[i % 4]);
    return out;
}

// The high bit marks the last fragment and the low four bits are the opcode: 1 text, 0
// continuation, 8 close, 9 ping. A fragmented text is therefore TEXT_START, any number of MORE,
// then LAST.
constexpr quint8 TEXT_START = 0x01;
constexpr quint8 TEXT = 0x81;
constexpr quint8 MORE = 0x00;
constexpr quint8 LAST = 0x80;
constexpr quint8 CLOSE = 0x88;
constexpr quint8 PING = 0x89;

// `code` is the status as two big-endian bytes, so "\x03\xea" is 1002. The explicit sizes keep the
// lengths independent of any zero byte.
QByteArray server_close(const char* code) {
    return QByteArray("\x88\x02", 2) + QByteArray(code, 2);
}

} // namespace

// One service and one account serve all rows, while each row opens its own connection, so a
// hang-up in one cannot affect the next.
class EventFrameTests : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceHarness> service;
    QString token;

private slots:
    void initTestCase() {
        service = std::make_unique<ServiceHarness>();
        const QString error = service->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        token = service->register_user(u"frames"_qs);
        QVERIFY(!token.isEmpty());
    }
    void cleanupTestCase() { service.reset(); }

    // Each row gives the frames to send, the exact control frames expected back, and whether the
    // service then ends the connection.
    void frames_are_answered_as_the_protocol_asks_data() {
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("hangs_up");
        // A pong repeats the ping's payload. In the rows that stay open it is also the sign that
        // the service is still reading.
        const QByteArray pong("\x8a\x02hi", 4);
        QTest::newRow("a fragmented message with a ping inside")
            << frame(TEXT_START, "ab") + frame(PING, "hi") + frame(MORE, "cd") + frame(LAST, "e")
            << pong << false;
        // 0x03ea is 1002, protocol error. The ping behind the bad frame gets no pong, because
        // nothing is answered after the close.
        QTest::newRow("a continuation with no message")
            << frame(LAST, "ab") + frame(PING, "hi") << server_close("\x03\xea") << true;
        QTest::newRow("a new message inside a fragmented one")
            << frame(TEXT_START, "ab") + frame(TEXT, "cd") << server_close("\x03\xea") << true;
        QTest::newRow("a close with status 1000")
            << frame(CLOSE, QByteArray("\x03\xe8", 2)) << server_close("\x03\xe8") << true;
        // 0x0fa0 is 4000, in the range left to applications. Only the status is echoed; the reason
        // "bye" is not.
        QTest::newRow("a close with status 4000 and a reason")
            << frame(CLOSE, QByteArray("\x0f\xa0", 2) + "bye") << server_close("\x0f\xa0") << true;
        QTest::newRow("a close without a status")
            << frame(CLOSE, {}) << QByteArray("\x88\x00", 2) << true;
        // A status takes two bytes, so a payload of one byte is malformed.
        QTest::newRow("a close of one byte")
            << frame(CLOSE, "x") << server_close("\x03\xea") << true;
        // 0x03ed is 1005, which is reserved for reporting a missing status locally and must not be
        // sent.
        QTest::newRow("a close with the status 1005 that no peer may send")
            << frame(CLOSE, QByteArray("\x03\xed", 2)) << server_close("\x03\xea") << true;
        // 0x03e7 is 999, just below the first valid status, 1000.
        QTest::newRow("a close with status 999")
            << frame(CLOSE, QByteArray("\x03\xe7", 2)) << server_close("\x03\xea") << true;
        const QByteArray pong_after("\x8a\x02hi", 4);
        // The three bytes e4 bd a0 form one character. UTF-8 has to be judged across the
        // fragments, since the first one alone ends in the middle of it.
        QTest::newRow("text split inside a character")
            << frame(TEXT_START, "\xe4\xbd") + frame(LAST, "\xa0") + frame(PING, "hi") << pong_after
            << false;
        // 0x82 is a complete binary message, to which the UTF-8 rule does not apply.
        QTest::newRow("binary that is not UTF-8")
            << frame(0x82, "\xff\xfe") + frame(PING, "hi") << pong_after << false;
        // 0x03ef is 1007, for data that does not fit the message type. The literal is split
        // because "\xffb" would be read as one longer hex escape.
        QTest::newRow("text that is not UTF-8") << frame(TEXT, "a\xff"
                                                               "b")
                                                << server_close("\x03\xef") << true;
        // c0 af spells '/' (0x2f) in two bytes; UTF-8 allows only the shortest form.
        QTest::newRow("text of an overlong slash")
            << frame(TEXT, "\xc0\xaf") << server_close("\x03\xef") << true;
        // ed a0 80 would be U+D800, a surrogate, which UTF-8 may not encode.
        QTest::newRow("text of a surrogate")
            << frame(TEXT, "\xed\xa0\x80") << server_close("\x03\xef") << true;
        // An unfinished character is tolerable between fragments but not at the end of the
        // message.
        QTest::newRow("text ending inside a character")
            << frame(TEXT_START, "a") + frame(LAST, "\xe4\xbd") << server_close("\x03\xef") << true;
        // The status 1000 is valid, but the bad reason wins: the answer is 1007 and not an echo.
        QTest::newRow("a close whose reason is not UTF-8")
            << frame(CLOSE, QByteArray("\x03\xe8\xff", 3)) << server_close("\x03\xef") << true;
        QTest::newRow("a close with a Chinese reason")
            << frame(CLOSE, QByteArray("\x03\xe8", 2) + "再见") << server_close("\x03\xe8") << true;
    }
    void frames_are_answered_as_the_protocol_asks() {
        QFETCH(QByteArray, frames);
        QFETCH(QByteArray, answer);
        QFETCH(bool, hangs_up);
        QSslSocket socket;
        socket.setSslConfiguration(service->tls());
        socket.connectToHostEncrypted(u"127.0.0.1"_qs, service->port());
        QVERIFY(socket.waitForEncrypted(5000));
        socket.write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\nAuthorization: Bearer " +
                     token.toLatin1() + "\r\n\r\n");
        QByteArray received;
        QVERIFY(spin_until([&] {
            received += socket.readAll();
            return received.contains("\r\n\r\n");
        }));
        QVERIFY2(received.startsWith("HTTP/1.1 101"), received.left(40).constData());
        // Drops only the head, so frames that came in the same read stay in `received`.
        received.remove(0, received.indexOf("\r\n\r\n") + 4);
        socket.write(frames);
        // The service may push a first snapshot notice; only control frames count here.
        auto controls = [&] {
            QByteArray out;
            for (qsizetype at = 0; at + 2 <= received.size();) {
                qsizetype header = 2;
                qsizetype length = quint8(received[at + 1]) & 0x7f;
                // 126 and 127 are markers for a longer length field of 2 or 8 bytes: 7e 01 2c
                // means 300. Pushed messages can be that long, and a wrong length would lose the
                // start of the next frame.
                if (length == 126) {
                    header = 4;
                    length = qsizetype(quint8(received[at + 2])) << 8 | quint8(received[at + 3]);
                } else if (length == 127) {
                    header = 10;
                    length = 0;
                    for (int i = 0; i < 8; ++i)
                        length = length << 8 | quint8(received[at + 2 + i]);
                }
                // Control frames are never fragmented, so their first byte is at least 0x88, while
                // text (0x81) and binary (0x82) fall below it.
                if (quint8(received[at]) >= 0x88)
                    out += received.mid(at, header + length);
                at += header + length;
            }
            return out;
        };
        // A row that hangs up waits for the disconnect itself. One that stays open is done once
        // enough control bytes have arrived, as no disconnect would end the wait.
        const bool closed = spin_until(
            [&] {
                received += socket.readAll();
                return socket.state() != QAbstractSocket::ConnectedState ||
                       (!hangs_up && controls().size() >= answer.size());
            },
            4000);
        received += socket.readAll();
        // Compared as hex so that a mismatch can be read in the test output.
        QCOMPARE(controls().toHex(), answer.toHex());
        QCOMPARE(closed && socket.state() != QAbstractSocket::ConnectedState, hangs_up);
    }
};

QTEST_GUILESS_MAIN(EventFrameTests)
#include "event_frame_tests.moc"
