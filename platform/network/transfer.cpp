#include "transfer.h"

#include "core/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <QCoroNetworkReply>

#include <memory>

namespace {

struct Progress {
    qint64 received = 0;
    bool aborted = false;
    QByteArray body;
};

bool transport_error(QNetworkReply::NetworkError error) {
    // HTTP answers with an error status come back as content or server errors
    // and still carry their status and body; everything else lost the exchange.
    const int code = int(error);
    return (code >= 1 && code < 200) || (code >= 300 && code < 400) ||
           error == QNetworkReply::UnknownContentError;
}

} // namespace

bool Transfer::is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QCoro::Task<TransferResult> Transfer::run(QNetworkAccessManager& manager, Clock& clock,
                                          QNetworkRequest request, QByteArray verb,
                                          QByteArray body, TransferLimits limits, Sink sink) {
    TransferResult result;
    if (!request.url().isValid() || request.url().host().isEmpty())
        co_return result;
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(0);

    QPointer<QNetworkReply> reply = manager.sendCustomRequest(request, verb, body);
    if (!reply)
        co_return result;
    result.started = true;

    auto progress = std::make_shared<Progress>();
    auto stop = [reply, progress] {
        progress->aborted = true;
        if (reply)
            reply->abort();
    };
    auto take = [reply, progress, sink, limits, stop] {
        if (!reply || progress->aborted)
            return;
        const QByteArray chunk = reply->readAll();
        progress->received += chunk.size();
        if (progress->received > limits.max_bytes)
            return stop();
        if (!sink)
            progress->body.append(chunk);
        else if (!sink(chunk))
            stop();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limits, stop] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > limits.max_bytes)
            stop();
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, take);
    clock.after(limits.timeout_ms, reply, stop);

    if (!reply->isFinished())
        co_await reply.data();
    if (!reply) // destroyed by its manager while we waited
        co_return result;
    take();
    reply->deleteLater();

    result.received = progress->received;
    result.body = std::move(progress->body);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    result.ok = !progress->aborted && status.isValid() && !transport_error(reply->error()) &&
                !is_redirect(result.status);
    if (!result.ok)
        result.body.clear();
    co_return result;
}
