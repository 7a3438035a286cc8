/*
 * Streams one HTTP GET into a file, hashing and counting the bytes as they arrive. run() starts
 * the request and waits; meanwhile take() handles each chunk, and the length check, the size
 * limit, a failed write or the timer can end it through abort(). The counters and the hash are
 * never reset, so an object serves a single run.
 */
#include "package_download.h"

#include "core/clock.h"
#include "network/transfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoroNetworkReply>

#include <algorithm>
#include <unistd.h>

namespace {

bool transport_error(QNetworkReply::NetworkError error) {
    // HTTP answers with an error status come back as content or server errors
    // and still carry their status; everything else lost the exchange.
    const int code = int(error);
    // Not found (203) is an answer and gives false; connection refused (1) gives true.
    return (code >= 1 && code < 200) || (code >= 300 && code < 400) ||
           error == QNetworkReply::UnknownContentError;
}

} // namespace

PackageDownload::PackageDownload(QNetworkAccessManager& manager, Clock& clock,
                                 QNetworkRequest request, QString file_path, qint64 size,
                                 qint64 timeout_ms, QObject* parent)
    : QObject(parent), manager_(manager), clock_(clock), request_(std::move(request)),
      file_(file_path), size_(size), timeout_ms_(timeout_ms) {}

int PackageDownload::percent() const {
    if (announced_ <= 0)
        return 0;
    // 50 of 200 bytes give 25; the clamp holds the result at 100 if more arrives than was
    // announced.
    return int(std::clamp<qint64>(received_ * 100 / announced_, 0, 100));
}

void PackageDownload::abort() {
    // Set before the reply is aborted, because that can resume run() at once, and run() reads this
    // flag.
    aborted_ = true;
    if (reply_)
        reply_->abort();
}

void PackageDownload::take() {
    if (!reply_ || aborted_)
        return;
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty())
        return;
    received_ += chunk.size();
    // The chunk that crosses the limit is dropped whole, neither written nor hashed.
    if (received_ > size_)
        return abort();
    if (file_.write(chunk) != chunk.size()) {
        write_failed_ = true;
        return abort();
    }
    hash_.add(chunk);
}

bool PackageDownload::finish_file() {
    // flush() only empties QFile's own buffer; fsync() makes the system write the data to the
    // device.
    const bool ok = file_.flush() && ::fsync(file_.handle()) == 0;
    file_.close();
    return ok;
}

QCoro::Task<PackageDownload::Result> PackageDownload::run() {
    Result result;
    if (!request_.url().isValid() || request_.url().host().isEmpty() ||
        !file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return result;
    request_.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);
    request_.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Zero turns off Qt's own transfer time-out; the clock timer below limits the total time
    // instead.
    request_.setTransferTimeout(0);

    reply_ = manager_.get(request_);
    if (!reply_) {
        file_.close();
        co_return result;
    }
    result.started = true;
    QPointer<QNetworkReply> reply = reply_;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        bool known = false;
        const qint64 length =
            reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!known)
            return;
        announced_ = length;
        if (length > size_)
            abort();
    });
    connect(reply, &QIODevice::readyRead, this, &PackageDownload::take);
    clock_.after(timeout_ms_, reply, [this] { abort(); });

    // A reply that has already finished is not awaited.
    if (!reply->isFinished() && !aborted_)
        co_await reply.data();
    if (!reply) {
        file_.close();
        co_return result;
    }
    // Picks up bytes still buffered in the reply; after an abort it does nothing.
    take();
    reply->disconnect(this);
    reply->deleteLater();

    const bool file_ok = finish_file() && !write_failed_;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    // A 404 with its body fully written still gives ok, so callers must check the status as well.
    result.ok = file_ok && !aborted_ && status.isValid() && !transport_error(reply->error()) &&
                !Transfer::is_redirect(result.status);
    result.written = received_;
    result.sha256 = hash_.hex();
    co_return result;
}
