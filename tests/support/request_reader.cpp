/*
 * Turns a device's bytes into requests with a small state machine: a head is peeked and parsed,
 * its body is gathered by length or by chunks, and the state goes back to Head for the next
 * request. NeedMore keeps the state and the body read so far, so the caller polls again once more
 * bytes arrive. An upgrade consumes nothing and leaves the state at Head.
 */
#include "support/request_reader.h"

namespace test_support {

namespace {

// Bounds each peek: a head whose blank line is not within 65536 bytes is Bad.
constexpr qsizetype max_head_bytes = 64 * 1024;

} // namespace

// The path must match exactly once the query is cut: "/events?x=1" counts, "/events/" does not.
bool is_websocket_upgrade(const LoggedRequest& request) {
    return request.method == "GET" && path_without_query(request.path) == "/events" &&
           request.header("upgrade").toLower().contains("websocket");
}

QByteArray path_without_query(const QByteArray& path) {
    const qsizetype query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
}

RequestReader::Step RequestReader::poll() {
    switch (state_) {
    case State::Head:
        return read_head();
    case State::Body:
        return read_body();
    case State::Chunks:
        return read_chunks();
    }
    return Step::Bad;
}

RequestReader::Step RequestReader::read_head() {
    const QByteArray available = device_.peek(max_head_bytes);
    // Not the start of a method, e.g. a TLS hello sent to the plain server:
    // refuse it at once rather than wait for a head that never comes.
    if (!available.isEmpty() && (available[0] < 'A' || available[0] > 'Z'))
        return Step::Bad;
    const qsizetype end = available.indexOf("\r\n\r\n");
    if (end < 0)
        return available.size() >= max_head_bytes ? Step::Bad : Step::NeedMore;
    if (!parse_head(available.left(end)))
        return Step::Bad;
    if (is_websocket_upgrade(request_))
        return Step::Upgrade;
    // The request is consumed from here on; the 4 is the blank line's "\r\n\r\n".
    device_.skip(end + 4);
    // Tested before the length, so a Content-Length sent beside chunked is ignored.
    if (request_.header("transfer-encoding").toLower().contains("chunked")) {
        state_ = State::Chunks;
        return read_chunks();
    }
    bool ok = true;
    const QByteArray length = request_.header("content-length").trimmed();
    // No length means no body, and read_body() completes at once. "12x" and "-1" are Bad.
    remaining_ = length.isEmpty() ? 0 : length.toLongLong(&ok);
    if (!ok || remaining_ < 0)
        return Step::Bad;
    state_ = State::Body;
    return read_body();
}

bool RequestReader::parse_head(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request_line = lines.first().trimmed().split(' ');
    if (request_line.size() != 3 || !request_line[2].startsWith("HTTP/1."))
        return false;
    // A fresh request also drops the previous one's headers and body.
    request_ = LoggedRequest{request_line[0], request_line[1], {}, {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        const QByteArray previous = request_.headers.value(name);
        // A repeated header is joined: "a" then "b" is kept as "a, b".
        request_.headers.insert(name, previous.isEmpty() ? value : previous + ", " + value);
    }
    const QByteArray connection = request_.header("connection").toLower();
    // HTTP/1.1 stays open unless told to close; HTTP/1.0 closes unless told to stay open.
    wants_close_ = connection.contains("close") ||
                   (request_line[2] == "HTTP/1.0" && !connection.contains("keep-alive"));
    return true;
}

RequestReader::Step RequestReader::read_body() {
    if (remaining_ > 0) {
        // May be less than asked for: of 10 bytes with 4 here, 6 remain for the next poll.
        const QByteArray piece = device_.read(remaining_);
        request_.body += piece;
        remaining_ -= piece.size();
    }
    if (remaining_ > 0)
        return Step::NeedMore;
    state_ = State::Head;
    return Step::Complete;
}

// Reads every whole chunk that has arrived; a chunk is only consumed once its
// size line, data and closing line are all there.
RequestReader::Step RequestReader::read_chunks() {
    for (;;) {
        const QByteArray available = device_.peek(max_head_bytes);
        const qsizetype line_end = available.indexOf("\r\n");
        if (line_end < 0)
            return available.size() >= max_head_bytes ? Step::Bad : Step::NeedMore;
        bool ok = false;
        const qint64 size =
            available.left(line_end).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return Step::Bad;
        if (size == 0) {
            // Searched from the size line's own end, so that "0\r\n\r\n", with no trailers,
            // matches too.
            const qsizetype trailer_end = available.indexOf("\r\n\r\n", line_end);
            if (trailer_end < 0)
                return Step::NeedMore;
            device_.skip(trailer_end + 4);
            state_ = State::Head;
            return Step::Complete;
        }
        // For "5\r\nhello\r\n" this is 1 + 2 + 5 + 2 = 10. It is compared with bytesAvailable(),
        // not the peek, so a chunk may be larger than the peek.
        const qint64 whole = line_end + 2 + size + 2;
        if (device_.bytesAvailable() < whole)
            return Step::NeedMore;
        device_.skip(line_end + 2);
        request_.body += device_.read(size);
        device_.skip(2);
    }
}

} // namespace test_support
