// Free accounts cannot lock the service up: event sockets are bounded in all
// and per client address, a full descriptor table neither stops the service
// accepting nor spins it, and registrations from one address are slowed down.
// Clients come from 127.0.0.1 and, as a second address, 127.0.0.2.
#include "service_test.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const QHostAddress FIRST(QStringLiteral("127.0.0.1"));
const QHostAddress SECOND(QStringLiteral("127.0.0.2"));

// Binding before connecting fixes the client address the service sees; the destination stays
// 127.0.0.1. The result is null when the bind fails or the TLS handshake is not finished within 5
// seconds.
std::unique_ptr<QSslSocket> connect_from(ServiceHarness& service, const QHostAddress& source) {
    auto socket = std::make_unique<QSslSocket>();
    socket->setSslConfiguration(service.tls());
    if (!socket->bind(source))
        return nullptr;
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port());
    return socket->waitForEncrypted(5000) ? std::move(socket) : nullptr;
}

// One /events socket spoken by hand, so that its close frame can be read.
struct RawEvents {
    // Null when the connection failed or the upgrade was not answered with 101.
    std::unique_ptr<QSslSocket> socket;
    QByteArray frames; // what came after the 101 answer

    bool open() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }
    // The status of the close frame the service sent, or 0 while none came.
    int close_code() {
        // Each call first takes in what has arrived, so polling this method is also what fills
        // `frames`.
        if (socket)
            frames += socket->readAll();
        // Frames from a server are unmasked: two header bytes, then the payload. For 81 02 68 69
        // 88 02 03 f5 the walk skips the text frame to offset 4, finds opcode 8 there and reads
        // 0x03f5 = 1013. A close frame that has only partly arrived gives 0, and the next call
        // walks from the start again.
        for (qsizetype at = 0; at + 2 <= frames.size();) {
            const int length = frames[at + 1] & 0x7f; // the service's frames here are short
            if ((quint8(frames[at]) & 0x0f) == 0x8 && length >= 2 &&
                at + 2 + length <= frames.size())
                return qFromBigEndian<quint16>(frames.constData() + at + 2);
            at += 2 + length;
        }
        return 0;
    }
    // Call this only after close_code() has returned a status, since it relies on the close frame
    // being in `frames`. It skips two header bytes and two status bytes: a length byte of 5 leaves
    // a reason of 3 bytes.
    QByteArray close_reason() {
        const qsizetype at = frames.indexOf(char(0x88));
        return frames.mid(at + 4, (frames[at + 1] & 0x7f) - 2);
    }
};

// Does the WebSocket upgrade by hand and waits for the end of the answer's head. Any failure shows
// as a null socket, so callers test `socket` or open().
RawEvents open_events(ServiceHarness& service, const QString& token,
                      const QHostAddress& source = FIRST) {
    RawEvents events{connect_from(service, source), {}};
    if (!events.socket)
        return events;
    events.socket->write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                         "Sec-WebSocket-Version: 13\r\nAuthorization: Bearer " +
                         token.toLatin1() + "\r\n\r\n");
    QByteArray received;
    // Also stops when the service hangs up; the status line checked below decides, so the result
    // of the wait is not needed.
    spin_until([&] {
        received += events.socket->readAll();
        return received.contains("\r\n\r\n") || !events.open();
    });
    // Bytes behind the head are kept as frames. A close sent right after the 101 can arrive in the
    // same read and would otherwise be lost.
    if (!received.startsWith("HTTP/1.1 101"))
        events.socket.reset();
    else
        events.frames = received.mid(received.indexOf("\r\n\r\n") + 4);
    return events;
}

// A raw POST from `source`; answers the status line and body.
QByteArray post_from(ServiceHarness& service, const QHostAddress& source, const QString& action,
                     const QJsonObject& body) {
    // "Connection: close" lets the end of the connection mark the end of the answer, so no length
    // has to be parsed. A failed connection gives an empty answer, which matches no status line.
    auto socket = connect_from(service, source);
    if (!socket)
        return {};
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    socket->write("POST /api/" + action.toLatin1() +
                  " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(json.size()) + "\r\n\r\n" + json);
    QByteArray answer;
    spin_until(
        [&] {
            answer += socket->readAll();
            return socket->state() != QAbstractSocket::ConnectedState;
        },
        10'000);
    // Picks up bytes that arrived between the last read and the disconnect.
    return answer + socket->readAll();
}

// CPU seconds the process has used so far.
double cpu_seconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The process name stands in parentheses and may itself hold blanks or parentheses, so
    // counting starts after the last ')'. With 100 ticks per second, 30 user and 20 system ticks
    // give 0.5 seconds.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(::sysconf(_SC_CLK_TCK));
}

} // namespace

