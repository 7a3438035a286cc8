/*
 * Fetches the platform's installer and puts it in place only when its status, length and SHA-256
 * match the release. A request is checked first and may be answered by the file already at
 * UPDATE_FILE; otherwise the mirror and then the service are tried, each transfer running on the
 * worker's thread while the coroutine waits on an UpdateRequest. The result is moved to
 * UPDATE_FILE or copied elsewhere on the pool. Two flags, updating and checking_update_, admit one
 * download at a time. After a co_await the manager may be gone, so its members are touched only
 * once a QPointer has shown that it still exists.
 */
#include "packages.h"

#include "core/atomic_file.h"
#include "core/off_thread.h"
#include "core/sha256.h"
#include "network/network.h"
#include "update_worker.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {

// These texts are the answers of a download; an empty string means success.
const QString BUSY = QStringLiteral("安装包正在下载");
const QString INCOMPLETE = QStringLiteral("更新目录缺少有效的安装包校验信息");
const QString CANCELLED = QStringLiteral("下载已取消");
const QString FAILED = QStringLiteral("安装包下载或校验失败，请重试");
const QString RENAME_FAILED = QStringLiteral("保存安装包失败，请检查存储空间");
const QString COPY_FAILED = QStringLiteral("无法保存安装包，请检查存储空间");

// Compares absolute paths as text: a relative name is resolved first, but a symbolic link to the
// same file counts as another file.
bool same_file(const QString& a, const QString& b) {
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// "1.2.0" reads as 120; "1.2.0-beta" and "" do not read as a number at all.
bool numeric_version(QString name) {
    static const QRegularExpression NUMBER(QStringLiteral("^[+-]?[0-9]+$"));
    // remove() changes only this copy, so the caller still builds its URL from the dotted name.
    return NUMBER.match(name.remove(u'.')).hasMatch();
}

} // namespace

QString Packages::expected_mirror_url(const QJsonObject& release) const {
    QString base = QString::fromUtf8(env_.deployment.read(QStringLiteral("mirror.txt"))).trimmed();
    const QString name = release.value(QStringLiteral("version_name")).toString();
    // An empty mirror.txt fails the prefix test, which leaves the service as the only source.
    if (!base.startsWith(u"https://") || !numeric_version(name))
        return {};
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + u'v' + name + QStringLiteral("/zorvik-online.apk");
}

QCoro::Task<QString> Packages::download_update(QJsonObject release, QString destination) {
    if (updating || checking_update_)
        co_return BUSY;
    const QString url = release.value(QStringLiteral("apk_url")).toString();
    // Compared with the digest we compute, which is written in lower case.
    const QString sha = release.value(QStringLiteral("apk_sha256")).toString().toLower();
    const qint64 length = CatalogVerifier::integer_of(release.value(QStringLiteral("apk_size")));
    // All of this is checked before a flag is set, so a refusal has nothing to undo. A size of
    // exactly 268435456 bytes still passes.
    if (!url.startsWith(net->endpoint + QStringLiteral("/downloads/")) || !Sha256::is_digest(sha) ||
        length < 1 || length > MAX_INSTALLER)
        co_return INCOMPLETE;

    if (same_file(destination, UPDATE_FILE) && QFile::exists(UPDATE_FILE)) {
        QPointer<Packages> self = this;
        // While the file is hashed update_request is null, so cancel_update has no effect.
        checking_update_ = true;
        const QString file = UPDATE_FILE;
        // Kept out of the co_await expression: g++ 12 destroys a lambda temporary there twice.
        QFuture<QString> hashing = off_thread<QString>([file] { return Sha256::of_file(file); });
        const QString on_disk = co_await hashing;
        if (!self)
            co_return CANCELLED;
        // Nothing suspends between this line and `updating = true` in download_and_place_update,
        // so no second call can slip in between.
        checking_update_ = false;
        if (on_disk == sha)
            co_return QString();
    }
    co_return co_await download_and_place_update(release, destination);
}

