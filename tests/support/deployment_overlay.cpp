/*
 * Writes the trust files of a deployment folder, so that an app under test finds its server's
 * address and certificates there.
 */
#include "support/test_server.h"

#include <QDir>
#include <QFile>

namespace {

bool write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

} // namespace

// Returns `dir`, or an empty string if a step fails; files already written then stay. Without a
// catalog key its file is neither written nor removed.
QString write_deployment(const QString& dir, const QString& endpoint, const QByteArray& ca_pem,
                         const QByteArray& catalog_public_pem) {
    const QString trust = dir + QStringLiteral("/platform/trust");
    if (!QDir().mkpath(trust))
        return {};
    bool ok = write_file(trust + QStringLiteral("/endpoint.txt"), endpoint.toUtf8()) &&
              write_file(trust + QStringLiteral("/ca.txt"), ca_pem);
    if (!catalog_public_pem.isEmpty())
        ok = ok && write_file(trust + QStringLiteral("/catalog_public.txt"), catalog_public_pem);
    return ok ? dir : QString();
}
