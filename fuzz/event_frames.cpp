// The service's WebSocket frame reader on an event socket, driven by one
// client's byte stream after the upgrade: masked and unmasked frames, every
// length form, fragments, control frames, closes, cut into chunks. What the
// service sends back is compared frame by frame with what RFC 6455 asks of a
// server, written again here from the RFC:
//
// - a frame is judged once its header (and extended length) is there;
// - an unmasked frame, reserved bits, a reserved opcode, a fragmented or long
//   control frame, a continuation with no message to continue or a new
//   message inside a fragmented one closes with 1002; a frame over MAX_FRAME
//   with 1009;
// - a ping is answered with a pong of the same payload;
// - a close is answered with the client's status code, or 1002 when its body
//   is one byte or holds a code a peer may not send, and the service hangs up;
// - after its close the service sends nothing more.
//
// Every frame the service sends is final, unmasked and minimally encoded.
#include "event_socket.h"
#include "http.h"
#include "support/check.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 MAX_FRAME = EventSocket::MAX_FRAME;
const QByteArray HEAD = "GET /events HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                        "Sec-WebSocket-Version: 13\r\n\r\n";
const QByteArray ANSWER = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                          "Connection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";

struct Frame {
    quint8 opcode = 0;
    QByteArray payload;
    bool operator==(const Frame&) const = default;
};

QString describe(const QList<Frame>& frames) {
    QStringList out;
    for (const Frame& f : frames)
        out.append(QStringLiteral("%1:%2").arg(f.opcode).arg(
            QString::fromLatin1(f.payload.left(8).toHex())));
    return u'[' + out.join(u' ') + u']';
}

QByteArray status(quint16 code) {
    QByteArray bytes(2, '\0');
    qToBigEndian(code, bytes.data());
    return bytes;
}

bool sendable_close_code(quint16 code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

// What a server owes a client for the stream `in`.
struct Model {
    QList<Frame> answers;
    bool closes = false; // the service sends a close

    void close_with(const QByteArray& payload) {
        answers.append({0x8, payload});
        closes = true;
    }
};

Model expected_answers(const QByteArray& in) {
    Model model;
    bool in_message = false;
    qsizetype at = 0;
    while (!model.closes && in.size() - at >= 2) {
        const auto b0 = quint8(in[at]);
        const auto b1 = quint8(in[at + 1]);
        const bool fin = b0 & 0x80;
        const quint8 opcode = b0 & 0x0f;
        const bool control = opcode >= 0x8;
        qsizetype header = 2;
        quint64 length = b1 & 0x7f;
        if (length == 126) {
            if (in.size() - at < 4)
                break;
            length = qFromBigEndian<quint16>(in.constData() + at + 2);
            header = 4;
        } else if (length == 127) {
            if (in.size() - at < 10)
                break;
            length = qFromBigEndian<quint64>(in.constData() + at + 2);
            header = 10;
        }
        const bool reserved = (b0 & 0x70) || (opcode >= 0x3 && opcode <= 0x7) || opcode > 0xa;
        const bool out_of_order =
            (opcode == 0x0 && !in_message) || ((opcode == 0x1 || opcode == 0x2) && in_message);
        if (!(b1 & 0x80) || reserved || (control && (!fin || length > 125)) || out_of_order) {
            model.close_with(status(1002));
            break;
        }
        if (length > quint64(MAX_FRAME)) {
            model.close_with(status(1009));
            break;
        }
        if (quint64(in.size() - at) < header + 4 + length)
            break;
        const QByteArray mask = in.mid(at + header, 4);
        QByteArray payload = in.mid(at + header + 4, qsizetype(length));
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(payload[i] ^ mask[i % 4]);
        at += header + 4 + qsizetype(length);
        if (opcode == 0x8) {
            if (payload.isEmpty())
                model.close_with({});
            else if (payload.size() >= 2 &&
                     sendable_close_code(qFromBigEndian<quint16>(payload.constData())))
                model.close_with(payload.left(2));
            else
                model.close_with(status(1002));
        } else if (opcode == 0x9) {
            model.answers.append({0xa, payload});
        } else if (!control) {
            in_message = !fin; // a first fragment opens a message, a final one ends it
        }
    }
    return model;
}

// The frames the service sent; fails on any a server must not send.
QList<Frame> frames_in(const QByteArray& out) {
    FUZZ_CHECK(out.startsWith(ANSWER), QStringLiteral("no 101 answer: ") +
                                           QString::fromLatin1(out.left(60).toPercentEncoding()));
    QList<Frame> frames;
    qsizetype at = ANSWER.size();
    while (out.size() - at >= 2) {
        const auto b0 = quint8(out[at]);
        const auto b1 = quint8(out[at + 1]);
        FUZZ_CHECK((b0 & 0xf0) == 0x80, QStringLiteral("a frame not final or with reserved bits"));
        FUZZ_CHECK(!(b1 & 0x80), QStringLiteral("a masked frame from the service"));
        qsizetype header = 2;
        qint64 length = b1 & 0x7f;
        if (length == 126) {
            if (out.size() - at < 4)
                break;
            length = qFromBigEndian<quint16>(out.constData() + at + 2);
            FUZZ_CHECK(length >= 126, QStringLiteral("a length not minimally encoded"));
            header = 4;
        } else if (length == 127) {
            if (out.size() - at < 10)
                break;
            length = qint64(qFromBigEndian<quint64>(out.constData() + at + 2));
            FUZZ_CHECK(length >= 65536, QStringLiteral("a length not minimally encoded"));
            header = 10;
        }
        if (out.size() - at < header + length)
            break; // cut short by a service that hung up on a stalled client
        frames.append({quint8(b0 & 0x0f), out.mid(at + header, qsizetype(length))});
        at += header + qsizetype(length);
    }
    return frames;
}

// Builds the client's stream from a script: each frame is a first byte as
// given, a mask flag and length form, a length, a payload pattern and a mask
// key, repeated as many times as asked; raw bytes may follow.
QByteArray client_stream(fuzz::Script& script) {
    QByteArray stream;
    while (!script.done() && stream.size() < (1 << 21)) {
        const quint8 b0 = script.byte();
        const quint8 form = script.byte();
        if (form == 0xff) { // the rest as it is
            stream += script.rest();
            break;
        }
        qint64 length = script.byte();
        if (form & 0x10)
            length = length * 17 + script.byte();
        if (form & 0x20)
            length = qint64(script.word(8));
        const quint8 fill = script.byte();
        const QByteArray mask = script.take(4).leftJustified(4, '\0');
        const int repeat = (form & 0x40) ? 1 + script.byte() * 4 : 1;
        QByteArray frame;
        frame += char(b0);
        const char masked = (form & 0x80) ? char(0x80) : char(0);
        switch (form & 0x3) {
        case 0:
            frame += char(masked | char(quint64(length) & 0x7f));
            break;
        case 1:
            frame += char(masked | 126);
            frame += status(quint16(length));
            break;
        default: {
            frame += char(masked | 127);
            QByteArray wide(8, '\0');
            qToBigEndian(quint64(length), wide.data());
            frame += wide;
        }
        }
        if (masked)
            frame += mask;
        // What follows is the payload as far as it fits, or cut short.
        const qint64 sent = qBound<qint64>(0, length, (form & 0x08) ? 64 : MAX_FRAME + 8);
        QByteArray payload(qsizetype(sent), Qt::Uninitialized);
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(fill + i * (fill & 7)); // a pattern that masks visibly
        frame += payload;
        for (int i = 0; i < repeat && stream.size() < (1 << 21); ++i)
            stream += frame;
    }
    return stream;
}

struct Client {
    int fd = -1;
    QByteArray received;
    bool eof = false;
    bool reading = true;

    void read_all() {
        if (!reading || eof || fd < 0)
            return;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                received.append(buffer, n);
                continue;
            }
            if (n == 0)
                eof = true;
            return;
        }
    }
};

