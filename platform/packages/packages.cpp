#include "packages.h"

#include "network/network.h"
#include "pack_mount.h"

#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// 0 until the answer announces its length.
int percent_of(const TransferControl& transfer) {
    if (transfer.announced() <= 0)
        return 0;
    return int(std::clamp<qint64>(transfer.received() * 100 / transfer.announced(), 0, 100));
}

} // namespace

Packages::Packages(const Environment& env, QObject* parent)
    : QObject(parent), FILE(env.data_path(QStringLiteral("packages.cfg"))),
      ROOT(env.data_path(QStringLiteral("games"))),
      UPDATE_FILE(env.data_path(QStringLiteral("platform-update.apk"))), env_(env) {
    frame_ = new QTimer(this);
    frame_->setInterval(16);
    connect(frame_, &QTimer::timeout, this, &Packages::report_progress);
}

Packages::~Packages() {
    // A running installer download answers "cancelled" and the worker stops.
    stop_update_worker();
    // Each fetch completes now as failed, while the manager is still whole,
    // so that an install in flight removes its .part file and answers.
    const QList<std::shared_ptr<TransferControl>> running = fetching_;
    for (const std::shared_ptr<TransferControl>& transfer : running)
        transfer->abort();
}

QCoro::Task<TransferResult> Packages::fetch(QString url, TransferLimits limits, Transfer::Sink sink,
                                            std::shared_ptr<TransferControl> control) {
    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    if (!net->secure(request.url())) {
        // As for the service's actions: a valid address that is not https fails unsent.
        TransferResult refused;
        refused.started = request.url().isValid() && !request.url().host().isEmpty();
        co_return refused;
    }
    if (!control)
        control = std::make_shared<TransferControl>();
    QPointer<Packages> self = this;
    fetching_.append(control);
    request.setSslConfiguration(net->tls());
    const QByteArray verb = "GET";
    const QByteArray no_body;
    TransferResult result = co_await net->run(request, verb, no_body, limits, sink, control);
    if (self)
        fetching_.removeOne(control);
    co_return result;
}

void Packages::setup(Network* network) {
    net = network;
    verifier_.load_key(env_.deployment.read(QStringLiteral("catalog_public.txt")));
    QDir().mkpath(ROOT);
    if (!registry.load(FILE))
        set_aside_registry();
    QFile cached(env_.data_path(QStringLiteral("catalog.json")));
    if (cached.open(QIODevice::ReadOnly))
        accept(QString::fromUtf8(cached.readAll()));
    startup_pass();
}

void Packages::reached(const char* point) const {
    if (write_point)
        write_point(point);
}

bool Packages::save() {
    if (!registry_writable_ || !registry.save(FILE))
        return false;
    reached("save.renamed");
    return true;
}

void Packages::set_aside_registry() {
    QString aside = FILE + QStringLiteral(".unreadable");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = FILE + QStringLiteral(".unreadable.%1").arg(n);
    registry_writable_ = QFile::rename(FILE, aside);
}

QQmlEngine& Packages::engine() {
    if (!engine_) {
        // A compiled cache could run an earlier package's code for the same path.
        qputenv("QML_DISABLE_DISK_CACHE", "1");
        engine_ = new QQmlEngine(this);
        // What a game keeps (the tutorial's "seen", say) belongs to this
        // user's data, not to every data folder of the same system user.
        engine_->setOfflineStoragePath(env_.data_path(QStringLiteral("game_storage")));
        if (engine_made)
            engine_made(*engine_);
    }
    return *engine_;
}

void Packages::report_progress() {
    if (transfers.isEmpty()) {
        frame_->stop();
        return;
    }
    // Keys are copied: a receiver may cancel a download.
    const QStringList ids = transfers.keys();
    for (const QString& id : ids)
        if (const std::shared_ptr<TransferControl> transfer = transfers.value(id))
            emit progress(id, percent_of(*transfer));
}
