/*
 * Drives one TLS connection as a state machine: read() loops over phase_, taking a request from
 * Head through Body or Chunked to Busy, where the handler answers, and finished_response() then
 * returns to Head or ends in Closing. Two timers share the watch: idle_ runs while waiting for a
 * request or sending an answer, deadline_ from a request's first bytes until it is complete.
 * respond() works in Busy alone, so serve(), refuse() and the upgrade path enter that phase first.
 */
#include "http_connection.h"

#include "file_sender.h"

#include <QSslSocket>

#include <utility>

HttpConnection::HttpConnection(QSslSocket* socket, Limits limits, Handler handler, Upgrade upgrade,
                               QObject* parent)
    : QObject(parent), socket_(socket), limits_(limits), handler_(std::move(handler)),
      upgrade_(std::move(upgrade)) {
    socket->setParent(this);
    socket->setReadBufferSize(READ_BUFFER);
    idle_.setSingleShot(true);
    idle_.setInterval(limits_.idle_ms);
    connect(&idle_, &QTimer::timeout, this, &HttpConnection::abort);
    deadline_.setSingleShot(true);
    deadline_.setInterval(limits_.request_ms);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { refuse(408, QStringLiteral("请求超时，请重试")); });
    connect(socket, &QSslSocket::readyRead, this, &HttpConnection::read);
    connect(socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &HttpConnection::wrote);
    enter(Phase::Head);
    idle_.start();
    // Bytes that arrived before readyRead was connected would not be announced again. A whole
    // request among them reaches the handler before the constructor returns.
    read();
}

HttpConnection::~HttpConnection() {
    // Emptying watcher_ before the call keeps it to a single one; null means that no answer was
    // given.
    if (auto watcher = std::exchange(watcher_, nullptr))
        watcher(nullptr);
}

void HttpConnection::watch_answer(std::function<void(const HttpResponse*)> watcher) {
    watcher_ = std::move(watcher);
}

QSslSocket* HttpConnection::release() {
    QSslSocket* socket = socket_;
    socket_ = nullptr;
    // The socket must lose its connections to this object and its parent before deleteLater()
    // takes effect, or it would be deleted along with it. From here on the caller has to look
    // after it.
    enter(Phase::Closing);
    idle_.stop();
    deadline_.stop();
    if (socket) {
        socket->disconnect(this);
        socket->setParent(nullptr);
    }
    deleteLater();
    return socket;
}

void HttpConnection::abort() {
    if (socket_)
        socket_->abort();
}

QHostAddress HttpConnection::peer_address() const {
    return socket_ ? socket_->peerAddress() : QHostAddress();
}

bool HttpConnection::serving() const {
    return phase_ == Phase::Busy;
}

void HttpConnection::enter(Phase phase) {
    phase_ = phase;
    phase_clock_.start();
    if (phase == Phase::Head)
        head_started_ = false;
}

bool HttpConnection::backlogged() const {
    return socket_ && socket_->bytesToWrite() + socket_->encryptedBytesToWrite() > MAX_BACKLOG;
}

void HttpConnection::read() {
    // One readyRead may bring a head, its body and the next request, and bytes already buffered
    // raise no new signal, so the loop goes on until a phase needs more input or an answer is
    // pending.
    while (socket_) {
        switch (phase_) {
        case Phase::Head:
            if (!read_head())
                return;
            break;
        case Phase::Body:
            read_body();
            if (phase_ == Phase::Body)
                return;
            break;
        case Phase::Chunked:
            read_chunked();
            if (phase_ == Phase::Chunked)
                return;
            break;
        case Phase::Drain:
            drain();
            return;
        case Phase::Busy:
        case Phase::Closing:
            return;
        }
    }
}