// Each test restarts the inherited service with the limits it is about, then opens connections
// from one or both loopback addresses until a limit answers.
class DescriptorLimitTests : public ServiceTest {
    Q_OBJECT

private:
    // The settings are written while the service is stopped, so the next start runs with them. If
    // one cannot be set, the result is false and the service stays stopped.
    bool restart_with(const QList<std::pair<QString, qint64>>& settings, int descriptors = 0) {
        service->stop();
        for (const auto& [key, value] : settings)
            if (!service->set_setting(key, value))
                return false;
        service->set_descriptor_limit(descriptors);
        return service->start().isEmpty();
    }

    // Registers crowd_0, crowd_1 and so on, and returns their tokens. One failed registration
    // empties the whole list, so the callers' size check catches it.
    QStringList accounts(int count) {
        QStringList tokens;
        for (int i = 0; i < count; ++i)
            tokens << service->register_user(u"crowd_%1"_qs.arg(i));
        return tokens.contains(QString()) ? QStringList() : tokens;
    }

private slots:
    void the_newest_event_socket_beyond_the_total_is_refused_with_a_clear_close() {
        QVERIFY(restart_with({{u"max_event_sockets"_qs, 4}}));
        const QStringList tokens = accounts(5);
        QCOMPARE(tokens.size(), 5);
        std::vector<RawEvents> held;
        for (int i = 0; i < 4; ++i) {
            // Four accounts over two addresses, two sockets each, so that the total of 4 is what
            // the fifth socket meets.
            held.push_back(open_events(*service, tokens[i], i % 2 ? SECOND : FIRST));
            QVERIFY(held.back().open());
        }
        RawEvents newest = open_events(*service, tokens[4]);
        // A socket here means that the upgrade was answered with 101: the refusal comes
        // afterwards, as a close frame the client can read.
        QVERIFY(newest.socket);
        QVERIFY(spin_until([&] { return newest.close_code() != 0; }));
        // 1013 is the registered WebSocket status for "try again later".
        QCOMPARE(newest.close_code(), 1013);
        QCOMPARE(QString::fromUtf8(newest.close_reason()), u"服务繁忙，请稍后重试"_qs);
        QVERIFY(spin_until([&] { return !newest.open(); }));
        // The newcomer is the one turned away; none of the sockets already held may be closed in
        // its place.
        for (RawEvents& events : held)
            QCOMPARE(events.close_code(), 0);

        // Requests are still served, and a socket that leaves makes room.
        QVERIFY(service->post(u"state"_qs, {}, tokens[4]).ok());
        held.front().socket->abort();
        // The service needs a moment to notice the aborted socket, so the attempt is repeated with
        // a new connection each time. A refused socket also looks open at first, hence the 100 ms
        // wait for a possible close frame.
        QVERIFY(spin_until([&] {
            RawEvents again = open_events(*service, tokens[4]);
            spin_until([] { return false; }, 100);
            return again.open() && again.close_code() == 0;
        }));
    }

    void event_sockets_are_bounded_per_client_address() {
        QVERIFY(restart_with({{u"max_event_sockets_per_address"_qs, 3}}));
        const QStringList tokens = accounts(2);
        QCOMPARE(tokens.size(), 2);
        std::vector<RawEvents> first;
        for (int i = 0; i < 3; ++i) {
            // Two accounts take turns from the same address, so no account holds more than two of
            // the three sockets.
            first.push_back(open_events(*service, tokens[i % 2]));
            QVERIFY(first.back().open());
        }
        RawEvents fourth = open_events(*service, tokens[0]);
        QVERIFY(spin_until([&] { return fourth.close_code() != 0; }));
        QCOMPARE(fourth.close_code(), 1013);
        // Another address still gets its own.
        RawEvents other = open_events(*service, tokens[0], SECOND);
        QVERIFY(other.open());
        // The condition is never true, so this simply waits 300 ms, time enough for a refusal to
        // show up.
        spin_until([] { return false; }, 300);
        QCOMPARE(other.close_code(), 0);
        QVERIFY(other.open());
    }

