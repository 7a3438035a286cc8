/*
 * Downloads the game catalog, verifies it and puts it to use, then stores it on disk. refresh()
 * runs these steps in order, and a failure before accept() succeeds leaves the current catalog in
 * place. entry() and compatible() answer questions about single game records.
 */
#include "packages.h"

#include "core/atomic_file.h"
#include "network/network.h"

#include <QFile>
#include <QJsonArray>
#include <QPointer>

namespace {

// Ten seconds for the whole transfer and at most 2 MiB of body.
constexpr TransferLimits CATALOG_LIMITS{10'000, 2'097'152};

} // namespace

bool Packages::compatible(const QJsonObject& game) {
    return CatalogVerifier::integer_of(game.value(QStringLiteral("min_platform"))) <= PLATFORM &&
           CatalogVerifier::integer_of(game.value(QStringLiteral("bridge_api_version"))) == 1 &&
           game.value(QStringLiteral("engine_version")) == QJsonValue(QStringLiteral("4.7.2"));
}

bool Packages::accept(const QString& raw) {
    // Verified into a local first, so a rejected text changes neither `catalog` nor `envelope`,
    // and the two always change together here.
    QJsonObject verified = verify(raw);
    if (verified.isEmpty())
        return false;
    catalog = std::move(verified);
    envelope = raw;
    return true;
}

QJsonObject Packages::entry(const QString& id, const QJsonObject& doc) {
    // The first record with the id wins; an unknown id gives an empty object.
    for (const QJsonValue& game : doc.value(QStringLiteral("games")).toArray()) {
        const QJsonObject record = game.toObject();
        if (record.value(QStringLiteral("id")).toString() == id)
            return record;
    }
    return {};
}

QCoro::Task<QString> Packages::refresh() {
    QPointer<Packages> self = this;
    const QString url = net->endpoint + QStringLiteral("/api/catalog");
    const TransferResult result = co_await fetch(url, CATALOG_LIMITS);
    if (!result.started)
        co_return QStringLiteral("目录连接失败");
    // `self` is tested before any member is used, since the object may be gone after the wait. The
    // status counts as well, because a complete 404 answer is also `ok`.
    if (!self || !result.ok || result.status != 200)
        co_return QStringLiteral("目录暂时无法更新");
    if (!accept(QString::fromUtf8(result.body)))
        co_return QStringLiteral("目录签名校验失败");
    write_catalog_file();
    co_return QString();
}

void Packages::write_catalog_file() {
    // A failed write keeps the old file; the new catalog is in use all the same.
    if (AtomicFile::write(env_.data_path(QStringLiteral("catalog.json")), envelope.toUtf8(),
                          env_.data_path(QStringLiteral("catalog.tmp"))))
        reached("refresh.renamed");
}