bool HttpConnection::read_head() {
    // A client that does not take its answers gets no further ones made.
    if (backlogged())
        return false;
    // Only peeked, so that an upgrade's handshake stays in the socket. The four extra bytes leave
    // room for the blank line after a head of exactly MAX_HEAD bytes.
    const QByteArray peeked = socket_->peek(MAX_HEAD + 4);
    if (peeked.isEmpty())
        return false;
    if (!head_started_) {
        head_started_ = true;
        request_ = HttpRequest();
        head_only_ = false;
        idle_.stop();
        // Not restarted by later bytes: the limit covers head and body together, however slowly
        // they trickle in.
        deadline_.start();
        started_.start();
    }
    const qsizetype end = peeked.indexOf("\r\n\r\n");
    if (end < 0) {
        if (peeked.size() > MAX_HEAD)
            refuse(431, QStringLiteral("请求头过大"));
        return false;
    }
    if (!Http::parse_head(peeked.left(end), request_)) {
        socket_->read(end + 4);
        refuse(400, QStringLiteral("请求格式无效"));
        return false;
    }
    head_only_ = request_.method == "HEAD";
    if (request_.is_websocket_upgrade()) {
        // The callback may release the socket, so the false below stops the read() loop and
        // nothing after the call touches it.
        enter(Phase::Busy);
        deadline_.stop();
        upgrade_(this, request_);
        return false;
    }
    socket_->read(end + 4);
    return request_.headers.contains("transfer-encoding") ? start_chunked() : start_body();
}

bool HttpConnection::start_body() {
    const bool has_length = request_.headers.contains("content-length");
    const qint64 announced =
        has_length ? Http::content_length(request_.header("content-length")) : 0;
    // Anything but digits ("+5", "-0", "") may be read otherwise by a proxy in
    // front: the connection cannot be trusted to go on.
    if (announced < 0) {
        refuse(400, QStringLiteral("请求格式无效"));
        return false;
    }
    remaining_ = announced;
    const bool expects_continue = request_.header("expect").toLower() == "100-continue";
    if (announced > MAX_BODY) {
        // A 3 MB body is drained and then refused; a 100 MB one is refused at once. A client
        // waiting for 100 Continue is not expected to have sent its body yet, so there is nothing
        // to drain.
        if (announced > MAX_DRAINED || expects_continue) {
            refuse(413, QStringLiteral("请求内容过大"));
            return false;
        }
        enter(Phase::Drain);
        return true;
    }
    if (expects_continue && announced > 0)
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    enter(Phase::Body);
    return true;
}

bool HttpConnection::start_chunked() {
    QList<QByteArray> codings = request_.header("transfer-encoding").toLower().split(',');
    for (QByteArray& coding : codings)
        coding = coding.trimmed();
    // With a length beside it, or not ending in chunked, the body's end is
    // ambiguous: a request-smuggling attempt or a broken client.
    if (request_.headers.contains("content-length") || codings.last() != "chunked" ||
        request_.version != "HTTP/1.1") {
        refuse(400, QStringLiteral("请求格式无效"));
        return false;
    }
    // "gzip, chunked" has a clear end but needs a decoding not done here, hence 501; "chunked,
    // gzip" already failed above with 400.
    if (codings.size() > 1) {
        refuse(501, QStringLiteral("不支持该传输编码"));
        return false;
    }
    if (request_.header("expect").toLower() == "100-continue")
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    chunked_.emplace(MAX_BODY);
    enter(Phase::Chunked);
    return true;
}

void HttpConnection::read_body() {
    if (remaining_ > 0) {
        // Takes no more than this body still needs; the bytes of a pipelined request stay in the
        // socket.
        const QByteArray chunk = socket_->read(remaining_);
        request_.body += chunk;
        remaining_ -= chunk.size();
    }
    if (remaining_ > 0)
        return;
    serve();
}

