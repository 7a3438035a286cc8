#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>

class Clock;
class QNetworkAccessManager;

// Limits of one transfer: the time-out covers the whole transfer, not the
// silence between two packets, and the body may hold at most `max_bytes`.
struct TransferLimits {
    qint64 timeout_ms;
    qint64 max_bytes;
};

struct TransferResult {
    bool started = false;
    // False when no usable HTTP answer arrived: connection or TLS failure,
    // time-out, abort, a redirect, a body over the limit or a body that did
    // not decode.
    bool ok = false;
    int status = 0;
    // Empty when the body went to a sink.
    QByteArray body;
    qint64 received = 0;
    // Where a redirect points, resolved against the request's URL; empty otherwise.
    QUrl location;
};

// What the owner of one running transfer can watch and do while it runs.
// Everything happens on the thread that runs the transfer.
class TransferControl {
public:
    // The body length the answer announced, as soon as its headers are in;
    // -1 before that, or when it announced none.
    qint64 announced() const { return announced_; }
    qint64 received() const { return received_; }
    bool aborted() const { return aborted_; }
    // Ends the transfer as failed. A running transfer completes its awaiting
    // run() before abort() returns; one that has not started yet never sends.
    void abort();

private:
    friend class Transfer;
    qint64 announced_ = -1;
    qint64 received_ = 0;
    bool aborted_ = false;
    std::function<void()> stop_;
};

// One HTTP exchange with a fresh reply object that is gone when the result is
// there. Bytes are counted as they arrive, so a body over the limit is cut at
// limit + 1 without being held in memory. With a `sink`, the body's bytes are
// handed to it instead of being collected; a sink that answers false ends the
// transfer as failed. A `control` (one per transfer) lets its owner follow
// and abort the transfer.
class Transfer {
public:
    using Sink = std::function<bool(const QByteArray& chunk)>;

    static QCoro::Task<TransferResult> run(QNetworkAccessManager& manager, Clock& clock,
                                           QNetworkRequest request, QByteArray verb,
                                           QByteArray body, TransferLimits limits, Sink sink = {},
                                           std::shared_ptr<TransferControl> control = {});
    static bool is_redirect(int status);
};
