#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Reads a request body sent with "Transfer-Encoding: chunked": hexadecimal
// chunk sizes (extensions after ';' are ignored), the data of each, the last
// chunk of size 0 and its trailer lines, which are read and dropped. Fed the
// bytes as they come, it takes no byte past the body's end, so that a
// pipelined request after it stays unread.
class ChunkedBody {
public:
    enum class State { More, Done, Invalid, TooLarge };

    explicit ChunkedBody(qint64 max_body) : max_body_(max_body) {}

    // Consumes a prefix of `bytes` and answers its length.
    qsizetype feed(QByteArrayView bytes);
    State state() const { return state_; }
    const QByteArray& body() const { return body_; }

    // Longest size or trailer line, without its CRLF.
    static constexpr qsizetype MAX_LINE = 4096;

private:
    enum class Step { Size, Data, DataEnd, Trailer };

    // One line has been read whole (without its CRLF).
    void line(const QByteArray& text);
    void size_line(const QByteArray& text);

    qint64 max_body_;
    State state_ = State::More;
    Step step_ = Step::Size;
    QByteArray line_;
    qint64 left_ = 0;
    qint64 trailer_bytes_ = 0;
    QByteArray body_;
};