void HttpConnection::read_chunked() {
    const QByteArray available = socket_->peek(READ_BUFFER);
    if (available.isEmpty())
        return;
    socket_->read(chunked_->feed(available));
    switch (chunked_->state()) {
    case ChunkedBody::State::More:
        return;
    case ChunkedBody::State::Done:
        request_.body = chunked_->body();
        chunked_.reset();
        return serve();
    case ChunkedBody::State::Invalid:
        chunked_.reset();
        return refuse(400, QStringLiteral("请求格式无效"));
    case ChunkedBody::State::TooLarge:
        chunked_.reset();
        return refuse(413, QStringLiteral("请求内容过大"));
    }
}

void HttpConnection::serve() {
    // Has to precede the handler, which may answer before it returns. With deadline_ stopped here
    // and idle_ since the head began, neither timer limits the handler's work.
    enter(Phase::Busy);
    deadline_.stop();
    if (!head_only_)
        return handler_(this, request_);
    // The handler sees GET, while request_ keeps HEAD for the log and head_only_ makes respond()
    // leave the body out.
    HttpRequest as_get = request_;
    as_get.method = "GET";
    handler_(this, as_get);
}

void HttpConnection::drain() {
    while (remaining_ > 0) {
        const QByteArray chunk = socket_->read(qMin<qint64>(remaining_, 1 << 16));
        if (chunk.isEmpty())
            break;
        remaining_ -= chunk.size();
    }
    if (remaining_ == 0)
        refuse(413, QStringLiteral("请求内容过大"));
}

void HttpConnection::refuse(int status, const QString& message) {
    HttpResponse response = HttpResponse::error(status, message);
    // The rest of the refused request may still be on its way and would be read as a new head, so
    // the connection cannot be reused.
    response.close = true;
    enter(Phase::Busy);
    deadline_.stop();
    respond(response);
}

void HttpConnection::respond(HttpResponse response) {
    if (!socket_ || phase_ != Phase::Busy)
        return;
    const bool close = response.close || request_.wants_close();
    log(response.status);
    if (auto watcher = std::exchange(watcher_, nullptr))
        watcher(&response);
    idle_.start();
    if (response.file.isEmpty() || head_only_) {
        const qint64 length = response.file.isEmpty() ? response.body.size() : response.file_size;
        socket_->write(Http::head(response, length, close));
        if (!head_only_)
            socket_->write(response.body);
        finished_response(close);
        return;
    }
    socket_->write(Http::head(response, response.file_size, close));
    auto* sender = new FileSender(
        socket_, response.file, response.file_size,
        [this, guard = QPointer<HttpConnection>(this), close](bool ok) {
            // The guard covers a report that comes after this object is gone. A failed transfer
            // may fall short of the announced Content-Length, and the client could not tell where
            // a next answer begins, so the connection closes.
            if (guard)
                finished_response(close || !ok);
        },
        this);
    sender->start();
}

void HttpConnection::finished_response(bool close) {
    if (!socket_)
        return;
    // Also while closing: a client that never takes the last answer is dropped.
    idle_.start();
    if (close) {
        enter(Phase::Closing);
        socket_->disconnectFromHost();
        return;
    }
    enter(Phase::Head);
    // A pipelined request may already be waiting in the buffer.
    QMetaObject::invokeMethod(this, &HttpConnection::read, Qt::QueuedConnection);
}

void HttpConnection::wrote() {
    // A long download is not idle while its bytes keep leaving. A request
    // being worked on has no idle clock at all: a late write of the TLS layer
    // (its session tickets) must not start one that ends it unanswered.
    if (idle_.isActive())
        idle_.start();
    // A read_head() held back by backlogged() gets no new readyRead for bytes already buffered, so
    // it is tried again as answers drain.
    if (phase_ == Phase::Head)
        read();
}

// The time runs from the request's first bytes to the moment its answer is ready, not until it is
// sent. The path is cut to 200 bytes before escaping, which can triple its length.
void HttpConnection::log(int status) const {
    // Method, path and status only: bodies, queries and headers may hold secrets.
    qInfo("%s %s %d %lldms", Http::printable(request_.method).constData(),
          Http::printable(request_.path.left(200)).constData(), status,
          qint64(started_.isValid() ? started_.elapsed() : 0));
}