QCoro::Task<QString> Packages::download_and_place_update(QJsonObject release, QString destination) {
    QPointer<Packages> self = this;
    updating = true;
    // A cancel left over from an earlier download would otherwise end the loop after its first
    // source.
    update_cancelled = false;
    // Compared with the digest we compute, which is written in lower case.
    const QString sha = release.value(QStringLiteral("apk_sha256")).toString().toLower();
    const qint64 length = CatalogVerifier::integer_of(release.value(QStringLiteral("apk_size")));
    const QString part = env_.data_path(QStringLiteral("platform-update.part"));

    QList<UpdateSource> sources;
    const QString mirror = release.value(QStringLiteral("apk_gitee_url")).toString();
    // The mirror is tried only when the release names exactly the URL built from this deployment's
    // mirror.txt.
    if (!mirror.isEmpty() && mirror == expected_mirror_url(release))
        sources << UpdateSource{QUrl(mirror, QUrl::StrictMode), true, {}, update_timeout_ms};
    // Each source has its own time: with the default of 300000 ms, two sources may take 600000 ms
    // together.
    sources << UpdateSource{
        QUrl(release.value(QStringLiteral("apk_url")).toString(), QUrl::StrictMode), false,
        net->tls(), update_timeout_ms};

    bool verified = false;
    for (const UpdateSource& source : std::as_const(sources)) {
        const UpdateOutcome outcome = co_await fetch_update(source, length);
        if (!self)
            co_return CANCELLED;
        // The digest was computed while the bytes streamed in; the size is read again from the
        // disk.
        verified = outcome.ok && outcome.status == 200 && outcome.written == length &&
                   QFileInfo(part).size() == length && outcome.sha256 == sha;
        if (verified || update_cancelled)
            break;
    }

    QString error = update_cancelled ? CANCELLED : FAILED;
    // The temporary QFile only proves the part file readable and is closed again before the move
    // or copy. From here on update_request is null, so a cancel no longer stops the placing.
    if (verified && QFile(part).open(QIODevice::ReadOnly)) {
        if (same_file(destination, UPDATE_FILE)) {
            // Syncing 256 MiB can take a while: done on the pool, not on the UI thread.
            const QString target = UPDATE_FILE;
            QFuture<bool> moving =
                off_thread<bool>([part, target] { return AtomicFile::replace(part, target); });
            const bool moved = co_await moving;
            if (self)
                updating = false;
            co_return moved ? QString() : RENAME_FAILED;
        }
        error = co_await place_update(destination, length);
        if (!self)
            co_return error;
    }
    // Reached after a failure, a cancel or a copy; a move has returned above.
    QFile::remove(part);
    updating = false;
    co_return error;
}

QCoro::Task<UpdateOutcome> Packages::fetch_update(UpdateSource source, qint64 length) {
    QPointer<Packages> self = this;
    QPointer<UpdateRequest> request = new UpdateRequest(this);
    update_request = request;
    if (source.mirror || net->secure(source.url)) {
        // A plain pointer will do on the worker's thread: the destructor waits for that thread to
        // end before the manager goes away.
        Packages* home = this;
        update_worker().start(source, length,
                              env_.data_path(QStringLiteral("platform-update.part")),
                              request->progress, [home, request](const UpdateOutcome& outcome) {
                                  // Runs on the worker: the answer crosses to the UI thread.
                                  QMetaObject::invokeMethod(
                                      home,
                                      [request, outcome] {
                                          if (request)
                                              request->finish(outcome);
                                      },
                                      Qt::QueuedConnection);
                              });
        if (!request->outcome)
            co_await request->wait();
    } else {
        request->finish({}); // a service URL that is not https is never fetched
    }
    if (!self || !request)
        co_return UpdateOutcome{};
    const UpdateOutcome outcome = *request->outcome;
    update_request = nullptr;
    // Not a plain delete: this code may be running inside the request's own finish(), which
    // resumed it.
    request->deleteLater();
    co_return outcome;
}

QCoro::Task<QString> Packages::place_update(QString destination, qint64 length) {
    const QString part = env_.data_path(QStringLiteral("platform-update.part"));
    // The copy empties its target first, so copying the part file onto itself would destroy it.
    if (same_file(destination, part))
        co_return COPY_FAILED;
    // Up to 256 MiB: copied on the pool, not on the UI thread.
    QFuture<bool> copying = off_thread<bool>(
        [part, destination, length] { return UpdateFiles::copy(part, destination, length); });
    const bool copied = co_await copying;
    co_return copied ? QString() : COPY_FAILED;
}

void Packages::cancel_update() {
    const QPointer<UpdateRequest> request = update_request;
    if (!request)
        return;
    // Set before finish(), because the download resumes inside that call and reads this flag to
    // decide whether to try the next source.
    update_cancelled = true;
    if (update_worker_)
        update_worker_->abort(request->progress);
    request->progress->aborted = true;
    request->finish({});
}

UpdateWorker& Packages::update_worker() {
    if (!update_worker_) {
        update_thread_ = new QThread(this);
        update_thread_->setObjectName(QStringLiteral("platform-update"));
        // Made without a parent, since Qt does not move an object that has one to another thread.
        update_worker_ = new UpdateWorker;
        update_worker_->moveToThread(update_thread_);
        // The worker is deleted as its thread ends, so nothing else may delete it.
        connect(update_thread_, &QThread::finished, update_worker_, &QObject::deleteLater);
        update_thread_->start();
    }
    return *update_worker_;
}

void Packages::stop_update_worker() {
    // A waiting download resumes inside this call, while the manager's members still exist, and
    // answers CANCELLED.
    cancel_update();
    if (!update_thread_)
        return;
    update_thread_->quit();
    // Blocks until the thread has ended; destroying a QThread that still runs would abort the app.
    update_thread_->wait();
    update_worker_ = nullptr;
}
