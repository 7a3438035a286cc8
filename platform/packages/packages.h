#pragma once

#include "catalog_verifier.h"
#include "core/config_store.h"
#include "core/environment.h"
#include "network/picture_share.h"
#include "network/transfer.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

class Network;
class PackMount;
class QQmlEngine;
class QThread;
class QTimer;
class UpdateRequest;
class UpdateWorker;
struct UpdateOutcome;
struct UpdateSource;

// The one manager of game packages: the signed catalog, the store of
// downloaded packages and its registry, activation with its recovery after a
// failed or interrupted start, and the cover images of the catalog.
class Packages : public QObject {
    Q_OBJECT
public:
    explicit Packages(const Environment& env, QObject* parent = nullptr);
    ~Packages() override;

    void attach(QObject* parent) { setParent(parent); }
    // Key, games folder, registry, cached catalog, then the start-up pass.
    void setup(Network* network);

    // Catalog.
    QJsonObject verify(const QString& raw) const { return verifier_.verify(raw); }
    static bool valid_game(const QJsonObject& game) { return CatalogVerifier::valid_game(game); }
    static bool compatible(const QJsonObject& game);
    bool accept(const QString& raw);
    QCoro::Task<QString> refresh();
    static QJsonObject entry(const QString& id, const QJsonObject& doc);

    // Store.
    bool save();
    QJsonObject installed(const QString& id, const QString& slot = QStringLiteral("active")) const;
    QString path_for(const QJsonObject& game) const;
    QString status(const QString& id) const;
    QCoro::Task<QString> install(QString id);
    void cancel(const QString& id);
    void clean_files(const QString& id);
    void clear_game(const QString& id);

    // Activation.
    QString activate(const QString& id);
    void rollback(const QString& id);
    // The engine in which games run; entry scenes are proven loadable in it.
    // Made when first asked for, so a start that shows no game makes none.
    QQmlEngine& engine();
    // Runs once with the engine when it has just been made (the controller
    // exposes the platform bridge to it).
    std::function<void(QQmlEngine&)> engine_made;

    // Covers: hands the checked cover of `game` to `show` while `target` exists.
    void show_cover(QObject* target, QJsonObject game, PictureShare::Show show);

    // Platform update: the installer of `release` (a copy of the catalog)
    // from the mirror or the service, checked, then moved to UPDATE_FILE or
    // copied to `destination`.
    QCoro::Task<QString> download_update(QJsonObject release, QString destination);
    void cancel_update();
    // The mirror URL the release must name for the mirror to be tried; empty when none.
    QString expected_mirror_url(const QJsonObject& release) const;

    static constexpr int PLATFORM = 14;
    static constexpr qint64 PACKAGE_TIMEOUT_MS = 90'000;
    static constexpr qint64 MAX_INSTALLER = 268'435'456;

    Network* net = nullptr;
    QJsonObject catalog;
    QString envelope;
    // Each game's record holds whole catalog envelopes (up to 2 MiB each, twice),
    // so the registry may grow far beyond the other stores.
    static constexpr qint64 REGISTRY_MAX_BYTES = 256 * 1024 * 1024;
    ConfigStore registry{REGISTRY_MAX_BYTES};
    QHash<QString, std::shared_ptr<TransferControl>> transfers;
    QHash<QString, QString> mounted;
    QHash<QString, QJsonValue> active_rules;
    QSet<QString> blocked;
    // Covers decoded in this run, and the pictures waiting for each load in flight.
    PictureShare cover_share;
    QList<std::pair<QString, QPixmap>>& covers = cover_share.cache;
    QHash<QString, QList<PictureShare::Waiter>>& cover_waiters = cover_share.waiters;

    const QString FILE;
    const QString ROOT;

    bool updating = false;
    // The installer transfer running now; none between transfers. Its
    // received() may be read at any time.
    UpdateRequest* update_request = nullptr;
    bool update_cancelled = false;
    const QString UPDATE_FILE;
    // Each source's time for the whole transfer.
    qint64 update_timeout_ms = 300'000;

    // Called with a name after each step that changes a file, so that a
    // crash test can stop the app at exactly that point.
    std::function<void(const char* point)> write_point;

signals:
    void progress(const QString& game, int percent);

private:
    void startup_pass();
    // A registry that does not load is moved aside, never written over: its
    // records stay on disk, and this run starts without them.
    void set_aside_registry();
    void reached(const char* point) const;
    void write_catalog_file();
    bool keeps_file(const QString& id, const QString& name, const QStringList& kept) const;
    void report_progress();
    QCoro::Task<QString> download(QString id, QJsonObject game, QString proof);
    // GET of a service URL with the service's TLS settings and no token.
    QCoro::Task<TransferResult> fetch(QString url, TransferLimits limits, Transfer::Sink sink = {},
                                      std::shared_ptr<TransferControl> control = {});
    QString mount_failure(const QString& id, const QJsonObject& game);
    // The verified cover: its disk copy when intact, otherwise a download,
    // which is then kept on disk.
    QCoro::Task<QImage> load_cover(QString sha, QString url, QString path);

    QCoro::Task<QString> download_and_place_update(QJsonObject release, QString destination);
    QCoro::Task<UpdateOutcome> fetch_update(UpdateSource source, qint64 length);
    QCoro::Task<QString> place_update(QString destination, qint64 length);
    UpdateWorker& update_worker();
    void stop_update_worker();

    Environment env_;
    CatalogVerifier verifier_;
    // The installer already at UPDATE_FILE is being checked.
    bool checking_update_ = false;
    QThread* update_thread_ = nullptr;
    UpdateWorker* update_worker_ = nullptr;
    QSet<QString> checking_;
    // False when an unreadable registry could not be moved aside.
    bool registry_writable_ = true;
    // Every fetch in flight, so that none outlives the manager.
    QList<std::shared_ptr<TransferControl>> fetching_;
    QTimer* frame_ = nullptr;
    QQmlEngine* engine_ = nullptr;
    std::vector<std::unique_ptr<PackMount>> mounts_;
};
