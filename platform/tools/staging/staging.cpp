/*
 * Waits by running a local event loop, and writes an endpoint file for a local port that has just
 * been released.
 */
#include "staging.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

namespace Staging {

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool write_closed_endpoint(const QString& folder) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return false;
    // Port 0 let the system choose a free port; the number must be read before close() resets it.
    const quint16 port = probe.serverPort();
    probe.close();
    const QString trust = QDir(folder).filePath(QStringLiteral("platform/trust"));
    QFile endpoint(QDir(trust).filePath(QStringLiteral("endpoint.txt")));
    return QDir().mkpath(trust) && endpoint.open(QIODevice::WriteOnly) &&
           endpoint.write(QStringLiteral("https://127.0.0.1:%1\n").arg(port).toUtf8()) > 0;
}

} // namespace Staging
