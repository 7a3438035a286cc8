/*
 * Turns a game's catalog entry into usable room settings: the stored JSON is loaded by id, its
 * option records are filtered into a clean list, and defaults and host choices are both worked out
 * from that list. Malformed catalog data is skipped or replaced by a fallback, while a bad choice
 * from a host is answered with an error text.
 */
#include "room_rules.h"

#include "database.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace RoomRules {

namespace {

// Choices become texts because hosts' values are compared as texts. A whole number loses its
// fraction, so 30.0 gives "30" while 1.5 stays "1.5"; null, arrays and objects give nothing and
// are dropped by the caller.
std::optional<QString> choice_text(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number == double(qint64(number)) ? QString::number(qint64(number))
                                                : QString::number(number);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

// A missing, non-integer or below-one count falls back to 2, so 0 gives 2 but 1 stays 1.
qint64 positive(const QJsonObject& game, const QString& key) {
    const qint64 value = game.value(key).toInteger(2);
    return value >= 1 ? value : 2;
}

} // namespace

// Nothing means no such row. An entry that does not parse still comes back, as an empty object
// with no options.
std::optional<QJsonObject> game(Database& db, const QString& id) {
    const QVariant entry = db.scalar(QStringLiteral("SELECT entry FROM games WHERE id = ?"), {id});
    if (!entry.isValid())
        return std::nullopt;
    return QJsonDocument::fromJson(entry.toString().toUtf8()).object();
}

QList<Option> options(const QJsonObject& game) {
    QList<Option> list;
    for (const QJsonValue& item : game.value(QStringLiteral("room_options")).toArray()) {
        const QJsonObject record = item.toObject();
        const QJsonArray choices = record.value(QStringLiteral("choices")).toArray();
        const QString key = record.value(QStringLiteral("key")).toString();
        if (!item.isObject() || choices.isEmpty() || key.isEmpty())
            continue;
        Option option{key, record.value(QStringLiteral("label")).toString(key), {}};
        for (const QJsonValue& choice : choices)
            if (const auto text = choice_text(choice))
                option.choices << *text;
        // The first usable record of a key wins. One whose choices were all dropped never entered
        // the list, so it does not block a later record.
        bool seen = false;
        for (const Option& earlier : std::as_const(list))
            seen = seen || earlier.key == key;
        if (!option.choices.isEmpty() && !seen)
            list << option;
    }
    return list;
}

qint64 max_players(const QJsonObject& game) {
    return positive(game, QStringLiteral("max_players"));
}

qint64 min_players(const QJsonObject& game) {
    // Capped so that a room can always reach its minimum: min 4 with max 3 gives 3.
    return qMin(positive(game, QStringLiteral("min_players")), max_players(game));
}

QJsonObject defaults(const QJsonObject& game) {
    QJsonObject values;
    for (const Option& option : options(game)) {
        const bool no_limit = option.key.endsWith(QStringLiteral("_time_sec")) &&
                              option.choices.contains(QStringLiteral("0"));
        // first() needs a non-empty list, which options() guarantees.
        values[option.key] = no_limit ? QStringLiteral("0") : option.choices.first();
    }
    return values;
}

QString apply(const QJsonObject& game, const QJsonObject& current, const QJsonValue& payload,
              QJsonObject& result) {
    // A missing payload counts as no changes, but an explicit null is refused.
    if (!payload.isUndefined() && !payload.isObject())
        return QStringLiteral("房间规则格式无效");
    const QJsonObject chosen = payload.toObject();
    result = defaults(game);
    for (const Option& option : options(game)) {
        // A stored value the catalog no longer offers falls back to the default already in
        // `result`.
        if (current.value(option.key).isString() &&
            option.choices.contains(current.value(option.key).toString()))
            result[option.key] = current.value(option.key);
        if (!chosen.contains(option.key))
            continue;
        const QJsonValue value = chosen.value(option.key);
        // Only strings pass: the number 30 is refused even where "30" is a choice. `result` is
        // then partly filled, so callers must check the error first.
        if (!value.isString() || !option.choices.contains(value.toString()))
            return QStringLiteral("规则「%1」没有这个选项").arg(option.label);
        result[option.key] = value;
    }
    return {};
}

} // namespace RoomRules
