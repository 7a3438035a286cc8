/*
 * Converts JSON values to integers, texts and flags, either forgivingly or strictly. The Reader
 * looks a field up in its body, tries the conversion its mode calls for, and hands each failure to
 * bad(), which decides whether it counts. The caller gets an empty optional in both modes, and in
 * Exact mode the Reader also keeps the key of the first failure.
 */
#include "core/protocol/reader.h"

#include <cmath>
#include <limits>

namespace Protocol {

namespace {

// 2^63: the first double beyond qint64's range.
constexpr double BEYOND = 9223372036854775808.0;

// The range is checked before the cast, because casting a double outside it is undefined. 2^63
// itself is already too large, while -2^63 fits exactly and passes.
qint64 truncated(double number) {
    const double whole = std::trunc(number);
    if (whole >= BEYOND)
        return std::numeric_limits<qint64>::max();
    if (whole < -BEYOND)
        return std::numeric_limits<qint64>::min();
    return qint64(whole);
}

std::optional<qint64> integer_of_text(const QString& text) {
    bool ok = false;
    // Tried as an integer first to keep every digit: 9007199254740993 would be rounded as a
    // double. "2.9" and "1e3" fail here and become 2 and 1000 below.
    const qint64 exact = text.trimmed().toLongLong(&ok);
    if (ok)
        return exact;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return truncated(number);
}

} // namespace

std::optional<qint64> integer(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt;
        return truncated(number);
    }
    if (value.isString())
        return integer_of_text(value.toString());
    return std::nullopt;
}

qint64 integer_or(const QJsonValue& value, qint64 fallback) {
    return integer(value).value_or(fallback);
}

std::optional<qint64> exact_integer(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double LIMIT = 9007199254740991.0;
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > LIMIT)
        return std::nullopt;
    return qint64(number);
}

Reader::Reader(QJsonObject body, Mode mode) : body_(std::move(body)), mode_(mode) {}

void Reader::bad(const QString& key, bool present, bool required) {
    // An optional field that is absent is no fault, but a null counts as present. Later faults
    // leave the first key in place.
    if (mode_ == Mode::Exact && bad_key_.isEmpty() && (present || required))
        bad_key_ = key;
}

std::optional<qint64> Reader::integer(const QString& key, bool required) {
    // A missing key gives an undefined value, which fails the conversion just as a wrong type
    // does; has() tells the two apart.
    const QJsonValue value = body_.value(key);
    const auto read = mode_ == Mode::Exact ? exact_integer(value) : Protocol::integer(value);
    if (!read)
        bad(key, has(key), required);
    return read;
}

std::optional<QString> Reader::text(const QString& key, bool required) {
    const QJsonValue value = body_.value(key);
    if (!value.isString()) {
        bad(key, has(key), required);
        return std::nullopt;
    }
    return value.toString();
}

std::optional<bool> Reader::flag(const QString& key, bool required) {
    const QJsonValue value = body_.value(key);
    if (!value.isBool()) {
        bad(key, has(key), required);
        return std::nullopt;
    }
    return value.toBool();
}

} // namespace Protocol
