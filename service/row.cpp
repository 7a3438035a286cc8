#include "row.h"

#include <QJsonDocument>

QVariant Row::value(const char* column) const {
    const int index = columns_.indexOf(QString::fromLatin1(column));
    if (index < 0) {
        // A statement and its reader that disagree are a fault of this code.
        qCritical("database: the result has no column %s", column);
        return {};
    }
    return query_.value(index);
}

QJsonObject Row::object(const char* column) const {
    return QJsonDocument::fromJson(text(column).toUtf8()).object();
}

QJsonArray Row::array(const char* column) const {
    return QJsonDocument::fromJson(text(column).toUtf8()).array();
}
