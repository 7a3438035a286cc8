#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The one reading of a number that the service, the catalog or a game sends
// where an integer is meant: a number with a fraction is truncated toward
// zero, one beyond the 64-bit range stops at its end, and a text is read as
// the number it writes. Anything else (null, a flag, a record, a text that is
// no number) is no integer.
namespace Protocol {

std::optional<qint64> integer(const QJsonValue& value);
qint64 integer_or(const QJsonValue& value, qint64 fallback = 0);

// What the service accepts in a request: a JSON number without a fraction,
// within the 53-bit range that JSON keeps exact.
std::optional<qint64> exact_integer(const QJsonValue& value);

// Reads the fields of one body. The app reads answers leniently (integers as
// above, a field of the wrong type as absent); the service reads requests
// exactly, and a field that is missing where it is required or of the wrong
// type makes the body bad, naming the first such field.
class Reader {
public:
    enum class Mode { Lenient, Exact };

    explicit Reader(QJsonObject body, Mode mode = Mode::Lenient);

    bool has(const QString& key) const { return body_.contains(key); }
    std::optional<qint64> integer(const QString& key, bool required = false);
    std::optional<QString> text(const QString& key, bool required = false);
    std::optional<bool> flag(const QString& key, bool required = false);
    // Passed on as it came (rules versions, game payloads and configs).
    QJsonValue value(const QString& key) const { return body_.value(key); }
    QJsonObject object(const QString& key) const { return body_.value(key).toObject(); }
    QJsonArray array(const QString& key) const { return body_.value(key).toArray(); }
    const QJsonObject& body() const { return body_; }

    bool ok() const { return bad_key_.isEmpty(); }
    // The first field that made the body bad; empty while it is good.
    const QString& bad_key() const { return bad_key_; }

private:
    void bad(const QString& key, bool present, bool required);

    QJsonObject body_;
    Mode mode_;
    QString bad_key_;
};

} // namespace Protocol
