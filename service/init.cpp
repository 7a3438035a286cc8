/*
 * Builds a service folder step by step: settle the configuration, make the folders, generate keys
 * and certificates in memory, write them out, then open the database and write the catalog. The
 * first step that fails ends the run with its error text, and an empty string means success. One
 * ServiceConfig supplies the paths throughout, so its dir is set before a path is asked of it.
 */
#include "init.h"

#include "catalog.h"
#include "database.h"
#include "dev_certificates.h"
#include "service_config.h"

#include <QDir>
#include <QFile>

namespace {

constexpr QFileDevice::Permissions OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions READABLE =
    OWNER_ONLY | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Refuses a path that already exists, so a key in use is not replaced. A short write counts as
// failure, and so does a failed flush, since bytes still in QFile's buffer have not reached the
// file.
bool write_new(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    QFile file(path);
    // Created with its final permissions, so a key is never readable by others, not even briefly.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions))
        return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

namespace Init {

QString run(const QString& dir, int port, const QString& postgres) {
    ServiceConfig config;
    config.dir = QDir(dir).absolutePath();
    config.port = port;
    // A rejected connection ends the run before a folder is made.
    if (!postgres.isEmpty())
        if (QString error = config.set_postgres(postgres); !error.isEmpty())
            return error;
    if (QFile::exists(config.path(QString::fromLatin1(ServiceConfig::FILE_NAME))))
        return QStringLiteral("%1 is already set up (service.cfg exists)").arg(config.dir);

    const QString tls = config.path(QStringLiteral("tls"));
    const QString trust = config.deployment_dir() + QStringLiteral("/platform/trust");
    if (!QDir().mkpath(tls) || !QDir().mkpath(trust) || !QDir().mkpath(config.packages_dir()) ||
        !QDir().mkpath(config.downloads_dir()))
        return QStringLiteral("cannot create the folders in %1").arg(config.dir);
    // Set before the first private key goes in. The execute bit is what lets the owner enter the
    // folder.
    QFile::setPermissions(tls,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const auto ca = DevCertificates::make_ca(QStringLiteral("Zorvik development CA"));
    const auto server = DevCertificates::make_server(ca, {QStringLiteral("localhost")},
                                                     {QStringLiteral("127.0.0.1")});
    const QByteArray catalog_key = DevCertificates::make_key();
    const QByteArray catalog_public = DevCertificates::public_key_pem(catalog_key);
    // The catalog key is checked through the public half derived from it. No key file exists yet
    // at this point.
    if (ca.certificate_pem.isEmpty() || server.certificate_pem.isEmpty() ||
        catalog_public.isEmpty())
        return QStringLiteral("cannot make the keys and certificates");

    // The chain stops at the first failure, so later files are not tried. The CA certificate is
    // written twice, beside the keys and into the trust folder, which gets no private key.
    const bool written =
        write_new(config.path(QStringLiteral("tls/ca.key")), ca.key_pem, OWNER_ONLY) &&
        write_new(config.path(config.ca_certificate), ca.certificate_pem, READABLE) &&
        write_new(config.path(config.key), server.key_pem, OWNER_ONLY) &&
        write_new(config.path(config.certificate), server.certificate_pem, READABLE) &&
        write_new(config.path(config.catalog_key), catalog_key, OWNER_ONLY) &&
        write_new(trust + QStringLiteral("/endpoint.txt"), config.endpoint().toUtf8() + '\n',
                  READABLE) &&
        write_new(trust + QStringLiteral("/ca.txt"), ca.certificate_pem, READABLE) &&
        write_new(trust + QStringLiteral("/catalog_public.txt"), catalog_public, READABLE);
    if (!written)
        return QStringLiteral("cannot write the keys and certificates in %1").arg(tls);

    // Follows the key files because Catalog::write is handed the config, which holds the paths of
    // the keys and not the keys themselves.
    Database db;
    if (QString error = db.open(config.database_location()); !error.isEmpty())
        return error;
    if (QString error = Catalog::write(config, db); !error.isEmpty())
        return error;
    // Last: a folder without service.cfg is one that init may be run on again.
    if (!config.save())
        return QStringLiteral("cannot write %1/service.cfg").arg(config.dir);
    return {};
}

} // namespace Init
