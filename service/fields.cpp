/*
 * Reads single fields out of a JSON request body, giving nothing when the value has another type,
 * and words the error for a bad field.
 */
#include "fields.h"

#include <QJsonValue>

#include <cmath>

namespace Fields {

std::optional<qint64> integer(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double LIMIT = 9007199254740991.0;
    // 3.0 gives 3, while 1.5 and 1e300 give nothing. The range must be tested before the cast,
    // because converting a double that does not fit into qint64 is undefined.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > LIMIT)
        return std::nullopt;
    return qint64(number);
}

std::optional<QString> text(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> optional_text(const QJsonObject& body, const QString& key) {
    if (!body.contains(key))
        return QString();
    return text(body, key);
}

bool has_control(const QString& text) {
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

QString field_error(const QString& key) {
    return QStringLiteral("请求参数 %1 无效").arg(key);
}

} // namespace Fields
