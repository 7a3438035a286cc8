/*
 * Runs installer transfers on the worker's thread and wakes the UI thread's coroutine when one
 * ends. start() and abort() queue their work, and run() follows the hops, writes each body through
 * a new PartFile and reports one outcome. The threads share an UpdateProgress, whose counter and
 * abort flag are atomic. Copying a finished installer elsewhere is a separate blocking function.
 */
#include "update_worker.h"

#include "core/clock.h"
#include "part_file.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

void UpdateRequest::finish(const UpdateOutcome& result) {
    if (outcome)
        return;
    outcome = result;
    // The handle is cleared before resuming, as the caller runs on inside this call. With nobody
    // waiting yet, the stored outcome is found by await_ready().
    if (const std::coroutine_handle<> caller = std::exchange(waiting_, {}))
        caller.resume();
}

// As a child, the clock moves to the worker's thread together with it.
UpdateWorker::UpdateWorker() : clock_(new SystemClock(this)) {}

void UpdateWorker::start(UpdateSource source, qint64 length, QString part,
                         std::shared_ptr<UpdateProgress> progress, Report report) {
    QMetaObject::invokeMethod(
        this,
        [this, source, length, part, progress, report] {
            run(source, length, part, progress, report);
        },
        Qt::QueuedConnection);
}

void UpdateWorker::abort(std::shared_ptr<UpdateProgress> progress) {
    // The flag makes the sink refuse the next chunk at once; the queued call also ends a transfer
    // on which no data arrives.
    progress->aborted = true;
    QMetaObject::invokeMethod(
        this,
        [progress] {
            // Null when no transfer is running. The local copy keeps the control alive even if
            // run() resets the shared one meanwhile.
            if (const std::shared_ptr<TransferControl> hop = progress->hop)
                hop->abort();
        },
        Qt::QueuedConnection);
}

QNetworkAccessManager& UpdateWorker::manager(bool mirror) {
    // Made here, on the worker's thread, which they then belong to.
    QNetworkAccessManager*& manager = mirror ? mirror_ : service_;
    if (!manager)
        manager = new QNetworkAccessManager(this);
    return *manager;
}

QCoro::Task<> UpdateWorker::run(UpdateSource source, qint64 length, QString part_path,
                                std::shared_ptr<UpdateProgress> progress, Report report) {
    UpdateOutcome outcome;
    QUrl url = source.url;
    // One deadline covers all hops: if the first takes 20000 of 300000 ms, the next has 280000
    // left.
    const qint64 deadline = clock_->now_ms() + source.timeout_ms;
    QSslConfiguration tls = source.service_tls;
    if (source.mirror) {
        tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    }
    for (int redirects = 0; !progress->aborted; ++redirects) {
        // Each hop starts the file afresh: a redirect's own body is not the installer.
        auto part = std::make_shared<PartFile>(part_path);
        if (!part->open())
            break;
        progress->received = 0;
        progress->hop = std::make_shared<TransferControl>();
        const Transfer::Sink sink = [part, progress](const QByteArray& chunk) {
            if (progress->aborted || !part->add(chunk))
                return false;
            progress->received += chunk.size();
            return true;
        };
        QNetworkRequest request(url);
        request.setSslConfiguration(tls);
        const TransferLimits limits{std::max<qint64>(0, deadline - clock_->now_ms()), length};
        const QByteArray verb = "GET";
        const QByteArray no_body;
        const TransferResult result = co_await Transfer::run(
            manager(source.mirror), *clock_, request, verb, no_body, limits, sink, progress->hop);
        progress->hop.reset();
        // Closed before the next hop opens the same path again.
        const bool on_disk = part->finish();
        // The count starts at 0, so six redirects are followed; a seventh ends the loop with its
        // own status, which the caller rejects as not 200.
        if (source.mirror && Transfer::is_redirect(result.status) && redirects < MAX_REDIRECTS &&
            result.location.scheme() == u"https") {
            url = result.location;
            continue;
        }
        outcome = {result.ok && on_disk, result.status, part->written(), part->sha256()};
        break;
    }
    // Nobody waits for this file any more; a later download is queued behind
    // this one, so its own file cannot be the one removed here.
    if (progress->aborted)
        QFile::remove(part_path);
    // Reached on failure and abort too, since the UI thread's coroutine waits for an answer.
    report(outcome);
}

namespace UpdateFiles {

bool copy(const QString& from, const QString& to, qint64 length) {
    constexpr qint64 BLOCK = 262'144;
    QFile in(from);
    QFile out(to);
    // If `from` does not open, `to` is left untouched; otherwise its old content is lost even when
    // the copy fails.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    qint64 copied = 0;
    while (copied < length) {
        // A length of 600000 is read as 262144, 262144 and 75712 bytes.
        const QByteArray block = in.read(std::min(BLOCK, length - copied));
        if (block.isEmpty() || out.write(block) != block.size())
            break;
        copied += block.size();
    }
    // Buffered bytes may fail only here, so the error is checked after the flush.
    const bool flushed = out.flush();
    return copied == length && flushed && out.error() == QFileDevice::NoError;
}

} // namespace UpdateFiles
