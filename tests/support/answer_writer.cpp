/*
 * Turns a scripted answer into HTTP/1.1 bytes on a device, including answers that stall, trickle
 * or announce a wrong length. start() leads to write_head(), at once or after the delay; the body
 * then goes out in a loop or from timer ticks, and finish() ends the framing and reports whether
 * to close. One single-shot timer serves first the delay and then the drips. The device is held
 * weakly, since the connection may vanish between two ticks.
 */
#include "support/answer_writer.h"

#include <QIODevice>
#include <QTimer>

namespace test_support {

namespace {

// Splits bodies that are not dripped, so that chunked bodies come in several chunks.
constexpr qsizetype chunk_bytes = 16 * 1024;

// Header names are compared without regard to case, as HTTP requires. A header set by the script
// thus replaces the automatic one, even with a wrong value.
bool has_header(const Answer& answer, const QByteArray& name) {
    for (const auto& [key, value] : answer.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Used when the answer brings no reason of its own; a status not listed, such as 418, gets the
// word "Status".
QByteArray reason_phrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Closing is forced where the client could not find the end otherwise. With 10 bytes announced and
// a body of 4, it would wait for 6 more on an open connection. answer_ is declared before
// close_after_, so it is already filled when read here.
AnswerWriter::AnswerWriter(QIODevice* device, Answer answer, bool head_only, bool close_after,
                           QObject* parent)
    : QObject(parent), device_(device), answer_(std::move(answer)), head_only_(head_only),
      close_after_(close_after || answer_.framing == Answer::Framing::Close ||
                   (answer_.framing == Answer::Framing::Length && answer_.announced_length >= 0 &&
                    answer_.announced_length != answer_.body.size())),
      timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
}

// A hanging answer writes nothing and never emits finished(). Without a delay or drips, finished()
// is emitted inside this call, so connect to it first.
void AnswerWriter::start() {
    if (answer_.hang)
        return;
    if (answer_.delay_ms <= 0) {
        write_head();
        return;
    }
    connect(timer_, &QTimer::timeout, this, &AnswerWriter::write_head);
    timer_->start(answer_.delay_ms);
}

void AnswerWriter::write_head() {
    // The drips reuse this timer; if the delay's connection stayed, each tick would write the head
    // again.
    timer_->disconnect(this);
    if (!device_)
        return;
    // The raw bytes replace the status line, headers and body altogether, and the connection is
    // told to close.
    if (answer_.shut) {
        device_->write(answer_.raw);
        emit finished(true);
        return;
    }
    device_->write(head());
    if (head_only_ || answer_.body.isEmpty()) {
        finish();
        return;
    }
    if (answer_.drip_bytes <= 0) {
        // A body of 40000 bytes goes out as pieces of 16384, 16384 and 7232.
        while (sent_ < answer_.body.size())
            write_next_piece();
        finish();
        return;
    }
    // The timer is single-shot, so each tick restarts it while bytes remain. With 4 bytes per
    // drip, a body of 10 goes out as 4, 4 and 2, the first after one interval.
    connect(timer_, &QTimer::timeout, this, [this] {
        write_next_piece();
        if (sent_ < answer_.body.size())
            timer_->start(answer_.drip_every_ms);
        else
            finish();
    });
    timer_->start(answer_.drip_every_ms);
}

void AnswerWriter::write_next_piece() {
    const qsizetype size = answer_.drip_bytes > 0 ? answer_.drip_bytes : chunk_bytes;
    const QByteArray piece = answer_.body.mid(sent_, size);
    // Counted even if the device is gone, so the loop and the drips still come to an end.
    sent_ += piece.size();
    write_piece(piece);
}

void AnswerWriter::write_piece(const QByteArray& piece) {
    if (!device_)
        return;
    // Chunk sizes are hexadecimal: 16384 bytes are announced as "4000".
    if (answer_.framing == Answer::Framing::Chunked)
        device_->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    else
        device_->write(piece);
}

void AnswerWriter::finish() {
    // The empty chunk ends a chunked body, also an empty one; an answer to a head-only request has
    // no body to end.
    if (device_ && answer_.framing == Answer::Framing::Chunked && !head_only_)
        device_->write("0\r\n\r\n");
    emit finished(close_after_);
}

QByteArray AnswerWriter::head() const {
    QByteArray text = "HTTP/1.1 " + QByteArray::number(answer_.status) + ' ' +
                      (answer_.reason.isEmpty() ? reason_phrase(answer_.status) : answer_.reason) +
                      "\r\n";
    for (const auto& [name, value] : answer_.headers)
        text += name + ": " + value + "\r\n";
    // A negative announced_length means the real body size; other values are sent as they are,
    // right or wrong.
    if (announces_length())
        text += "Content-Length: " +
                QByteArray::number(answer_.announced_length >= 0 ? answer_.announced_length
                                                                 : answer_.body.size()) +
                "\r\n";
    if (answer_.framing == Answer::Framing::Chunked && !has_header(answer_, "transfer-encoding"))
        text += "Transfer-Encoding: chunked\r\n";
    if ((answer_.framing == Answer::Framing::Close || close_after_) &&
        !has_header(answer_, "connection"))
        text += "Connection: close\r\n";
    return text + "\r\n";
}

bool AnswerWriter::announces_length() const {
    return answer_.framing == Answer::Framing::Length && !has_header(answer_, "content-length");
}

} // namespace test_support
