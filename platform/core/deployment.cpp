/*
 * Looks a deployment file up by its plain name, first in the overlay folder when one is set, then
 * among the compiled-in Qt resources.
 */
#include "deployment.h"

#include <QDir>
#include <QFile>

Deployment::Deployment(QString overlay_dir) : overlay_dir_(std::move(overlay_dir)) {}

QByteArray Deployment::read(const QString& name) const {
    // Only plain file names: the overlay must not reach outside its trust folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
        return {};
    QStringList candidates;
    if (!overlay_dir_.isEmpty())
        candidates << QDir(overlay_dir_).filePath(QStringLiteral("platform/trust/") + name);
    candidates << QStringLiteral(":/platform/trust/") + name;
    for (const QString& path : candidates) {
        QFile file(path);
        // The first candidate that opens wins, even an empty one; at most 1048576 bytes are
        // returned.
        if (file.open(QIODevice::ReadOnly))
            return file.read(1024 * 1024);
    }
    return {};
}
