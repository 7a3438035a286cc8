/*
 * Installs, reports and removes game packages, keeping the files under ROOT in step with the
 * registry. install() refuses a busy or blocked game, accepts a recorded file that still matches,
 * and otherwise leaves the work to download(). That writes a part file, checks it, renames it, and
 * only then records the catalog envelope as ACTIVE. installed() verifies the recorded envelope on
 * each read, so status() and clean_files() rely on what it still proves.
 */
#include "packages.h"

#include "core/atomic_file.h"
#include "network/network.h"
#include "core/off_thread.h"
#include "part_file.h"
#include "record_keys.h"
#include "core/sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace RecordKeys;

namespace {

// Also returned when the transfer fails or Packages is destroyed during the wait; an empty string
// means success.
const QString CANCELLED = QStringLiteral("下载已取消或游戏包校验失败");

QString sha_of(const QJsonObject& game) {
    return game.value(SHA256).toString();
}

} // namespace

QJsonObject Packages::installed(const QString& id, const QString& slot) const {
    const QString text = registry.get_string(id, slot);
    if (text.isEmpty())
        return {};
    return entry(id, verify(text));
}

QString Packages::path_for(const QJsonObject& game) const {
    // The digest is part of the name, so two versions of one game can lie side by side.
    return QDir(ROOT).filePath(game.value(QStringLiteral("id")).toString() + u'-' + sha_of(game) +
                               QStringLiteral(".pck"));
}

QString Packages::status(const QString& id) const {
    if (transfers.contains(id))
        return QStringLiteral("下载中");
    if (blocked.contains(id))
        return QStringLiteral("需重启");
    if (registry.get_bool(id, PURGE))
        return QStringLiteral("待清理");
    const QJsonObject game = installed(id);
    // Tested before the empty record: a mounted game whose record is gone has a digest unlike the
    // empty one, and so needs a restart as well.
    if (mounted.contains(id) && mounted.value(id) != sha_of(game))
        return QStringLiteral("重启生效");
    if (game.isEmpty())
        return QStringLiteral("下载");
    if (sha_of(game) != sha_of(entry(id, catalog)))
        return QStringLiteral("更新");
    return QStringLiteral("进入");
}

QCoro::Task<QString> Packages::install(QString id) {
    const QJsonObject game = entry(id, catalog);
    if (game.isEmpty() || !compatible(game))
        co_return QStringLiteral("游戏与平台版本不兼容");
    if (transfers.contains(id) || checking_.contains(id))
        co_return QStringLiteral("正在下载");
    if (blocked.contains(id) || registry.get_bool(id, PURGE))
        co_return QStringLiteral("请先重启Zorvik");
    // Copied before any co_await, so that the recorded envelope is the one this game entry was
    // read with, even if the catalog changes meanwhile.
    const QString proof = envelope;
    const QString target = path_for(game);

    // A matching record does not prove the file, so the file is hashed too; if it is missing or
    // damaged, it is downloaded again.
    if (sha_of(installed(id)) == sha_of(game)) {
        QPointer<Packages> self = this;
        checking_.insert(id);
        // Kept out of the co_await expression: g++ 12 destroys a lambda temporary there twice.
        QFuture<QString> hashing =
            off_thread<QString>([target] { return Sha256::of_file(target); });
        const QString on_disk = co_await hashing;
        if (!self)
            co_return CANCELLED;
        checking_.remove(id);
        if (on_disk == sha_of(game))
            co_return QString();
    }
    co_return co_await download(id, game, proof);
}

QCoro::Task<QString> Packages::download(QString id, QJsonObject game, QString proof) {
    QPointer<Packages> self = this;
    const QString target = path_for(game);
    const qint64 size = CatalogVerifier::integer_of(game.value(QStringLiteral("size")));
    auto part = std::make_shared<PartFile>(target + QStringLiteral(".part"));
    auto transfer = std::make_shared<TransferControl>();
    // Entered before the first co_await, so a second install() of this id is turned away.
    transfers.insert(id, transfer);
    if (!frame_->isActive())
        frame_->start();
    const QString url =
        net->endpoint + QStringLiteral("/packages/") + sha_of(game) + QStringLiteral(".pck");
    // Named, not temporaries of the co_await expression: g++ 12 destroys those twice.
    const Transfer::Sink sink = [part](const QByteArray& chunk) { return part->add(chunk); };
    TransferResult result;
    if (part->open())
        result = co_await fetch(url, {PACKAGE_TIMEOUT_MS, size}, sink, transfer);
    // The part file is shared with this coroutine, so it can be finished and discarded even when
    // Packages is gone.
    const bool on_disk = part->finish();
    if (!self) {
        part->discard();
        co_return CANCELLED;
    }
    transfers.remove(id);

    // Both the bytes counted and the file's real length must equal the catalog's size; the digest
    // is compared after that.
    const bool good = on_disk && result.ok && result.status == 200 && part->written() == size &&
                      QFileInfo(part->path()).size() == size;
    reached("install.downloaded");
    if (!good || part->sha256() != sha_of(game)) {
        part->discard();
        co_return CANCELLED;
    }
    // The file is in place before a record names it. Stopping in between leaves an unrecorded
    // file, not a record without its file.
    if (!AtomicFile::replace(part->path(), target))
        co_return QStringLiteral("游戏包保存失败");
    reached("install.renamed");
    // PREVIOUS is filled before ACTIVE is overwritten: with B active and A previous, installing C
    // leaves C and B, and A's file can go.
    registry.set(id, PREVIOUS, registry.get_string(id, ACTIVE));
    registry.set(id, ACTIVE, proof);
    // A failed save returns before the cleanup, so files named by the records saved earlier are
    // still there.
    if (!save())
        co_return QStringLiteral("安装记录保存失败");
    clean_files(id);
    reached("install.cleaned");
    co_return QString();
}

void Packages::cancel(const QString& id) {
    // An id without a transfer gives a null pointer and nothing happens. Otherwise download()
    // removes the entry itself once its fetch returns.
    if (const std::shared_ptr<TransferControl> transfer = transfers.value(id))
        transfer->abort();
}

bool Packages::keeps_file(const QString& id, const QString& name, const QStringList& kept) const {
    if (kept.contains(QDir(ROOT).filePath(name)))
        return true;
    // The package mounted in this run keeps its file even when neither slot names it any more.
    return mounted.contains(id) && name.contains(mounted.value(id));
}

void Packages::clean_files(const QString& id) {
    QStringList kept;
    for (const QString& slot : {ACTIVE, PREVIOUS}) {
        const QJsonObject game = installed(id, slot);
        // A slot that is empty or no longer verifies protects no file.
        if (!game.isEmpty())
            kept << path_for(game);
    }
    // Valid ids hold no hyphen, so "chess-" cannot match files of "chess_2". Leftover part files
    // share the prefix and are removed as well.
    const QString prefix = id + u'-';
    const QStringList names = QDir(ROOT).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name.startsWith(prefix) && !keeps_file(id, name, kept))
            QFile::remove(QDir(ROOT).filePath(name));
}

void Packages::clear_game(const QString& id) {
    if (!registry.has_section(id) || transfers.contains(id) || checking_.contains(id))
        return;
    // A mounted or blocked game is only marked; its record and files stay, and install() refuses
    // it while the mark is set.
    if (mounted.contains(id) || blocked.contains(id)) {
        registry.set(id, PURGE, true);
    } else {
        // Erased first, so that clean_files() finds no slot to protect and removes all files of
        // this game.
        registry.erase_section(id);
        clean_files(id);
    }
    save();
}
