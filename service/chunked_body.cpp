/*
 * Decodes a chunked body incrementally, whatever pieces the bytes arrive in. feed() copies chunk
 * data directly and collects everything else into lines, which line() interprets according to the
 * current step. The steps run Size, Data, DataEnd and back to Size, until a zero size leads to
 * Trailer and a blank line ends the body. Once the state leaves More, feed() consumes nothing
 * further.
 */
#include "chunked_body.h"

#include <algorithm>
#include <utility>

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

qsizetype ChunkedBody::feed(QByteArrayView bytes) {
    qsizetype used = 0;
    while (state_ == State::More && used < bytes.size()) {
        if (step_ == Step::Data) {
            // Takes what the chunk still needs or what has arrived, whichever is less. Data is
            // never searched for line ends, so it may contain CRLF.
            const qsizetype take = qsizetype(std::min<qint64>(left_, bytes.size() - used));
            body_ += bytes.sliced(used, take);
            used += take;
            left_ -= take;
            if (left_ == 0)
                step_ = Step::DataEnd;
            continue;
        }
        const char c = bytes[used++];
        if (c != '\n') {
            line_ += c;
            // The line still holds its CR here, hence the one extra byte. The check runs per byte,
            // so an endless line cannot grow the buffer.
            if (line_.size() > MAX_LINE + 1)
                state_ = State::Invalid;
            continue;
        }
        // A bare LF is refused; each line must end in CRLF.
        if (!line_.endsWith('\r')) {
            state_ = State::Invalid;
            break;
        }
        line_.chop(1);
        line(std::exchange(line_, {}));
    }
    return used;
}

void ChunkedBody::line(const QByteArray& text) {
    switch (step_) {
    case Step::Size:
        return size_line(text);
    case Step::DataEnd:
        // The data of a chunk ends with CRLF and nothing else.
        if (!text.isEmpty())
            state_ = State::Invalid;
        step_ = Step::Size;
        return;
    case Step::Trailer:
        // Adds up all trailer lines, so many short ones are bounded as well as one long one.
        trailer_bytes_ += text.size();
        if (text.isEmpty())
            state_ = State::Done;
        else if (trailer_bytes_ > MAX_LINE)
            state_ = State::Invalid;
        return;
    case Step::Data:
        return;
    }
}

void ChunkedBody::size_line(const QByteArray& text) {
    const qsizetype end = text.indexOf(';');
    const QByteArray digits = end < 0 ? text : text.left(end);
    // Fifteen hex digits stay below 2^60, so neither the loop nor the sum with the body size can
    // overflow qint64.
    if (digits.isEmpty() || digits.size() > 15) {
        state_ = State::Invalid;
        return;
    }
    qint64 size = 0;
    for (const char c : digits) {
        const int digit = hex_digit(c);
        if (digit < 0) {
            state_ = State::Invalid;
            return;
        }
        size = size * 16 + digit;
    }
    // Judges the announced size before any of its data is stored. A total exactly equal to the
    // limit is accepted.
    if (body_.size() + size > max_body_) {
        state_ = State::TooLarge;
        return;
    }
    // For example, "1a;x" gives 26 bytes of data to read.
    left_ = size;
    step_ = size == 0 ? Step::Trailer : Step::Data;
}
