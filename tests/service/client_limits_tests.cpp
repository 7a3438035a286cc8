// What one slow, greedy or malicious client can make the service hold or wait
// for, against the real executable: every test drives raw TLS connections.
#include "service_test.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Socket = std::unique_ptr<QSslSocket>;

constexpr qint64 MIB = 1024 * 1024;

// A TLS connection that takes in almost nothing the service sends until the
// test reads: small kernel and socket buffers, so that the service's side fills up.
Socket narrow_client(ServiceHarness& service) {
    auto socket = std::make_unique<QSslSocket>();
    socket->setSslConfiguration(service.tls());
    // Qt stops taking data from the connection once this much is waiting to be read, so unread
    // answers back up towards the service.
    socket->setReadBufferSize(4096);
    socket->connectToHost(QStringLiteral("127.0.0.1"), service.port());
    if (!socket->waitForConnected(5000))
        return nullptr;
    // Qt can set this option only on a socket that already exists. That is why the connection is
    // made in plain TCP first, and TLS starts once the buffer is small.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16384);
    socket->startClientEncryption();
    return socket->waitForEncrypted(5000) ? std::move(socket) : nullptr;
}

// An ordinary client, with no limit on what it takes in. Like narrow_client() it gives null if the
// connection fails, so callers check the result.
Socket client(ServiceHarness& service) {
    auto socket = std::make_unique<QSslSocket>();
    socket->setSslConfiguration(service.tls());
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port());
    return socket->waitForEncrypted(5000) ? std::move(socket) : nullptr;
}

// Counts both the plain bytes not yet encrypted and the encrypted ones not yet handed to the
// system. Bytes in the kernel's buffers are not included, so zero does not mean that the service
// has read everything.
qint64 unsent(const QSslSocket& socket) {
    return socket.bytesToWrite() + socket.encryptedBytesToWrite();
}

bool connected(const QSslSocket& socket) {
    return socket.state() == QAbstractSocket::ConnectedState;
}