void pump(Client& client) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    client.read_all();
}

// Answers false once the service stopped taking the client's bytes.
bool send_all(Client& client, const QByteArray& bytes, qsizetype chunk) {
    qsizetype sent = 0;
    int stalls = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(client.fd, bytes.constData() + sent,
                                 size_t(qMin(chunk, bytes.size() - sent)), MSG_NOSIGNAL);
        sent += n > 0 ? n : 0;
        pump(client);
        if (n <= 0 && ++stalls > 200)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_NO_GLIB", "1");
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Script script(data, size);
    const uint8_t flags = script.byte();
    const qsizetype chunk = QList<qsizetype>{1 << 20, 1, 5, 1000}[flags & 3];
    const bool with_head = flags & 0x04; // frames arrive together with the request
    const QByteArray stream = client_stream(script);
    const qsizetype step = stream.size() > 4096 && chunk < 1000 ? 1000 : chunk;

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    Client client;
    client.fd = fds[1];
    client.reading = !(flags & 0x80);

    auto* socket = new QSslSocket;
    FUZZ_CHECK(socket->setSocketDescriptor(fds[0]), QStringLiteral("cannot adopt the socket"));
    const QByteArray first = with_head ? HEAD + stream.left(step) : HEAD;
    ::send(client.fd, first.constData(), size_t(first.size()), MSG_NOSIGNAL);
    for (int i = 0; i < 100 && socket->bytesAvailable() < HEAD.size(); ++i)
        socket->waitForReadyRead(10);
    FUZZ_CHECK(socket->bytesAvailable() >= HEAD.size(), QStringLiteral("the head did not arrive"));
    HttpRequest request;
    FUZZ_CHECK(Http::parse_head(HEAD.left(HEAD.size() - 4), request) &&
                   EventSocket::valid_upgrade(request),
               QStringLiteral("the upgrade request is refused"));
    QPointer<EventSocket> events = new EventSocket(socket, request);
    QPointer<QSslSocket> watched(socket);

    const bool all_sent = send_all(client, with_head ? stream.mid(step) : stream, step);
    for (int quiet = 0; quiet < 3;) {
        const qsizetype before = client.received.size();
        pump(client);
        quiet = client.received.size() == before ? quiet + 1 : 0;
    }
    const bool stalled = !client.reading;
    client.reading = true;
    for (int quiet = 0; quiet < 3 && !client.eof;) {
        const qsizetype before = client.received.size();
        pump(client);
        quiet = client.received.size() == before ? quiet + 1 : 0;
    }

    const Model model = expected_answers(stream);
    const QList<Frame> got = frames_in(client.received);
    // A client that stalls may be dropped for its backlog: what it got is a beginning.
    const bool complete = all_sent && !stalled;
    FUZZ_CHECK(
        complete ? got == model.answers : got == model.answers.mid(0, got.size()),
        QStringLiteral("answered %1 instead of %2").arg(describe(got), describe(model.answers)));

    ::close(client.fd);
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(500);
    while ((events || watched) && bound.isActive())
        pump(client);
    FUZZ_CHECK(!events && !watched, QStringLiteral("the event socket outlived its client"));
    return 0;
}
