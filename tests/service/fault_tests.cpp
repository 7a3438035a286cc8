// Requests that must be refused or answered exactly, against the real executable:
// reused message nonces, portraits that only look like pictures, unmasked
// WebSocket frames, settings out of range, and repeated idempotency keys.
#include "service_test.h"
#include "support/wait.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

// Gives `n` as 32 lower-case hex digits padded with zeros, so nonce(77) ends in 4d and different
// numbers never collide. The tests use it both for message nonces and for Idempotency-Key headers.
QString nonce(int n) {
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

// Encodes in memory with Qt's own PNG writer at its default settings. The portrait copy test
// compares served bytes with this output, so changing the settings here would break that
// comparison.
QByteArray png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One flat colour at the accepted size. The rows that add or swap chunks start from it, so what
// they change is the only reason for a refusal.
QByteArray plain_png() {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return png_of(image);
}

// Noise does not compress: a long IDAT that can be cut in the middle.
QByteArray noisy_png() {
    QImage image(256, 256, QImage::Format_RGB32);
    // The global generator gives other pixels on each run. That is fine here because the caller
    // needs only data that stays long, not particular bytes.
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random->generate() | 0xff000000u);
    return png_of(image);
}

// A whole IEND chunk: length 0, the type and its CRC. The explicit size of 12 matters because the
// literal starts with zero bytes and would otherwise be read as empty.
const QByteArray IEND("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
// The signature and a whole IHDR chunk.
constexpr qsizetype HEAD = 8 + 25;

// One PNG chunk with its CRC.
QByteArray chunk(const QByteArray& type, const QByteArray& data) {
    // CRC-32 as PNG defines it: start from all ones, take bits lowest first, invert at the end. It
    // covers the type and the data but not the length field.
    quint32 crc = 0xffffffffu;
    for (const char c : type + data) {
        crc ^= quint8(c);
        // Shifts out one bit at a time and folds in the polynomial whenever the bit that leaves is
        // 1. No table is needed for inputs this small.
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    crc ^= 0xffffffffu;
    QByteArray out(4, '\0');
    // The length counts the data alone, big-endian. For chunk("prIv", "x") it is 00 00 00 01,
    // while the whole chunk takes 4 + 4 + 1 + 4 = 13 bytes.
    qToBigEndian(quint32(data.size()), out.data());
    QByteArray tail(4, '\0');
    qToBigEndian(crc, tail.data());
    return out + type + data + tail;
}

// `png` with `extra` right after its IHDR.
QByteArray with_chunk(const QByteArray& png, const QByteArray& extra) {
    // HEAD is 33: the 8-byte signature, then IHDR with 4 bytes of length, 4 of type, 13 of data
    // and 4 of CRC. Both halves of `png` stay as they were, so `extra` is the only difference.
    return png.left(HEAD) + extra + png.mid(HEAD);
}

// `png` with its image data cut into IDAT chunks of `size` bytes each: still
// the same picture, but not the bytes Qt's PNG writer makes of it.
QByteArray with_split_data(const QByteArray& png, qsizetype size) {
    // Collects the compressed stream across all IDAT chunks. PNG treats their contents as one
    // continuous stream, so it may be cut again at any byte without changing the picture.
    QByteArray data;
    QByteArray out = png.left(8);
    // A chunk takes at least 12 bytes even without data, so the loop stops once no whole chunk can
    // follow. `png` must be well formed, since the lengths are used as they stand.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        // IDAT chunks are held back and written out again only when IEND is reached, which keeps
        // them ahead of it. The last piece may be shorter than `size`, because mid() stops at the
        // end of the data.
        if (type == "IDAT")
            data += png.mid(at + 8, length);
        else if (type == "IEND")
            for (qsizetype cut = 0; cut < data.size(); cut += size)
                out += chunk("IDAT", data.mid(cut, size));
        // Every other chunk is copied with its old CRC. IEND comes through here too, right after
        // the new IDAT chunks.
        if (type != "IDAT")
            out += png.mid(at, 12 + length);
        // Steps over length, type, data and CRC. IHDR at 8 holds 13 bytes, so the next chunk is at
        // 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return out;
}

// The profile request carries the picture inside JSON, hence as base64 text.
QString portrait_text(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// A bare TLS connection, so that a test can write frames no proper WebSocket client would send.
// Returns null when the handshake is not done within 5 seconds, and callers must check for that.
std::unique_ptr<QSslSocket> raw_client(ServiceHarness& service) {
    auto socket = std::make_unique<QSslSocket>();
    socket->setSslConfiguration(service.tls());
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port());
    return socket->waitForEncrypted(5000) ? std::move(socket) : nullptr;
}

// A complete WebSocket handshake with the session token as a bearer header. The empty line at the
// end matters: without it the service would go on waiting for headers.
QByteArray upgrade_request(const QString& token) {
    return "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
           "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\nAuthorization: Bearer " +
           token.toLatin1() + "\r\n\r\n";
}

// A client text frame of a short payload, masked as RFC 6455 requires or not.
QByteArray text_frame(const QByteArray& payload, bool masked) {
    QByteArray frame;
    // 0x81 is the final-fragment bit with opcode 1, a whole text message in one frame.
    frame += char(0x81);
    // The top bit says whether a mask follows and the low seven bits hold the length. The payload
    // must stay at 125 bytes or less, because 126 and 127 announce a longer length field. "hello"
    // gives 0x85 masked and 0x05 unmasked.
    frame += char((masked ? 0x80 : 0) | payload.size());
    if (!masked)
        return frame + payload;
    // The mask goes out in clear before the payload, and byte i is XORed with mask byte i % 4. The
    // "h" of "hello" becomes 0x68 ^ 0x12 = 0x7a, and the fifth letter uses 0x12 again.
    const QByteArray mask("\x12\x34\x56\x78", 4);
    frame += mask;
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame += char(payload[i] ^ mask[i % 4]);
    return frame;
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name and `_data`. The tests count
// whole tables and rows register the same user names again, so they rest on a service with an
// empty database for each row.
class FaultTests : public ServiceTest {
    Q_OBJECT

private:
    // Rewrites one line of service.cfg with any text, in range or not.
    bool write_setting(const QString& key, const QString& literal) {
        QFile config(service->dir() + QStringLiteral("/service.cfg"));
        if (!config.open(QIODevice::ReadWrite))
            return false;
        // The whole file is read before anything is written, since the same handle is cut to
        // nothing and filled again below.
        QString text = QString::fromUtf8(config.readAll());
        // The leading newline ties the match to the start of a line, so `port` cannot match the
        // end of a longer key. The key goes into the pattern unescaped and must therefore be a
        // plain word.
        const QRegularExpression line(QStringLiteral("\\n%1=[^\\n]*").arg(key));
        // Starts with a newline because the pattern consumes the one before the key. Without it
        // the setting would be glued to the line above.
        const QString setting = QStringLiteral("\n%1=%2").arg(key, literal);
        // A key that is not in the file yet goes directly under the section header, so it lands in
        // the right section whatever follows.
        if (text.contains(line))
            text.replace(line, setting);
        else
            text.replace(QStringLiteral("[service]"), QStringLiteral("[service]") + setting);
        // Shrinking the file also moves the position back to its start, so the write below
        // replaces the old text instead of landing after a gap.
        config.resize(0);
        return config.write(text.toUtf8()) > 0;
    }

private slots:
    // Each row varies the second message only; the first is always "你好" to the first friend.
    // `accepted` means the second counts as a retry of the first.
    void a_nonce_names_one_message_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("same_peer");
        QTest::addColumn<QString>("second_body");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("send retried") << u"send"_qs << true << u"你好"_qs << true;
        // Spaces around the text do not make it another message, so the retry is accepted and the
        // stored body stays the unspaced first one.
        QTest::newRow("send retried, other spacing") << u"send"_qs << true << u"  你好 "_qs << true;
        QTest::newRow("send of another text") << u"send"_qs << true << u"再见"_qs << false;
        // The text is the same and only the receiver differs: the receiver is part of what a nonce
        // stands for.
        QTest::newRow("send to another friend") << u"send"_qs << false << u"你好"_qs << false;
        QTest::newRow("publish retried") << u"publish"_qs << true << u"你好"_qs << true;
        QTest::newRow("publish of another text") << u"publish"_qs << true << u"再见"_qs << false;
    }

    void a_nonce_names_one_message() {
        QFETCH(QString, action);
        QFETCH(bool, same_peer);
        QFETCH(QString, second_body);
        QFETCH(bool, accepted);
        const QString a = service->make_user(u"nonce_a"_qs, u"甲"_qs);
        const QString b = service->make_user(u"nonce_b"_qs, u"乙"_qs);
        const QString c = service->make_user(u"nonce_c"_qs, u"丙"_qs);
        // Both friendships are needed. Otherwise the send to c could be refused for want of a
        // friend and not because of the nonce.
        QVERIFY(service->befriend(a, b) && service->befriend(a, c));
        // Gives every account the right to publish, which the publish rows need for their first
        // request to succeed.
        QVERIFY(service->sql(u"UPDATE users SET can_publish = 1"_qs));
        const bool publish = action == u"publish";
        // An announcement has no single receiver, so publish rows pass peer 0 in both requests.
        const qint64 first_peer = publish ? 0 : service->user_id(b);
        // The condition groups as (publish || same_peer), so c becomes the receiver only in the
        // row that sends to another friend.
        const qint64 second_peer = publish || same_peer ? first_peer : service->user_id(c);
        // The nonce is fixed at nonce(5), so every body made here claims to be the same message.
        // The final step overwrites it to show the contrast.
        auto body = [](qint64 to, const QString& text) {
            return QJsonObject{{u"peer"_qs, to}, {u"body"_qs, text}, {u"nonce"_qs, nonce(5)}};
        };
        QVERIFY(service->post(action, body(first_peer, u"你好"_qs), a).ok());

        const ServiceReply second = service->post(action, body(second_peer, second_body), a);
        QCOMPARE(second.ok(), accepted);
        if (!accepted) {
            // A conflict is told apart from other refusals by 409, and the text asks the user to
            // send again.
            QCOMPARE(second.status, 409);
            QCOMPARE(second.error(), u"消息编号已用于另一条消息，请重新发送"_qs);
        }
        const QString table = publish ? u"announcements"_qs : u"messages"_qs;
        // Exactly one row in both outcomes: an accepted retry must not store a second copy, and a
        // refused message must not store anything.
        QCOMPARE(service->sql_value(u"SELECT COUNT(*) FROM "_qs + table).toInt(), 1);
        QCOMPARE(service->sql_value(u"SELECT body FROM "_qs + table).toString(), u"你好"_qs);
        // With a fresh nonce the other message goes through.
        QJsonObject fresh = body(second_peer, second_body);
        // Same text and receiver with only the nonce changed. If this passes, the refusal above
        // can have had no other cause.
        fresh[u"nonce"_qs] = nonce(6);
        QVERIFY(service->post(action, fresh, a).ok());
    }

    void an_uploaded_portrait_must_decode_as_a_256_square_png_data() {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("accepted");
        const QByteArray good = plain_png();
        // The control row. Without it a service that refused every picture would pass all the
        // refusals.
        QTest::newRow("a real portrait") << good << true;
        // The head is a true one, and the file is 33 + 300,000 + 12 = 300,045 bytes, below 512 KB.
        // Neither the size limit nor a look at the first bytes can be what refuses it.
        QTest::newRow("a portrait head around other bytes")
            << good.left(HEAD) + QByteArray(300'000, 'x') + IEND << false;
        const QByteArray noisy = noisy_png();
        QTest::newRow("a portrait cut in the middle")
            << noisy.left(noisy.size() / 2) + IEND << false;
        // Bytes 16 to 19 of the file hold the width, big-endian. 512 is 00 00 02 00, so setting
        // byte 18 to 01 makes it read 256.
        QImage wide(512, 256, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QByteArray relabelled = png_of(wide);
        relabelled[16 + 2] = 0x01; // the head says 256 wide, the pixels are 512
        QTest::newRow("a wider picture with a 256 head") << relabelled << false;
        // Qt writes an indexed picture with a palette chunk and, because of the clear first
        // colour, a transparency chunk. Both must be let through, so the chunk check may not be
        // cut down to IHDR, IDAT and IEND.
        QImage palette(256, 256, QImage::Format_Indexed8);
        palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(200, 10, 10)});
        palette.fill(1);
        QTest::newRow("a palette with transparency") << png_of(palette) << true;
        // Text that inflates to 100 MB would take the service's thread seconds to read.
        QTest::newRow("compressed text")
            << with_chunk(good,
                          chunk("zTXt", "Comment\0\0" + qCompress(QByteArray(1 << 20, 'a')).mid(4)))
            << false;
        QTest::newRow("plain text") << with_chunk(good, chunk("tEXt", "Comment\0hello")) << false;
        // chunk() gives it a correct length and CRC, so it is the chunk's presence that is refused
        // and not damage.
        QTest::newRow("a private chunk") << with_chunk(good, chunk("prIv", "x")) << false;
        // Everything up to IEND is the accepted portrait from the first row. A decoder would stop
        // there, so only a check of the whole file notices the rest.
        QTest::newRow("bytes after the end") << good + chunk("IDAT", "x") << false;
        QTest::newRow("a chunk longer than the file")
            << good.left(HEAD) + QByteArray("\x7f\x00\x00\x00IDAT", 8) + IEND << false;
    }

    void an_uploaded_portrait_must_decode_as_a_256_square_png() {
        QFETCH(QByteArray, image);
        QFETCH(bool, accepted);
        const QString token = service->register_user(u"portrait_check"_qs);
        const ServiceReply reply = service->post(u"profile"_qs,
                                                 {{u"nickname"_qs, u"画"_qs},
                                                  {u"avatar"_qs, 2},
                                                  {u"avatar_image"_qs, portrait_text(image)}},
                                                 token);
        // The reply and the table are both checked: a refusal must leave no portrait behind, and
        // an accepted upload must leave exactly one.
        QCOMPARE(reply.ok(), accepted);
        if (!accepted)
            QCOMPARE(reply.error(), u"头像图片需为 256 × 256 的 PNG，且不超过 512 KB"_qs);
        QCOMPARE(service->sql_value(u"SELECT COUNT(*) FROM portraits"_qs).toInt(),
                 accepted ? 1 : 0);
    }

    void an_uploaded_portrait_is_served_as_the_services_own_copy_of_its_pixels_data() {
        QTest::addColumn<QImage>("picture");
        QImage opaque(256, 256, QImage::Format_RGB32);
        QImage translucent(256, 256, QImage::Format_ARGB32);
        QImage deep(256, 256, QImage::Format_RGBA64);
        // A fixed seed, so a failing row shows the same pixels on the next run.
        QRandomGenerator random(7);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // The opaque picture has its alpha forced to ff. The next one keeps random alpha,
                // so clear and half-clear pixels with any colour must survive the copy.
                opaque.setPixel(x, y, random.generate() | 0xff000000u);
                translucent.setPixel(x, y, random.generate());
                // Eight bits of noise a channel: the whole of it would not fit in 512 KB.
                deep.setPixelColor(x, y,
                                   QColor::fromRgba64(QRgba64::fromRgba64(random.generate64() &
                                                                          0x00ff00ff00ff00ffull)));
            }
        QImage palette(256, 256, QImage::Format_Indexed8);
        // One clear, one solid and one half-clear entry, so each kind of palette transparency is
        // tested.
        palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(200, 10, 10), qRgba(10, 200, 10, 128)});
        // Tiles of 16 pixels run through the three entries. At x = 40, y = 20 the index is (2 + 1)
        // % 3 = 0, the clear colour.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                palette.setPixel(x, y, (x / 16 + y / 16) % 3);
        QTest::newRow("opaque colours") << opaque;
        QTest::newRow("colours with transparency") << translucent;
        QTest::newRow("16 bits a channel") << deep;
        QTest::newRow("a palette with transparency") << palette;
    }

    void an_uploaded_portrait_is_served_as_the_services_own_copy_of_its_pixels() {
        QFETCH(QImage, picture);
        // Cutting the data into pieces of 64 bytes keeps the pixels but changes the file. The next
        // check makes sure of that, since otherwise a service that returned the upload untouched
        // would pass.
        const QByteArray upload = with_split_data(png_of(picture), 64);
        QVERIFY(upload != png_of(picture));
        // The comparison starts from the decoded upload and not from `picture`, because reading a
        // PNG may give another pixel format than the one it was painted in.
        const QImage sent = QImage::fromData(upload, "PNG");
        QCOMPARE(sent.size(), QSize(256, 256));
        const QString token = service->register_user(u"copied"_qs);
        // The portrait is fetched by a second account, so the test also shows that it is served to
        // others than its owner.
        const QString viewer = service->register_user(u"viewer"_qs);
        QVERIFY(service
                    ->post(u"profile"_qs,
                           {{u"nickname"_qs, u"画"_qs},
                            {u"avatar"_qs, 2},
                            {u"avatar_image"_qs, portrait_text(upload)}},
                           token)
                    .ok());

        // The address of the portrait is built from the owner's id and this hash, so the hash has
        // to be read from the state after the upload.
        const QString hash =
            service->post(u"state"_qs, {}, token).json[u"me"_qs][u"avatar_hash"_qs].toString();
        const qint64 id = service->user_id(token);
        const ServiceReply served =
            service->get(u"/api/avatars/%1/%2"_qs.arg(id).arg(hash), viewer);
        QCOMPARE(served.status, 200);
        // The hash in the address is the SHA-256 of the bytes served, in hex, and not of the bytes
        // uploaded.
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(served.body, QCryptographicHash::Sha256).toHex()),
                 hash);
        // Exactly what the PNG writer makes of the same pixels.
        QCOMPARE(served.body, png_of(sent));
        const QImage shown = QImage::fromData(served.body, "PNG");
        // Checked apart from the pixels, so that a lost palette or lost 16-bit depth shows up as a
        // format difference.
        QCOMPARE(shown.format(), sent.format());
        QCOMPARE(shown, sent);
    }

    void an_unmasked_client_frame_closes_the_event_socket() {
        const QString token = service->register_user(u"unmasked"_qs);
        // Does the handshake, sends one frame and returns what the service sent after its response
        // headers. `closed` tells whether the connection ended; if the handshake fails it keeps
        // the caller's value, and the returned text explains why.
        auto frames_after_handshake = [&](const QByteArray& frame, bool& closed) {
            auto socket = raw_client(*service);
            if (!socket)
                return QByteArray("no connection");
            socket->write(upgrade_request(token));
            QByteArray received;
            // The answer may come in several reads, so bytes are gathered until the empty line
            // that ends the headers.
            spin_until([&] {
                received += socket->readAll();
                return received.contains("\r\n\r\n");
            });
            if (!received.startsWith("HTTP/1.1 101"))
                return QByteArray("no upgrade: ") + received.left(40);
            socket->write(frame);
            // Waits up to 3 seconds for the service to hang up, reading all the while so that a
            // close frame sent just before is not missed.
            closed = spin_until(
                [&] {
                    received += socket->readAll();
                    return socket->state() != QAbstractSocket::ConnectedState;
                },
                3000);
            // Takes what arrived between the last read and the disconnect.
            received += socket->readAll();
            return received.mid(received.indexOf("\r\n\r\n") + 4);
        };

        bool closed = false;
        const QByteArray answer = frames_after_handshake(text_frame("hello", false), closed);
        QVERIFY(closed);
        // A close frame with status 1002, protocol error.
        QVERIFY2(answer.startsWith("\x88"), answer.toHex().constData());
        // A frame from the server has no mask, so the status follows the two header bytes
        // directly: 03 ea is 3 × 256 + 234 = 1002.
        QCOMPARE(answer.mid(2, 2), QByteArray("\x03\xea", 2));

        bool masked_closed = false;
        // The control: the same text, properly masked, must leave the socket open for the whole 3
        // seconds. So it is the missing mask that closes it and not the text.
        frames_after_handshake(text_frame("hello", true), masked_closed);
        QVERIFY(!masked_closed);
    }

    void settings_out_of_range_stop_the_service_with_a_clear_message_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("literal");
        QTest::newRow("port 0") << u"port"_qs << u"0"_qs;
        QTest::newRow("port 65536") << u"port"_qs << u"65536"_qs;
        // WRAPPED is a placeholder that the test replaces with a number made from the service's
        // port.
        QTest::newRow("port that wraps to a real one") << u"port"_qs << u"WRAPPED"_qs;
        QTest::newRow("port not a number") << u"port"_qs << u"\"443\""_qs;
        QTest::newRow("session_hours 0") << u"session_hours"_qs << u"0"_qs;
        // The smallest number of hours that does not fit: times 3600 it is
        // 9,223,372,036,854,777,600, just above the 64-bit limit of 9,223,372,036,854,775,807. One
        // hour less would fit.
        QTest::newRow("session_hours that overflow in seconds")
            << u"session_hours"_qs << u"2562047788015216"_qs;
        QTest::newRow("max_event_sockets 0") << u"max_event_sockets"_qs << u"0"_qs;
        QTest::newRow("password_memory_kib below the hash's least")
            << u"password_memory_kib"_qs << u"4"_qs;
        QTest::newRow("password_passes 0") << u"password_passes"_qs << u"0"_qs;
    }

    void a_password_hashed_at_one_cost_still_signs_in_after_the_cost_changes() {
        QVERIFY(!service->register_user(u"costly"_qs, u"secret1"_qs).isEmpty());
        // The settings are changed while the service is down, and the restart puts them into
        // effect. Accounts outlive the restart.
        QVERIFY(service->stop() == 0);
        QVERIFY(service->set_setting(u"password_memory_kib"_qs, 65536));
        QVERIFY(service->set_setting(u"password_passes"_qs, 2));
        QVERIFY(service->start().isEmpty());
        const QJsonObject login{{u"username"_qs, u"costly"_qs}, {u"password"_qs, u"secret1"_qs}};
        QVERIFY(service->post(u"login"_qs, login).ok());
        // This account is hashed at the raised cost, so that after the next change there is a hash
        // dearer than the current settings as well as an older one.
        QVERIFY(!service->register_user(u"costlier"_qs, u"secret2"_qs).isEmpty());

        QVERIFY(service->stop() == 0);
        // Now far below the cost of the second account. Signing in can only work if a check uses
        // the cost the hash was made with and not the one in force.
        QVERIFY(service->set_setting(u"password_memory_kib"_qs, 64));
        QVERIFY(service->set_setting(u"password_passes"_qs, 1));
        QVERIFY(service->start().isEmpty());
        QVERIFY(service->post(u"login"_qs, login).ok());
        QVERIFY(service
                    ->post(u"login"_qs,
                           {{u"username"_qs, u"costlier"_qs}, {u"password"_qs, u"secret2"_qs}})
                    .ok());
        // The wrong password is still refused, so the sign-ins above do show that the passwords
        // were checked.
        QCOMPARE(service
                     ->post(u"login"_qs,
                            {{u"username"_qs, u"costlier"_qs}, {u"password"_qs, u"secret1"_qs}})
                     .status,
                 403);
    }

    void settings_out_of_range_stop_the_service_with_a_clear_message() {
        QFETCH(QString, key);
        QFETCH(QString, literal);
        // The harness's service has to be down first, because the run below uses the same
        // directory and, in the other rows, the same port setting.
        QVERIFY(service->stop() == 0);
        // Seen as an int, 2^32 + the port is the port itself.
        literal.replace(u"WRAPPED"_qs, QString::number((qint64(1) << 32) + service->port()));
        // Written as raw text so that quoted and far too large values reach the file exactly as
        // the row gives them.
        QVERIFY(write_setting(key, literal));

        // Started directly and not through the harness, since the test needs the exit code and the
        // error output of a start that fails.
        QProcess run;
        run.start(QStringLiteral(ZORVIK_SERVICE_EXE), {u"run"_qs, service->dir()});
        const bool ended = run.waitForFinished(5000);
        // A service that accepted the setting would keep running. It is killed before the check
        // fails the test, so that no process is left behind.
        if (!ended) {
            run.kill();
            run.waitForFinished(2000);
        }
        QVERIFY2(ended, "the service started with the setting");
        QVERIFY(run.exitCode() != 0);
        const QString message = QString::fromUtf8(run.readAllStandardError());
        // The message must name the setting at fault, for example "port in ", and say what is
        // expected.
        QVERIFY2(message.contains(key + u" in "_qs) &&
                     message.contains(u"must be a whole number"_qs),
                 qPrintable(message));
    }

    void a_repeated_idempotency_key_gets_the_first_answer_without_acting_again() {
        const QString a = service->make_user(u"keyed_a"_qs, u"甲"_qs);
        const QString b = service->make_user(u"keyed_b"_qs, u"乙"_qs);
        const QString c = service->make_user(u"keyed_c"_qs, u"丙"_qs);
        // b is a friend of both a and c, so that one removal with the same body can be asked for
        // by two accounts.
        QVERIFY(service->befriend(a, b) && service->befriend(c, b));
        const qint64 b_id = service->user_id(b);
        const ServiceHarness::Headers key{{"Idempotency-Key", nonce(77).toLatin1()}};
        const QJsonObject removal{{u"peer"_qs, b_id}};

        const ServiceReply first = service->post(u"remove"_qs, removal, a, key);
        QVERIFY(first.ok());
        // Body, account and key are all the same. The friendship is already gone, so a success
        // here can only be the first answer given again.
        const ServiceReply again = service->post(u"remove"_qs, removal, a, key);
        QCOMPARE(again.status, first.status);
        QCOMPARE(again.body, first.body);
        // Without the key the same request acts, and finds nothing to remove.
        QCOMPARE(service->post(u"remove"_qs, removal, a).status, 404);
        // Another account's key of the same digits is its own.
        QVERIFY(service->post(u"remove"_qs, removal, c, key).ok());
        // Both friendships are gone: the one of a by the first request, and the one of c by a
        // request with the same key digits that really acted.
        QCOMPARE(service->sql_value(u"SELECT COUNT(*) FROM contacts"_qs).toInt(), 0);

        // A refusal is kept too: repeating it does not act once things changed.
        const ServiceHarness::Headers other_key{{"Idempotency-Key", nonce(78).toLatin1()}};
        const QJsonObject text{
            {u"peer"_qs, b_id}, {u"body"_qs, u"在吗"_qs}, {u"nonce"_qs, nonce(1)}};
        // a and b are no longer friends, so this is refused. The next lines restore the
        // friendship, which would let the same send succeed if it were tried anew.
        QCOMPARE(service->post(u"send"_qs, text, a, other_key).status, 403);
        QVERIFY(service->befriend(a, b));
        QCOMPARE(service->post(u"send"_qs, text, a, other_key).status, 403);
        // No message was stored, so the second 403 came without the send being carried out.
        QCOMPARE(service->sql_value(u"SELECT COUNT(*) FROM messages"_qs).toInt(), 0);

        // The same key for another request is a mistake, not a repeat.
        const ServiceReply misused = service->post(u"send"_qs, text, a, key);
        // `key` was used for a removal and is now sent with a message. Giving back the removal's
        // answer would mislead the client, so 422 tells it to start over.
        QCOMPARE(misused.status, 422);
        QCOMPARE(misused.error(), u"请求编号已用于另一个请求，请重试"_qs);
        // Three letters where the other keys have 32 hex digits: a key of the wrong form is an
        // error, not silently ignored.
        const ServiceReply malformed =
            service->post(u"state"_qs, {}, a, {{"Idempotency-Key", "ABC"}});
        QCOMPARE(malformed.status, 400);
        QVERIFY(!malformed.error().isEmpty());
    }

    void answers_are_kept_only_for_changes_and_within_each_accounts_share() {
        const QString quiet = service->make_user(u"share_quiet"_qs, u"甲"_qs);
        const QString flood = service->make_user(u"share_flood"_qs, u"乙"_qs);
        const QString peer = service->make_user(u"share_peer"_qs, u"丙"_qs);
        QVERIFY(service->befriend(quiet, peer) && service->befriend(flood, peer));
        const QJsonObject removal{{u"peer"_qs, service->user_id(peer)}};
        const ServiceHarness::Headers quiet_key{{"Idempotency-Key", nonce(501).toLatin1()}};
        const ServiceHarness::Headers flood_key{{"Idempotency-Key", nonce(502).toLatin1()}};
        // Each of the two accounts now has one answer kept. The flood below must push out the
        // second and leave the first.
        QVERIFY(service->post(u"remove"_qs, removal, quiet, quiet_key).ok());
        QVERIFY(service->post(u"remove"_qs, removal, flood, flood_key).ok());

        // A read is not kept: the same key reads again.
        const ServiceHarness::Headers read_key{{"Idempotency-Key", nonce(503).toLatin1()}};
        // `read_key` is used for the same read before and after the name changes. A kept answer
        // would still show "乙" the second time.
        QCOMPARE(service->post(u"state"_qs, {}, flood, read_key).json[u"me"_qs][u"nickname"_qs],
                 u"乙"_qs);
        QVERIFY(service->post(u"profile"_qs, {{u"nickname"_qs, u"丁"_qs}, {u"avatar"_qs, 1}}, flood)
                    .ok());
        QCOMPARE(service->post(u"state"_qs, {}, flood, read_key).json[u"me"_qs][u"nickname"_qs],
                 u"丁"_qs);

        // One account's flood of changes pushes out its own oldest answer only.
        for (int i = 0; i < 600; ++i) {
            // Keys 1000 to 1599 are all different and clear of 501 to 503, so each request counts
            // as a new answer to keep.
            const ServiceHarness::Headers key{{"Idempotency-Key", nonce(1000 + i).toLatin1()}};
            QVERIFY(service
                        ->post(u"profile"_qs,
                               {{u"nickname"_qs, u"丁"_qs}, {u"avatar"_qs, 1 + i % 2}}, flood, key)
                        .ok());
        }
        // 200 means the answer was still kept, since the friendship is gone and acting again would
        // give 404, as the last line shows for the flooded account.
        const ServiceReply kept = service->post(u"remove"_qs, removal, quiet, quiet_key);
        QCOMPARE(kept.status, 200);
        // Acting again finds nothing to remove.
        QCOMPARE(service->post(u"remove"_qs, removal, flood, flood_key).status, 404);
    }

    void room_codes_are_looked_up_within_an_allowance_per_account_and_address() {
        QCOMPARE(service->stop(), 0);
        // 3 for each account and 5 for the address. The address limit is below two full accounts,
        // so the second account meets it before its own.
        QVERIFY(service->set_setting(u"room_lookups_per_hour"_qs, 3));
        QVERIFY(service->set_setting(u"room_lookups_per_address_per_hour"_qs, 5));
        const QString start_error = service->start();
        QVERIFY2(start_error.isEmpty(), qPrintable(start_error));
        const QString walker = service->register_user(u"code_walker"_qs);
        const QString second = service->register_user(u"code_second"_qs);
        auto look = [&](const QString& token, int code) {
            return service->post(u"lookup"_qs, {{u"code"_qs, QString::number(code)}}, token);
        };
        // No such rooms exist, and each miss uses up one lookup of both allowances.
        for (int code = 1000; code < 1003; ++code)
            QCOMPARE(look(walker, code).status, 404);
        const ServiceReply slowed = look(walker, 1003);
        QCOMPARE(slowed.status, 429);
        QCOMPARE(slowed.error(), u"查找房号过于频繁，请稍后再试"_qs);
        // Another account has its own allowance, until the address has used up its own.
        QCOMPARE(look(second, 1004).status, 404);
        // The address has now counted 3 + 2 = 5. This still gets 404, so the refused fourth lookup
        // of the first account was not counted against the address.
        QCOMPARE(look(second, 1005).status, 404);
        // The second account has used only 2 of its 3, so this refusal comes from the address
        // limit.
        QCOMPARE(look(second, 1006).status, 429);
    }

    void a_room_left_waiting_without_a_change_closes_and_its_members_are_told() {
        QCOMPARE(service->stop(), 0);
        QVERIFY(service->set_setting(u"idle_room_seconds"_qs, 2));
        const QString start_error = service->start();
        QVERIFY2(start_error.isEmpty(), qPrintable(start_error));
        const QString host = service->register_user(u"idle_host"_qs);
        const ServiceReply created =
            service->post(u"create"_qs, {{u"game_id"_qs, QString()}}, host);
        QVERIFY2(created.ok(), created.body.constData());
        const QString code =
            service->post(u"state"_qs, {}, host).json[u"room"_qs][u"code"_qs].toString();
        QVERIFY(!code.isEmpty());
        EventClient events(*service);
        QVERIFY(events.open(host));
        // Counted before the wait, so that a state event from opening the connection is not taken
        // for the news that the room closed.
        const int before = events.count_of(u"state"_qs);

        // The room may wait 2 seconds; 8 leave room for a slow machine and for the time until the
        // service next looks.
        const bool told = spin_until([&] { return events.count_of(u"state"_qs) > before; }, 8000);
        QVERIFY(told);
        QVERIFY(service->post(u"state"_qs, {}, host).json[u"room"_qs].toObject().isEmpty());
        QCOMPARE(service->post(u"lookup"_qs, {{u"code"_qs, code}}, host).status, 404);
        // The room's row stays in the table and is only marked as not open, so the check reads the
        // flag by the room's id.
        QCOMPARE(service
                     ->sql_value(u"SELECT open FROM rooms WHERE id = ?"_qs,
                                 {created.json[u"id"_qs].toString()})
                     .toInt(),
                 0);
        // A room just made stays.
        QVERIFY(service->post(u"create"_qs, {{u"game_id"_qs, QString()}}, host).ok());
        // 1.2 seconds is less than the limit of 2, so the new room must still be there. That shows
        // rooms are closed by their own idle time and not all at once.
        test::expect_nothing_more_for(1200);
        QVERIFY(!service->post(u"state"_qs, {}, host).json[u"room"_qs].toObject().isEmpty());
    }

    void a_session_that_ended_gets_none_of_its_kept_answers_back() {
        const QString token = service->make_user(u"ended_a"_qs, u"甲"_qs);
        const QString peer = service->make_user(u"ended_b"_qs, u"乙"_qs);
        QVERIFY(service->befriend(token, peer));
        const ServiceHarness::Headers key{{"Idempotency-Key", nonce(601).toLatin1()}};
        const QJsonObject removal{{u"peer"_qs, service->user_id(peer)}};
        // Keeps an answer while the session is alive, so that there is something to withhold
        // afterwards.
        QVERIFY(service->post(u"remove"_qs, removal, token, key).ok());
        const ServiceHarness::Headers logout_key{{"Idempotency-Key", nonce(602).toLatin1()}};
        const ServiceReply logout = service->post(u"logout"_qs, {}, token, logout_key);
        QVERIFY(logout.ok());
        // The session is checked before kept answers are looked up for other requests. A replay
        // would have given 200 here.
        QCOMPARE(service->post(u"remove"_qs, removal, token, key).status, 401);
        // The request that ended the session is still answered as it was.
        const ServiceReply again = service->post(u"logout"_qs, {}, token, logout_key);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body, logout.body);
    }

    void a_repeated_password_change_is_answered_although_it_ended_the_session() {
        const QString token = service->register_user(u"keyed_password"_qs);
        const ServiceHarness::Headers key{{"Idempotency-Key", nonce(9).toLatin1()}};
        const QJsonObject change{{u"password"_qs, u"secret1"_qs},
                                 {u"new_password"_qs, u"secret2"_qs}};
        // Changing the password ends the session whose token made the request. A client that lost
        // this answer can only learn of its success by repeating the key.
        const ServiceReply first = service->post(u"password"_qs, change, token, key);
        QVERIFY(first.ok());
        const ServiceReply again = service->post(u"password"_qs, change, token, key);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body, first.body);
        // Acting again would have been refused: the token is gone.
        QCOMPARE(service->post(u"password"_qs, change, token).status, 401);
    }
};

// No display is needed: the tests use QImage only to paint and encode in memory, which works
// without a GUI application.
QTEST_GUILESS_MAIN(FaultTests)
#include "fault_tests.moc"
