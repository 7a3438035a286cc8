/*
 * Builds the catalog from the database, signs it and stores the result as a file. write() drives
 * the path: current() gathers the JSON, envelope() wraps and signs it, and the finished bytes are
 * written last. Errors come back as text, and an empty string means success.
 */
#include "catalog.h"

#include "core/atomic_file.h"
#include "database.h"
#include "dev_certificates.h"
#include "row.h"
#include "service_config.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace Catalog {

QJsonObject current(Database& db) {
    QJsonArray games;
    auto rows = db.exec(QStringLiteral("SELECT entry FROM games ORDER BY position, id"));
    if (rows) {
        const Row game(*rows);
        while (rows->next())
            games.append(game.object("entry"));
    }
    QJsonObject catalog;
    // The highest version_code wins. Its entry becomes the base object of the catalog; with no
    // release, the catalog holds only the games.
    const QVariant release =
        db.scalar(QStringLiteral("SELECT entry FROM releases ORDER BY version_code DESC LIMIT 1"));
    if (release.isValid())
        catalog = QJsonDocument::fromJson(release.toString().toUtf8()).object();
    // Set after the release entry is loaded, so a `games` key inside that entry is overwritten.
    catalog[QStringLiteral("games")] = games;
    return catalog;
}

// The payload is serialised once, and those same bytes are both signed and encoded. Serialising
// again for either use could break the signature. An empty result means that signing failed.
QByteArray envelope(const QJsonObject& catalog, const QByteArray& key_pem) {
    const QByteArray payload = QJsonDocument(catalog).toJson(QJsonDocument::Compact);
    const QByteArray signature = DevCertificates::sign(key_pem, payload);
    if (signature.isEmpty())
        return {};
    return QJsonDocument(
               QJsonObject{
                   {QStringLiteral("payload"), QString::fromLatin1(payload.toBase64())},
                   {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}})
        .toJson(QJsonDocument::Compact);
}

QString write(const ServiceConfig& config, Database& db) {
    QFile key_file(config.path(config.catalog_key));
    if (!key_file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the catalog signing key %1").arg(key_file.fileName());
    const QByteArray signed_text = envelope(current(db), key_file.readAll());
    if (signed_text.isEmpty())
        return QStringLiteral("cannot sign the catalog with %1").arg(key_file.fileName());
    // The limit applies to the finished envelope. Base64 turns 3 bytes into 4, so a payload of
    // 1,572,864 bytes already fills it. Checking before the write leaves the existing file in
    // place.
    if (signed_text.size() > 2'097'152)
        return QStringLiteral("the signed catalog would exceed 2097152 bytes");
    if (!AtomicFile::write(config.catalog_path(), signed_text))
        return QStringLiteral("cannot write %1").arg(config.catalog_path());
    return {};
}

} // namespace Catalog
