/*
 * Runs the server side of a WebSocket (RFC 6455) on a TLS socket taken over from an HTTP request.
 * The constructor consumes the request head, answers 101 and connects the signals; it validates
 * nothing, so valid_upgrade() has to pass first. From then on read() takes whole frames one by one
 * until read_frame() has to wait or stop. Incoming messages are checked and dropped, while
 * outgoing frames pass through write_frame(). Closing sets closing_ and ends in finish(), which
 * emits closed() once and schedules deletion.
 */
#include "event_socket.h"

#include "http.h"
#include "http_connection.h"

#include <QCryptographicHash>
#include <QSslSocket>
#include <QtEndian>

namespace {

constexpr quint8 CONTINUATION = 0x0;
constexpr quint8 BINARY = 0x2;
constexpr quint8 CLOSE = 0x8;
constexpr quint8 PING = 0x9;
constexpr quint8 PONG = 0xa;
constexpr quint8 TEXT = 0x1;

QByteArray big_endian16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The status codes a peer may put in a close frame; the others (such as
// 1005 or 1006) are only reported locally and must not be echoed.
bool sendable_close_code(quint16 code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

} // namespace

// The state carries over between calls, so a character split across fragments is still checked: e2
// at the end of one leaves need_ at 2, and the next must begin with a byte in 80..bf. After one
// bad byte valid_ stays false.
bool EventSocket::Utf8Check::take(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (!valid_)
            return false;
        const auto byte = quint8(c);
        if (need_ > 0) {
            valid_ = byte >= low_ && byte <= high_;
            --need_;
            // Only the second byte of a character can have a narrower range, so the full one is
            // restored here; a two-byte lead sets need_ alone and relies on it.
            low_ = 0x80;
            high_ = 0xbf;
            continue;
        }
        // The first byte of a character says how many follow and, against
        // overlong forms, surrogates and code points past U+10FFFF, what the
        // next one may be.
        if (byte < 0x80)
            continue;
        if (byte >= 0xc2 && byte <= 0xdf) {
            need_ = 1;
        } else if (byte >= 0xe0 && byte <= 0xef) {
            need_ = 2;
            low_ = byte == 0xe0 ? 0xa0 : 0x80;
            high_ = byte == 0xed ? 0x9f : 0xbf;
        } else if (byte >= 0xf0 && byte <= 0xf4) {
            need_ = 3;
            low_ = byte == 0xf0 ? 0x90 : 0x80;
            high_ = byte == 0xf4 ? 0x8f : 0xbf;
        } else {
            valid_ = false;
        }
    }
    return valid_;
}

EventSocket::EventSocket(QSslSocket* socket, const HttpRequest& request, QObject* parent)
    : QObject(parent), socket_(socket) {
    socket->setParent(this);
    // Only the head, up to and including its blank line, is consumed; frames behind it stay in the
    // socket for read().
    const QByteArray peeked = socket->peek(HttpConnection::MAX_HEAD + 4);
    socket->read(peeked.indexOf("\r\n\r\n") + 4);
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                  accept_key(request.header("sec-websocket-key")) + "\r\n\r\n");
    close_wait_.setSingleShot(true);
    close_wait_.setInterval(CLOSE_WAIT_MS);
    connect(&close_wait_, &QTimer::timeout, this, &EventSocket::abort);
    connect(socket, &QSslSocket::readyRead, this, &EventSocket::read);
    connect(socket, &QSslSocket::disconnected, this, &EventSocket::finish);
    // Frames may have come along with the request.
    QMetaObject::invokeMethod(this, &EventSocket::read, Qt::QueuedConnection);
}

EventSocket::~EventSocket() {
    if (socket_) {
        // Disconnected first, so that abort() cannot call finish() and emit closed() from an
        // object being destroyed.
        socket_->disconnect(this);
        socket_->abort();
    }
}

