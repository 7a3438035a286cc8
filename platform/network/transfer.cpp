#include "transfer.h"

#include "core/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <cstring>

#include <QCoroNetworkReply>

namespace {

// The error Qt's HTTP client attaches to a whole answer with this status.
// An answer that carries exactly that error still came in full; any other
// error means that no answer, or only part of one, arrived.
QNetworkReply::NetworkError error_of_status(int status) {
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

bool answered(const QNetworkReply& reply, int status) {
    return reply.error() == QNetworkReply::NoError || reply.error() == error_of_status(status);
}

// A request body that can be read only once. Qt's HTTP client sends a
// request again, silently, when the connection closes before any byte of the
// answer or the status line is garbage; with a body it cannot rewind, it ends
// the reply with ContentReSendError instead, so no action reaches the service
// twice.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes) : bytes_(std::move(bytes)) { open(ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override {
        return bytes_.size() - position_ + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 count = std::min(max, qint64(bytes_.size()) - position_);
        if (count <= 0)
            return -1;
        std::memcpy(data, bytes_.constData() + position_, size_t(count));
        position_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 position_ = 0;
};

bool sends_body(const QByteArray& verb) {
    return verb != "GET" && verb != "HEAD";
}

qint64 announced_length(const QNetworkReply& reply) {
    bool known = false;
    const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known ? length : -1;
}

} // namespace

void TransferControl::abort() {
    aborted_ = true;
    // A copy: the transfer resumes inside this call and lets go of stop_.
    const std::function<void()> stop = stop_;
    if (stop)
        stop();
}

bool Transfer::is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QCoro::Task<TransferResult> Transfer::run(QNetworkAccessManager& manager, Clock& clock,
                                          QNetworkRequest request, QByteArray verb, QByteArray body,
                                          TransferLimits limits, Sink sink,
                                          std::shared_ptr<TransferControl> control) {
    TransferResult result;
    if (!control)
        control = std::make_shared<TransferControl>();
    if (control->aborted_ || !request.url().isValid() || request.url().host().isEmpty())
        co_return result;
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(0);

    QPointer<QNetworkReply> reply;
    if (sends_body(verb)) {
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        // Without this Qt copies the body into a buffer of its own, which it can rewind.
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* device = new OneShotBody(std::move(body));
        reply = manager.sendCustomRequest(request, verb, device);
        if (!reply) {
            delete device;
            co_return result;
        }
        device->setParent(reply);
    } else {
        reply = manager.sendCustomRequest(request, verb, body);
    }
    if (!reply)
        co_return result;
    result.started = true;

    // The reply's own handlers keep what they use alive: they can outlast this frame.
    auto collected = std::make_shared<QByteArray>();
    control->stop_ = [reply] {
        if (reply)
            reply->abort();
    };
    auto take = [reply, control, collected, sink, limits] {
        if (!reply || control->aborted_)
            return;
        const QByteArray chunk = reply->readAll();
        control->received_ += chunk.size();
        if (control->received_ > limits.max_bytes)
            return control->abort();
        if (!sink)
            collected->append(chunk);
        else if (!chunk.isEmpty() && !sink(chunk))
            control->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, control, limits] {
        control->announced_ = announced_length(*reply);
        if (control->announced_ > limits.max_bytes)
            control->abort();
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, take);
    clock.at(clock.now_ms() + limits.timeout_ms, reply, [control] { control->abort(); });

    if (!reply->isFinished())
        co_await reply.data();
    control->stop_ = nullptr;
    if (!reply) // destroyed by its manager while we waited
        co_return result;
    // Qt can report an aborted reply finished a second time, from an event
    // queued before the abort; that must not resume this coroutine, whose
    // frame is gone by then.
    QObject::disconnect(reply, &QNetworkReply::finished, nullptr, nullptr);
    take();
    reply->deleteLater();

    result.received = control->received_;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    if (const QByteArray target = reply->rawHeader("Location");
        is_redirect(result.status) && !target.isEmpty())
        result.location = reply->url().resolved(QUrl(QString::fromUtf8(target), QUrl::StrictMode));
    result.ok = !control->aborted_ && status.isValid() && answered(*reply, result.status) &&
                !is_redirect(result.status);
    if (result.ok)
        result.body = std::move(*collected);
    co_return result;
}
