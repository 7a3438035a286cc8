#include "service_config.h"

#include "core/config_store.h"

#include <QDir>
#include <QFile>

namespace {

const QString SECTION = QStringLiteral("service");

} // namespace

QString ServiceConfig::load(const QString& folder) {
    dir = QDir(folder).absolutePath();
    const QString file = path(QString::fromLatin1(FILE_NAME));
    if (!QFile::exists(file))
        return QStringLiteral("%1 is missing; run `zorvik-service init %2` first")
            .arg(file, folder);
    ConfigStore store;
    if (!store.load(file))
        return QStringLiteral("%1 cannot be read").arg(file);
    host = store.get_string(SECTION, QStringLiteral("host"), host);
    port = int(store.get_int(SECTION, QStringLiteral("port"), port));
    database = store.get_string(SECTION, QStringLiteral("database"), database);
    certificate = store.get_string(SECTION, QStringLiteral("certificate"), certificate);
    key = store.get_string(SECTION, QStringLiteral("key"), key);
    ca_certificate = store.get_string(SECTION, QStringLiteral("ca_certificate"), ca_certificate);
    catalog_key = store.get_string(SECTION, QStringLiteral("catalog_key"), catalog_key);
    session_hours = store.get_int(SECTION, QStringLiteral("session_hours"), session_hours);
    max_connections = store.get_int(SECTION, QStringLiteral("max_connections"), max_connections);
    request_seconds = store.get_int(SECTION, QStringLiteral("request_seconds"), request_seconds);
    mirror_base = store.get_string(SECTION, QStringLiteral("mirror_base"), mirror_base).trimmed();
    if (port < 1 || port > 65535)
        return QStringLiteral("port %1 in %2 is not a TCP port").arg(port).arg(file);
    if (session_hours < 1)
        return QStringLiteral("session_hours in %1 must be at least 1").arg(file);
    if (max_connections < 1 || max_connections > 65536 || request_seconds < 1 ||
        request_seconds > 3600)
        return QStringLiteral("max_connections in %1 must be 1 to 65536, request_seconds 1 to 3600")
            .arg(file);
    if (!mirror_base.isEmpty() && !mirror_base.startsWith(u"https://"))
        return QStringLiteral("mirror_base in %1 must be an https:// address").arg(file);
    if (!mirror_base.isEmpty() && !mirror_base.endsWith(u'/'))
        mirror_base += u'/';
    return {};
}

bool ServiceConfig::save() const {
    ConfigStore store;
    store.set(SECTION, QStringLiteral("host"), host);
    store.set(SECTION, QStringLiteral("port"), qint64(port));
    store.set(SECTION, QStringLiteral("database"), database);
    store.set(SECTION, QStringLiteral("certificate"), certificate);
    store.set(SECTION, QStringLiteral("key"), key);
    store.set(SECTION, QStringLiteral("ca_certificate"), ca_certificate);
    store.set(SECTION, QStringLiteral("catalog_key"), catalog_key);
    store.set(SECTION, QStringLiteral("session_hours"), session_hours);
    store.set(SECTION, QStringLiteral("max_connections"), max_connections);
    store.set(SECTION, QStringLiteral("request_seconds"), request_seconds);
    store.set(SECTION, QStringLiteral("mirror_base"), mirror_base);
    return store.save_atomic(path(QString::fromLatin1(FILE_NAME)));
}

QString ServiceConfig::path(const QString& relative) const {
    return QDir(dir).absoluteFilePath(relative);
}

QString ServiceConfig::endpoint() const {
    return QStringLiteral("https://%1:%2").arg(host).arg(port);
}
