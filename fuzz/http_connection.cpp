// The service's connection state machine, driven by one client's byte stream:
// pipelined requests, bodies, refusals, 100-continue, WebSocket upgrades and
// streamed files, cut into chunks as the first byte says. The connection must
// never crash, must answer in order with well-formed answers, must hand the
// handler only whole requests within the body limit, and must go away once the
// client has gone.
//
// The socket is one end of a local socket pair in plain mode; what TLS adds on
// top (encryptedBytesWritten after bytes left) is signalled as TLS would.
#include "http_connection.h"
#include "support/check.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

QString big_file;
QString small_file;
constexpr qint64 BIG_FILE_BYTES = 600 * 1024;

// The client's side: writes without blocking, keeps what the service answers.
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
            if (n > 0)
                received.append(buffer, n);
            else {
                if (n == 0)
                    eof = true;
                return;
            }
        }
    }
    // Answers how many bytes went out (0 when the socket is full or closed).
    size_t write_some(const char* data, size_t size) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        return n > 0 ? size_t(n) : 0;
    }
};

void pump(Client& client, int rounds = 1) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        client.read_all();
    }
}

// Sends everything, letting the service run whenever the socket is full. A
// service that stops reading (a request it is still serving, a client that
// does not take its answers) makes the client give up on the rest.
bool send_all(Client& client, const QByteArray& bytes, qsizetype chunk) {
    qsizetype sent = 0;
    int stalls = 0;
    while (sent < bytes.size()) {
        const size_t n =
            client.write_some(bytes.constData() + sent, size_t(qMin(chunk, bytes.size() - sent)));
        sent += qsizetype(n);
        pump(client);
        if (n == 0 && ++stalls > 200)
            return false;
    }
    return true;
}

struct Answer {
    int status = 0;
    bool close = false;
};

