#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// A game's rule options as the signed catalog lists them, and the checks of
// the values a host chooses.
namespace RoomRules {

struct Option {
    QString key;
    QString label;
    QStringList choices; // compared as texts, as the app sends them
};

// The catalog entry of a published game.
std::optional<QJsonObject> game(Database& db, const QString& id);
// The entry's valid options: records with a non-empty array of choices.
QList<Option> options(const QJsonObject& game);
qint64 max_players(const QJsonObject& game);
qint64 min_players(const QJsonObject& game);

// Every option of the game at its default: "0" (no limit) for a time limit
// that offers it, else the first choice.
QJsonObject defaults(const QJsonObject& game);
// `current` with the values of `payload` put in; keys the game does not list
// are dropped. An error text (empty on success) names the option whose value
// is not one of its choices.
QString apply(const QJsonObject& game, const QJsonObject& current, const QJsonValue& payload,
              QJsonObject& result);

} // namespace RoomRules
