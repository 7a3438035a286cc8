#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Typed reads of a request body. A field of the wrong type reads as missing,
// so the action answers a clear error instead of acting on a guess.
namespace Fields {

// A JSON number without a fraction, within the 53-bit range JSON keeps exact.
std::optional<qint64> integer(const QJsonObject& body, const QString& key);
std::optional<QString> text(const QJsonObject& body, const QString& key);
// "" for an absent key, nothing for a present key that is not a text.
std::optional<QString> optional_text(const QJsonObject& body, const QString& key);
// True when the text holds a control character (line breaks included).
bool has_control(const QString& text);
QString field_error(const QString& key);

} // namespace Fields
