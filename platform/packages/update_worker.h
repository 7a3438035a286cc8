#pragma once

#include "network/transfer.h"

#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class SystemClock;

// How one installer transfer ended, as the worker saw it: the HTTP answer
// and what reached the .part file, with the digest of those bytes.
struct UpdateOutcome {
    bool ok = false;
    int status = 0;
    qint64 written = 0;
    QString sha256;
};

// What the UI thread and the worker share about one transfer: the bytes
// received so far, safe to read while the worker writes, and the abort flag.
struct UpdateProgress {
    std::atomic<qint64> received{0};
    std::atomic<bool> aborted{false};
    // The current hop of the transfer; touched on the worker's thread only.
    std::shared_ptr<TransferControl> hop;
};

// One installer download as the UI thread sees it. finish() ends the wait of
// download_update; the first call wins, so an abort answers at once and the
// worker's later report is dropped.
class UpdateRequest : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    qint64 received() const { return progress->received.load(std::memory_order_relaxed); }
    void finish(const UpdateOutcome& result);

    // co_await resumes inside finish(), not a turn of the event loop later as
    // a signal would: a cancel has its answer before it returns.
    struct Wait {
        UpdateRequest* request;
        bool await_ready() const { return request->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> caller) { request->waiting_ = caller; }
        void await_resume() const {}
    };
    Wait wait() { return Wait{this}; }

    const std::shared_ptr<UpdateProgress> progress = std::make_shared<UpdateProgress>();
    std::optional<UpdateOutcome> outcome;

private:
    std::coroutine_handle<> waiting_;
};

// One source of the installer and how to reach it.
struct UpdateSource {
    QUrl url;
    // The public mirror: the system's trust store and up to 6 redirects.
    // Otherwise the service: its own TLS settings and no redirect.
    bool mirror = false;
    QSslConfiguration service_tls;
    // For the whole transfer, redirects included.
    qint64 timeout_ms = 300'000;
};

// The app's one worker thread: it runs installer transfers, writing and
// hashing the body as it streams, so that a 256 MiB download never holds up
// the UI. Its two managers keep the service's trust apart from the mirror's.
class UpdateWorker : public QObject {
    Q_OBJECT
public:
    // Runs `report` on the worker's thread once the transfer is over.
    using Report = std::function<void(const UpdateOutcome&)>;

    UpdateWorker();
    // Both are called from the UI thread; the work is queued to the worker's.
    void start(UpdateSource source, qint64 length, QString part,
               std::shared_ptr<UpdateProgress> progress, Report report);
    void abort(std::shared_ptr<UpdateProgress> progress);

    static constexpr int MAX_REDIRECTS = 6;

private:
    QCoro::Task<> run(UpdateSource source, qint64 length, QString part,
                      std::shared_ptr<UpdateProgress> progress, Report report);
    QNetworkAccessManager& manager(bool mirror);

    SystemClock* clock_;
    QNetworkAccessManager* service_ = nullptr;
    QNetworkAccessManager* mirror_ = nullptr;
};

namespace UpdateFiles {

// Copies the first `length` bytes of `from` over `to` in blocks of 262144
// bytes; true only when all of them got there.
bool copy(const QString& from, const QString& to, qint64 length);

} // namespace UpdateFiles