    void a_full_descriptor_table_neither_locks_the_service_nor_spins_it() {
        // Room for a handful of connections: a crowd of free accounts fills it.
        QVERIFY(restart_with({}, 128));
        const QStringList tokens = accounts(20);
        QCOMPARE(tokens.size(), 20);
        std::vector<RawEvents> crowd;
        // 8 rounds of 20 accounts make 160 attempts against 128 descriptors, with the address
        // changing every round.
        for (int round = 0; round < 8; ++round)
            for (const QString& token : tokens) {
                crowd.push_back(open_events(*service, token, round % 2 ? SECOND : FIRST));
                // A connection without a 101 has neither socket nor frames and fails here, so each
                // attempt must be upgraded even if it is closed right after.
                QVERIFY2(crowd.back().socket || crowd.back().close_code(),
                         qPrintable(u"connection %1 got no answer"_qs.arg(crowd.size())));
            }
        spin_until([] { return false; }, 200);
        const auto refused = std::count_if(crowd.begin(), crowd.end(), [](RawEvents& events) {
            return events.close_code() == 1013;
        });
        const auto held = std::count_if(crowd.begin(), crowd.end(), [](RawEvents& events) {
            return events.open() && events.close_code() == 0;
        });
        // Both groups must exist: with nothing refused the limit was not reached, and with nothing
        // held there would be no crowd.
        QVERIFY2(held > 0 && refused > 0,
                 qPrintable(u"%1 held, %2 refused"_qs.arg(held).arg(refused)));

        // With the table full, the service idles and still serves a newcomer.
        const double before = cpu_seconds(service->pid());
        spin_until([] { return false; }, 2000);
        // A loop spinning on a full table would burn close to 2 seconds of CPU in this 2 second
        // window; less than 0.5 passes as idle.
        const double busy = cpu_seconds(service->pid()) - before;
        QVERIFY2(busy < 0.5, qPrintable(QString::number(busy)));
        QVERIFY(service->post(u"state"_qs, {}, tokens[0]).ok());
        // Any HTTP status will do; the point is that a new connection gets an answer.
        QVERIFY(service->get(u"/api/catalog"_qs).status != 0);
        QVERIFY(service->log().contains("descriptor limit 128"));

        // Once the crowd leaves, event sockets open again.
        crowd.clear();
        QVERIFY(spin_until([&] {
            RawEvents again = open_events(*service, tokens[1]);
            spin_until([] { return false; }, 100);
            return again.open() && again.close_code() == 0;
        }));
    }

    void registrations_from_one_address_are_slowed_down() {
        QVERIFY(restart_with({{u"registrations_per_hour"_qs, 3}}));
        // Every number gives a new username, so a refusal cannot come from a name already taken.
        auto registration = [](int n) {
            return QJsonObject{{u"username"_qs, u"newcomer_%1"_qs.arg(n)},
                               {u"password"_qs, u"secret1"_qs}};
        };
        for (int i = 0; i < 3; ++i)
            QVERIFY(post_from(*service, FIRST, u"register"_qs, registration(i))
                        .startsWith("HTTP/1.1 200"));
        const QByteArray refused = post_from(*service, FIRST, u"register"_qs, registration(3));
        QVERIFY2(refused.startsWith("HTTP/1.1 429"), refused.left(40).constData());
        QVERIFY(refused.contains(u"注册过于频繁，请稍后再试"_qs.toUtf8()));
        // Three accepted registrations and no row for the refused one.
        QCOMPARE(service->sql_value(u"SELECT COUNT(*) FROM users"_qs).toInt(), 3);
        // Another address, and signing in from this one, are not slowed down.
        QVERIFY(post_from(*service, SECOND, u"register"_qs, registration(4))
                    .startsWith("HTTP/1.1 200"));
        // newcomer_0 was registered in the loop above, and signs in from the address that has used
        // up its registrations.
        QVERIFY(
            post_from(*service, FIRST, u"login"_qs, registration(0)).startsWith("HTTP/1.1 200"));
    }
};

QTEST_GUILESS_MAIN(DescriptorLimitTests)
#include "descriptor_limit_tests.moc"