bool EventSocket::valid_upgrade(const HttpRequest& request) {
    // Without the abort flag, stray characters would be skipped and a malformed key could still
    // decode to 16 bytes.
    const auto key = QByteArray::fromBase64Encoding(request.header("sec-websocket-key"),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    return request.method == "GET" && request.version == "HTTP/1.1" &&
           request.header("sec-websocket-version") == "13" && key && key.decoded.size() == 16;
}

QByteArray EventSocket::accept_key(const QByteArray& key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

void EventSocket::send_text(const QByteArray& utf8) {
    if (is_open())
        write_frame(TEXT, utf8);
}

void EventSocket::close(quint16 code, const QByteArray& reason, bool linger) {
    if (!is_open())
        return;
    // A control frame holds at most 125 bytes; the two of the code leave 123 for the reason.
    write_frame(CLOSE, big_endian16(code) + reason.left(123));
    closing_ = true;
    // write_frame() may have aborted over the backlog and already run finish().
    if (finished_)
        return;
    if (linger)
        close_wait_.start();
    else
        socket_->disconnectFromHost();
}

// Aborting the socket can run finish() through its disconnected signal; the direct call covers a
// socket that is already down, and finished_ turns a second run into a no-op.
void EventSocket::abort() {
    if (socket_)
        socket_->abort();
    finish();
}

void EventSocket::finish() {
    if (finished_)
        return;
    finished_ = true;
    closing_ = true;
    close_wait_.stop();
    emit closed();
    // Deletion is deferred because finish() can run inside read_frame(), which still uses this
    // object.
    deleteLater();
}

void EventSocket::write_frame(quint8 opcode, const QByteArray& payload) {
    QByteArray frame;
    frame += char(0x80 | opcode);
    // The length takes its shortest form: 125 fits in the second byte, 300 is sent as 126 then 01
    // 2c, and 65536 needs 127 and eight bytes. Server frames carry no mask.
    if (payload.size() < 126) {
        frame += char(payload.size());
    } else if (payload.size() < 65536) {
        frame += char(126);
        frame += big_endian16(quint16(payload.size()));
    } else {
        frame += char(127);
        QByteArray length(8, '\0');
        qToBigEndian(quint64(payload.size()), length.data());
        frame += length;
    }
    socket_->write(frame + payload);
    if (socket_->bytesToWrite() + socket_->encryptedBytesToWrite() > MAX_BACKLOG)
        abort();
}

void EventSocket::read() {
    while (socket_ && !finished_ && read_frame() == Step::Frame) {
    }
}

EventSocket::Step EventSocket::read_frame() {
    // The longest header is 14 bytes: 2 fixed, 8 of length, 4 of mask. Peeking consumes nothing,
    // so after a Wait the same frame is parsed again from its start.
    const QByteArray head = socket_->peek(14);
    if (head.size() < 2)
        return Step::Wait;
    const auto first = quint8(head[0]);
    const auto second = quint8(head[1]);
    const quint8 opcode = first & 0x0f;
    const bool control = opcode & 0x08;
    qint64 length = second & 0x7f;
    qsizetype at = 2;
    if (length == 126) {
        if (head.size() < 4)
            return Step::Wait;
        length = qFromBigEndian<quint16>(head.constData() + 2);
        at = 4;
    } else if (length == 127) {
        if (head.size() < 10)
            return Step::Wait;
        const auto wide = qFromBigEndian<quint64>(head.constData() + 2);
        // Clamped before the cast, since a length of 2^63 or more would turn negative and slip
        // past the MAX_FRAME test below.
        length = wide > quint64(MAX_FRAME) ? MAX_FRAME + 1 : qint64(wide);
        at = 10;
    }
    const bool fin = first & 0x80;
    // The 101 answer agrees to no extension, so the three reserved bits must be zero; opcodes 3 to
    // 7 and 11 to 15 are undefined.
    const bool reserved = (first & 0x70) || (opcode > BINARY && opcode < CLOSE) || opcode > PONG;
    const bool bad_control = control && (length > 125 || !fin);
    const bool out_of_order = (opcode == CONTINUATION && !in_message_) ||
                              ((opcode == TEXT || opcode == BINARY) && in_message_);
    if (!(second & 0x80) || reserved || bad_control || out_of_order) {
        // Nothing more of this client is read: its stream cannot be trusted.
        socket_->readAll();
        close(PROTOCOL_ERROR);
        return Step::Stop;
    }
    if (length > MAX_FRAME) {
        socket_->readAll();
        close(TOO_BIG);
        return Step::Stop;
    }
    if (socket_->bytesAvailable() < at + 4 + length)
        return Step::Wait;
    const QByteArray frame = socket_->read(at + 4 + length);
    const QByteArray mask = frame.mid(at, 4);
    QByteArray payload = frame.mid(at + 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(payload[i] ^ mask[i % 4]);

    switch (opcode) {
    case CLOSE: {
        // The client's status is echoed; a body of one byte, or a code no
        // peer may send, is a protocol error.
        const bool valid = payload.isEmpty() ||
                           (payload.size() >= 2 &&
                            sendable_close_code(qFromBigEndian<quint16>(payload.constData())));
        Utf8Check reason;
        const bool readable = reason.take(payload.mid(2)) && reason.whole();
        // When closing_ is already set, a close frame went out before, and no second one is sent.
        if (!closing_)
            write_frame(CLOSE, !valid      ? big_endian16(PROTOCOL_ERROR)
                               : !readable ? big_endian16(INVALID_DATA)
                                           : payload.left(2));
        closing_ = true;
        if (socket_)
            socket_->disconnectFromHost();
        return Step::Stop;
    }
    case PING:
        // A ping may arrive between the fragments of a message, so it leaves in_message_ and text_
        // as they are.
        if (!closing_)
            write_frame(PONG, payload);
        return Step::Frame;
    case CONTINUATION:
    case TEXT:
    case BINARY:
        // The app sends no messages; whatever a client says is not read,
        // only where its fragments begin and end, and whether text is UTF-8.
        if (opcode != CONTINUATION) {
            in_text_ = opcode == TEXT;
            text_ = {};
        }
        in_message_ = !fin;
        // A bad byte fails in whichever fragment holds it, but a character cut short fails only at
        // the final one, as the next fragment may complete it.
        if (in_text_ && (!text_.take(payload) || (fin && !text_.whole()))) {
            socket_->readAll();
            close(INVALID_DATA);
            return Step::Stop;
        }
        return Step::Frame;
    default:
        return Step::Frame;
    }
}
