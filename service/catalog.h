#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class Database;
struct ServiceConfig;

// The signed catalog the app downloads from /api/catalog: an envelope whose
// `payload` is Base64 of the catalog's UTF-8 JSON and whose `signature` is
// Base64 of the ECDSA (SHA-256, DER) signature over exactly those bytes.
namespace Catalog {

// The catalog as it stands in the database: every published game and the
// newest installer.
QJsonObject current(Database& db);
QByteArray envelope(const QJsonObject& catalog, const QByteArray& key_pem);
// Signs the current catalog and puts it in place of catalog.json. Empty on success.
QString write(const ServiceConfig& config, Database& db);

} // namespace Catalog
