#pragma once

#include <QByteArray>
#include <QNetworkRequest>

#include <QCoroTask>

#include <functional>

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
    // time-out, a redirect, a body over the limit or a body that did not decode.
    bool ok = false;
    int status = 0;
    // Empty when the body went to a sink.
    QByteArray body;
    qint64 received = 0;
};

// One HTTP exchange with a fresh reply object that is gone when the result is
// there. Bytes are counted as they arrive, so a body over the limit is cut at
// limit + 1 without being held in memory. With a `sink`, the body's bytes are
// handed to it instead of being collected; a sink that answers false ends the
// transfer as failed.
class Transfer {
public:
    using Sink = std::function<bool(const QByteArray& chunk)>;

    static QCoro::Task<TransferResult> run(QNetworkAccessManager& manager, Clock& clock,
                                           QNetworkRequest request, QByteArray verb,
                                           QByteArray body, TransferLimits limits,
                                           Sink sink = {});
    static bool is_redirect(int status);
};