// Splits what the service sent into answers; fails on anything malformed.
// The last answer may be cut short when the connection went away under it.
QList<Answer> answers_in(const QByteArray& bytes) {
    QList<Answer> out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        FUZZ_CHECK(out.isEmpty() || !out.back().close,
                   QStringLiteral("bytes after an answer that closed the connection"));
        const qsizetype end = bytes.indexOf("\r\n\r\n", at);
        if (end < 0)
            return out; // a head cut short
        const QList<QByteArray> lines = bytes.mid(at, end - at).split('\n');
        const QList<QByteArray> start = lines.first().trimmed().split(' ');
        FUZZ_CHECK(start.size() >= 3 && start[0] == "HTTP/1.1",
                   QStringLiteral("a malformed status line: ") +
                       QString::fromLatin1(lines.first().left(80).toPercentEncoding()));
        Answer answer;
        answer.status = start[1].toInt();
        FUZZ_CHECK(answer.status >= 100 && answer.status < 600, QStringLiteral("a bad status"));
        qint64 length = -1;
        for (const QByteArray& line : lines.mid(1)) {
            const QByteArray lower = line.trimmed().toLower();
            if (lower.startsWith("content-length:"))
                length = lower.mid(15).trimmed().toLongLong();
            if (lower == "connection: close")
                answer.close = true;
        }
        at = end + 4;
        if (answer.status == 100)
            continue;
        FUZZ_CHECK(length >= 0, QStringLiteral("an answer without Content-Length"));
        at += length;
        out.append(answer);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_NO_GLIB", "1");
    new QCoreApplication(*argc, *argv);
    qputenv("QT_LOGGING_RULES", "*.info=false");
    big_file = fuzz::scratch_dir() + QStringLiteral("/big.bin");
    small_file = fuzz::scratch_dir() + QStringLiteral("/small.bin");
    QFile big(big_file), small(small_file);
    if (!big.open(QIODevice::WriteOnly) || !small.open(QIODevice::WriteOnly))
        std::abort();
    big.write(QByteArray(BIG_FILE_BYTES, 'p'));
    small.write("small file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Script script(data, size);
    const uint8_t flags = script.byte();
    const qsizetype chunk = QList<qsizetype>{1 << 20, 1, 7, 512}[flags & 3];
    const int mode = (flags >> 2) & 3;
    const bool keep_upgrade = flags & 0x10;
    const bool filler = flags & 0x20;
    const bool wait_deadline = flags & 0x40;
    QByteArray stream = script.rest();
    // One byte at a time is slow: keep it for short streams.
    const qsizetype step = stream.size() > 2048 && chunk == 1 ? 64 : chunk;

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    Client client;
    client.fd = fds[1];
    client.reading = !(flags & 0x80);

    auto* socket = new QSslSocket;
    FUZZ_CHECK(socket->setSocketDescriptor(fds[0]), QStringLiteral("cannot adopt the socket"));
    QObject::connect(socket, &QSslSocket::bytesWritten, socket,
                     [socket](qint64 n) { emit socket->encryptedBytesWritten(n); });

    int handled = 0;
    int upgrades = 0;
    QPointer<QSslSocket> released;
    HttpConnection::Limits limits;
    limits.idle_ms = 400;
    limits.request_ms = 4;
    auto handler = [&](HttpConnection* c, const HttpRequest& request) {
        ++handled;
        const QByteArray length = request.header("content-length");
        FUZZ_CHECK(request.body.size() == (length.isEmpty() ? 0 : length.toLongLong()),
                   QStringLiteral("the handler got a body of another length than announced"));
        FUZZ_CHECK(request.body.size() <= HttpConnection::MAX_BODY,
                   QStringLiteral("the handler got a body over the limit"));
        HttpResponse response = HttpResponse::json(200, {{u"n"_qs, handled}});
        if (mode == 2 || (mode == 3 && request.path.startsWith("/packages/"))) {
            response.file = request.path.endsWith("small") ? small_file : big_file;
            response.file_size = QFileInfo(response.file).size();
        }
        if (mode == 1) {
            QPointer<HttpConnection> later(c);
            QTimer::singleShot(0, c, [later, response] {
                if (later)
                    later->respond(response);
            });
        } else {
            c->respond(response);
        }
    };
    auto upgrade = [&](HttpConnection* c, const HttpRequest&) {
        ++upgrades;
        if (keep_upgrade) {
            released = c->release();
            released->deleteLater();
        } else {
            HttpResponse refusal = HttpResponse::error(404, u"no"_qs);
            refusal.close = true;
            c->respond(refusal);
        }
    };
    QPointer<HttpConnection> connection = new HttpConnection(socket, limits, handler, upgrade);
    QPointer<QSslSocket> watched(socket);

    // A body too large for a fuzzer's input follows in large pieces.
    if (send_all(client, stream, step) && filler)
        send_all(client, QByteArray(3 * 1024 * 1024, 'f'), 65536);
    pump(client, 4);
    if (wait_deadline) {
        QTimer wait;
        wait.setSingleShot(true);
        wait.setTimerType(Qt::PreciseTimer);
        wait.start(limits.request_ms + 6);
        while (wait.isActive())
            pump(client);
        pump(client, 4);
    }
    // The client takes what is left, then goes away.
    client.reading = true;
    for (int quiet = 0; quiet < 3 && !client.eof;) {
        const qsizetype before = client.received.size();
        pump(client);
        quiet = client.received.size() == before ? quiet + 1 : 0;
    }
    const QList<Answer> answers = answers_in(client.received);
    FUZZ_CHECK(answers.size() <= handled + upgrades + 1,
               QStringLiteral("%1 answers for %2 requests").arg(answers.size()).arg(handled));
    ::close(client.fd);
    client.fd = -1;

    QTimer bound;
    bound.setSingleShot(true);
    bound.start(limits.idle_ms + 600);
    while ((connection || watched || released) && bound.isActive())
        pump(client);
    FUZZ_CHECK(!connection && !watched && !released,
               QStringLiteral("the connection outlived its client"));
    return 0;
}