// Noise does not compress: a portrait of about 197 KB.
QByteArray noisy_png() {
    // 256 × 256 pixels with three random bytes each make 196,608 bytes, which PNG cannot shrink.
    QImage image(256, 256, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random->generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The most decoding an accepted portrait can ask for: 256 × 256 at 16 bits a
// channel, nearly all of it noise that does not compress, just under 512 KB.
QByteArray largest_portrait() {
    // Eight bytes a pixel: 240 rows of noise are 240 × 256 × 8 = 491,520 bytes. Noise in all 256
    // rows would be 524,288 before any PNG overhead, over the limit, so the last 16 rows are one
    // colour and compress to almost nothing.
    QImage image(256, 256, QImage::Format_RGBA64);
    // The fixed seed gives the same picture, and so the same size, on every run.
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint64*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = y < 240 ? random.generate64() : 0xffff000000000000ull;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray profile_request(const QString& token, const QByteArray& png) {
    // Content-Length counts bytes, so the length is taken from the encoded body, where the
    // nickname's one character is longer than one byte. "Connection: close" lets the test take the
    // end of the connection as the end of the answer.
    const QByteArray body =
        R"({"nickname":"画","avatar":2,"avatar_image":")" + png.toBase64() + "\"}";
    return "POST /api/profile HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " +
           token.toLatin1() + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

QByteArray login_request() {
    // The name must match the user that the password test registers.
    const QByteArray body = R"({"username":"crowd","password":"secret1"})";
    return "POST /api/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A masked WebSocket ping with a payload of 125 bytes, as a client must send it.
QByteArray ping_frame() {
    QByteArray frame;
    // 0x89 is the final-fragment bit 0x80 with opcode 9, a ping.
    frame += char(0x89);
    // The top bit says that a mask follows, and 125 is the longest payload a control frame may
    // carry. The whole frame is 2 + 4 + 125 = 131 bytes.
    frame += char(0x80 | 125);
    frame += QByteArray(4, '\0'); // mask 0: the payload stays as written
    frame += QByteArray(125, 'p');
    return frame;
}

} // namespace

// A write on a QSslSocket only queues bytes. The tests count on spin_until() to let them go out
// and to bring answers in, so its conditions also collect what has arrived.
class ClientLimitsTests : public ServiceTest {
    Q_OBJECT

private:
    // Restarts the service with one setting changed.
    bool restart_with(const QString& key, qint64 value) {
        // The service is stopped before the setting is written, and the new value takes effect
        // when it starts again. A false result means the setting or the start failed, so the test
        // must not go on.
        service->stop();
        if (!service->set_setting(key, value))
            return false;
        const QString error = service->start();
        return error.isEmpty();
    }

private slots:
    void a_client_that_never_reads_cannot_make_the_service_hold_its_answers_or_requests() {
        // What the service holds is measured, not freed blocks a sanitizer keeps.
        service->stop();
        service->hold_no_freed_memory();
        const QString restarted = service->start();
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        const QString token = service->make_user(QStringLiteral("hoarder"), QStringLiteral("囤"));
        const QByteArray image = noisy_png();
        // The test needs answers big enough to fill every buffer on the way; a picture that
        // compressed well would prove nothing.
        QVERIFY(image.size() > 150'000);
        QVERIFY(
            service
                ->post(QStringLiteral("profile"),
                       {{QStringLiteral("nickname"), QStringLiteral("囤")},
                        {QStringLiteral("avatar"), 1},
                        {QStringLiteral("avatar_image"), QString::fromLatin1(image.toBase64())}},
                       token)
                .ok());
        const QByteArray hash = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
        // Without "Connection: close" the connection stays open after an answer, so 150 of these
        // can be sent one after another.
        const QByteArray get = "GET /api/avatars/" + QByteArray::number(service->user_id(token)) +
                               '/' + hash + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                               token.toLatin1() + "\r\n\r\n";

        Socket greedy = narrow_client(*service);
        QVERIFY(greedy);
        // Measured after the upload and the handshake, so that neither counts as growth.
        const qint64 resident = service->resident_bytes();
        QVERIFY(resident > 0);
        // 150 pipelined answers are 30 MB; then a request with 40 MB of anything.
        constexpr int ANSWERS = 150;
        for (int i = 0; i < ANSWERS; ++i)
            greedy->write(get);
        greedy->write("POST /api/search HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                      QByteArray::number(40 * MIB) + "\r\n\r\n");
        greedy->write(QByteArray(40 * MIB, 'x'));
        auto served = [this] { return int(service->log().count("GET /api/avatars/")); };
        // The wait ends early only if the service answered everything or took in all the bytes,
        // which the checks below would then report. Otherwise it runs for the full three seconds,
        // so its result is not used.
        spin_until([&] { return served() >= ANSWERS || unsent(*greedy) == 0; }, 3000);

        // With its answers unread, the service must stop answering before it reaches the last
        // request.
        QVERIFY2(served() < ANSWERS, qPrintable(QString::number(served())));
        // It must stop reading as well: most of the 40 MiB body has to be still waiting on the
        // client's side.
        QVERIFY2(
            unsent(*greedy) > 16 * MIB,
            qPrintable(QStringLiteral("%1 bytes unsent, %2 answers logged, socket state %3: %4")
                           .arg(unsent(*greedy))
                           .arg(served())
                           .arg(int(greedy->state()))
                           .arg(greedy->errorString())));
        // Holding all the answers and the body would cost about 70 MB, far above the 16 MiB
        // allowed here.
        const qint64 growth = service->resident_bytes() - resident;
        QVERIFY2(growth < 16 * MIB, qPrintable(QString::number(growth)));
        // Another client is served meanwhile.
        QVERIFY(service->post(QStringLiteral("state"), {}, token).ok());

        // Once the client reads, every answer arrives whole.
        greedy->setReadBufferSize(0);
        QByteArray received;
        QVERIFY(spin_until(
            [&] {
                received += greedy->readAll();
                return !connected(*greedy);
            },
            60'000));
        QCOMPARE(received.count("HTTP/1.1 200 OK"), ANSWERS);
        // Counting the picture itself, not just the status lines, shows that no answer was cut
        // short or mixed with another.
        QCOMPARE(received.count(image), ANSWERS);
        // The oversized request comes last in the pipeline, so its refusal follows the 150
        // answers.
        QVERIFY(received.contains("HTTP/1.1 413"));
    }

    void an_event_socket_that_floods_pings_and_never_reads_is_dropped() {
        const QString token = service->register_user(QStringLiteral("pinger"));
        Socket flooder = narrow_client(*service);
        QVERIFY(flooder);
        flooder->write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                       "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                       "Sec-WebSocket-Version: 13\r\nAuthorization: Bearer " +
                       token.toLatin1() + "\r\n\r\n");
        QByteArray handshake;
        // The answer's head ends with an empty line. It is read in full here, and from then on
        // nothing more is read.
        QVERIFY(spin_until([&] {
            handshake += flooder->readAll();
            return handshake.contains("\r\n\r\n");
        }));
        QVERIFY2(handshake.startsWith("HTTP/1.1 101"), handshake.constData());

        const QByteArray pings = ping_frame().repeated(8192); // 1 MiB
        // 24 blocks of 8192 × 131 bytes are about 25 MB of pings. Each asks for a pong that this
        // client never reads, so the replies pile up on the service's side.
        for (int i = 0; i < 24; ++i)
            flooder->write(pings);
        QVERIFY(spin_until([&] { return !connected(*flooder); }, 20'000));
        // Only the socket is dropped; the session behind it still works.
        QVERIFY(service->post(QStringLiteral("state"), {}, token).ok());
    }

    void one_account_holds_a_bounded_number_of_event_sockets() {
        const QString token = service->register_user(QStringLiteral("many_apps"));
        constexpr int MOST = 8;
        std::vector<std::unique_ptr<EventClient>> sockets;
        // Runs to MOST inclusive and so opens nine sockets, one more than an account may hold.
        for (int i = 0; i <= MOST; ++i) {
            sockets.push_back(std::make_unique<EventClient>(*service));
            QVERIFY(sockets.back()->open(token));
        }
        // The oldest one goes, without being told that its session ended.
        QVERIFY(sockets.front()->wait_closed());
        QCOMPARE(sockets.front()->count_of(QStringLiteral("revoked")), 0);
        for (int i = 1; i <= MOST; ++i)
            QCOMPARE(sockets[size_t(i)]->socket.state(), QAbstractSocket::ConnectedState);
    }

    void a_request_that_does_not_arrive_in_time_is_cut_off_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("drip");
        // The start lacks the empty line that ends a head, and each drip is one more complete
        // header, so the request stays well formed but never finishes.
        QTest::newRow("head that never ends")
            << QByteArray("GET /api/catalog HTTP/1.1\r\nHost: x\r\n") << QByteArray("X-A: a\r\n");
        // One byte of 5000 is sent at first. At one more every 100 ms the body would need over
        // eight minutes.
        QTest::newRow("body that trickles")
            << QByteArray("POST /api/search HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n{")
            << QByteArray(" ");
    }

    void a_request_that_does_not_arrive_in_time_is_cut_off() {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, drip);
        // The limit is one second, while the wait below allows six, enough for about 60 drips.
        QVERIFY(restart_with(QStringLiteral("request_seconds"), 1));
        Socket slow = client(*service);
        QVERIFY(slow);
        slow->write(start);
        QElapsedTimer clock;
        clock.start();
        qint64 next_drip = 0;
        QByteArray answer;
        // A byte every 100 ms keeps the connection busy, but not the request in time.
        const bool closed = spin_until(
            [&] {
                answer += slow->readAll();
                if (clock.elapsed() >= next_drip && connected(*slow)) {
                    slow->write(drip);
                    // Adding to the planned time, not the current one, lets a late turn catch up
                    // on missed drips.
                    next_drip += 100;
                }
                return !connected(*slow);
            },
            6000);
        QVERIFY(closed);
        // The client is told why with a 408 and a JSON error before the connection closes.
        QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.left(60).constData());
        QVERIFY(answer.contains("{\"error\":"));
        QVERIFY(service->get(QStringLiteral("/api/catalog")).status == 200);
    }

    void idle_connections_cannot_lock_out_a_client() {
        constexpr int MOST = 8;
        QVERIFY(restart_with(QStringLiteral("max_connections"), MOST));
        std::vector<Socket> idle;
        // client() returns only after the TLS handshake, so the 24 connections are opened strictly
        // in order and the last one is the newest.
        for (int i = 0; i < 3 * MOST; ++i) {
            idle.push_back(client(*service));
            QVERIFY(idle.back());
            idle.back()->write("GET /api/cat"); // and never the rest
        }
        auto open_ones = [&] {
            return std::count_if(idle.begin(), idle.end(),
                                 [](const Socket& s) { return connected(*s); });
        };
        // The closing of the older connections reaches this side with some delay, so the count is
        // waited for.
        QVERIFY(spin_until([&] { return open_ones() <= MOST; }));
        // The newest stay, and a newcomer is served at once.
        QVERIFY(connected(*idle.back()));
        QCOMPARE(service->get(QStringLiteral("/api/catalog")).status, 200);
    }

    void a_crowd_of_portraits_is_decoded_aside_a_few_at_a_time_while_others_are_served() {
        const QString token = service->make_user(QStringLiteral("painter"), QStringLiteral("画"));
        const QByteArray portrait = largest_portrait();
        // The portrait has to be within the 512 KiB limit, or it would be refused before any
        // decoding, and near it, or decoding would be too quick to pile up.
        QVERIFY(portrait.size() > 480'000 && portrait.size() <= 524'288);
        const QByteArray upload = profile_request(token, portrait);
        constexpr int CROWD = 16;
        std::vector<Socket> crowd;
        for (int i = 0; i < CROWD; ++i) {
            crowd.push_back(client(*service));
            QVERIFY(crowd.back());
        }
        // Connected before the uploads finish, so that the time measured later does not include a
        // handshake.
        Socket reader = client(*service);
        QVERIFY(reader);
        // All but the last byte first, so that every upload is complete at once.
        for (const Socket& socket : crowd)
            socket->write(upload.chopped(1));
        QVERIFY(spin_until(
            [&] {
                return std::all_of(crowd.begin(), crowd.end(),
                                   [](const Socket& s) { return unsent(*s) == 0; });
            },
            30'000));
        // The bytes have left this process but may still be on their way; the pause lets the
        // service take them in.
        QTest::qWait(1000);
        for (const Socket& socket : crowd)
            socket->write(upload.right(1));
        // The catalog is asked for while the uploads are being read and decoded.
        QTest::qWait(20);
        // Sent after the last bytes of the uploads, so a service that worked strictly in order
        // would answer it last.
        reader->write("GET /api/catalog HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");

        std::vector<QByteArray> answers(CROWD);
        QByteArray catalog;
        int saved_before_catalog = -1;
        auto saved = [&] {
            return int(std::count_if(answers.begin(), answers.end(), [](const QByteArray& a) {
                return a.startsWith("HTTP/1.1 200");
            }));
        };
        QVERIFY(spin_until(
            [&] {
                catalog += reader->readAll();
                // Counted once, at the first bytes of the catalog, from the uploads whose answers
                // were read in earlier turns.
                if (saved_before_catalog < 0 && !catalog.isEmpty())
                    saved_before_catalog = saved();
                bool all = true;
                for (int i = 0; i < CROWD; ++i) {
                    // Each socket is read before its state is checked, and the loop never stops
                    // early, so no answer is left behind when a connection closes.
                    answers[size_t(i)] += crowd[size_t(i)]->readAll();
                    all = all && !connected(*crowd[size_t(i)]);
                }
                return all && !connected(*reader);
            },
            120'000));

        int refused = 0;
        for (const QByteArray& answer : answers)
            if (answer.startsWith("HTTP/1.1 503") &&
                answer.contains(QStringLiteral("服务繁忙，请稍后重试").toUtf8()))
                ++refused;
        const QByteArray summary =
            QByteArray::number(saved()) + " saved, " + QByteArray::number(refused) + " refused, " +
            QByteArray::number(saved_before_catalog) + " saved before the catalog was answered";
        // Every upload must be either saved or turned away with the busy message; a dropped
        // connection or another error would make the sum fall short.
        QVERIFY2(saved() + refused == CROWD, summary.constData());
        // At least one refusal shows that the queue for decoding has an end.
        QVERIFY2(refused > 0, summary.constData());
        QVERIFY2(saved() >= 2, summary.constData());
        // The catalog did not wait behind the pictures being decoded.
        QVERIFY2(catalog.startsWith("HTTP/1.1 200"), catalog.left(60).constData());
        // At least one picture was saved after the catalog had been answered.
        QVERIFY2(saved_before_catalog < saved(), summary.constData());
        // 64 hex digits are a SHA-256 hash: the account did end up with a portrait.
        QVERIFY(service->post(QStringLiteral("state"), {}, token)
                    .json[QStringLiteral("me")][QStringLiteral("avatar_hash")]
                    .toString()
                    .size() == 64);
    }

    void password_work_that_piles_up_is_refused_at_once() {
        // Hashes of the real cost, which pile up.
        QVERIFY(service->set_setting(QStringLiteral("password_memory_kib"), 65536));
        QVERIFY(restart_with(QStringLiteral("password_passes"), 2));
        QVERIFY(!service->register_user(QStringLiteral("crowd")).isEmpty());
        constexpr int CROWD = 300;
        std::vector<Socket> crowd;
        for (int i = 0; i < CROWD; ++i) {
            crowd.push_back(client(*service));
            // The number tells which connection failed, in case the system or the service stops
            // accepting them part way.
            QVERIFY2(crowd.back(), qPrintable(QString::number(i)));
        }
        // All at once, so that they wait together.
        for (const Socket& socket : crowd)
            socket->write(login_request());
        std::vector<QByteArray> answers(CROWD);
        QVERIFY(spin_until(
            [&] {
                bool all = true;
                for (int i = 0; i < CROWD; ++i) {
                    answers[size_t(i)] += crowd[size_t(i)]->readAll();
                    all = all && !connected(*crowd[size_t(i)]);
                }
                return all;
            },
            120'000));
        int signed_in = 0;
        int refused = 0;
        // Sorts unexpected answers by their first line for the failure message. An empty answer
        // has no line end and is counted under an empty key.
        QMap<QByteArray, int> others;
        for (const QByteArray& answer : answers) {
            if (answer.startsWith("HTTP/1.1 200") && answer.contains("\"token\""))
                ++signed_in;
            else if (answer.startsWith("HTTP/1.1 503") &&
                     answer.contains(QStringLiteral("服务繁忙，请稍后重试").toUtf8()))
                ++refused;
            else
                ++others[answer.left(answer.indexOf('\r'))];
        }
        // The service logs how long each answer took; an answer it never gave is not logged.
        qint64 slowest = 0;
        // The log line gives the status and then the time; only the time is captured.
        const QRegularExpression logged(QStringLiteral("POST /api/login \\d+ (\\d+)ms"));
        for (auto line = logged.globalMatch(QString::fromUtf8(service->log())); line.hasNext();)
            slowest = qMax(slowest, line.next().captured(1).toLongLong());
        // The slowest time is only reported, not checked, because it depends on the machine.
        QByteArray unexpected = QByteArray::number(signed_in) + " signed in, " +
                                QByteArray::number(refused) + " refused, slowest answer " +
                                QByteArray::number(slowest) + " ms, others: ";
        for (auto other = others.cbegin(); other != others.cend(); ++other)
            unexpected += '"' + other.key() + "\" x" + QByteArray::number(other.value()) + ' ';
        // All 300 must get a token or the busy message; nobody may be left without an answer.
        QVERIFY2(signed_in + refused == CROWD, unexpected.constData());
        QVERIFY(refused > 0);
        // Refusing everyone would also keep the queue short, so some sign-ins have to succeed.
        QVERIFY(signed_in >= 4);
        // Once the crowd is gone, signing in works again.
        QVERIFY(service
                    ->post(QStringLiteral("login"),
                           {{QStringLiteral("username"), QStringLiteral("crowd")},
                            {QStringLiteral("password"), QStringLiteral("secret1")}})
                    .ok());
    }
};

QTEST_GUILESS_MAIN(ClientLimitsTests)
#include "client_limits_tests.moc"
