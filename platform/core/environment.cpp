/*
 * Joins a name to data_dir; an absolute name comes back unchanged.
 */
#include "environment.h"

#include <QDir>

QString Environment::data_path(const QString& name) const {
    return QDir(data_dir).filePath(name);
}
