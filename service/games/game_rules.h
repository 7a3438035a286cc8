#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// What a game's rules give the match engine. A match state is a JSON object
// in the rules' own form; the engine stores it, hands it back with each
// command and never looks inside. Every call is pure: same inputs, same answer.
class GameRules {
public:
    struct Change {
        QString error; // empty: `state` is the new state
        QJsonObject state;
        // The command as the rules read it, without whatever else the payload
        // carried: what the match log keeps.
        QJsonObject accepted;
    };

    virtual ~GameRules() = default;

    virtual QString game_id() const = 0;
    virtual int rules_version() const = 0;

    // `players` are the room's members, host first; `seed` decides what the
    // rules leave to chance.
    virtual QJsonObject start(const QList<qint64>& players, const QJsonObject& game_config,
                              qint64 now_ms, quint32 seed) const = 0;
    // A player's command; the state has already been advanced to `now_ms`.
    virtual Change apply(const QJsonObject& state, qint64 player, const QJsonObject& payload,
                         qint64 now_ms) const = 0;
    // Ends what ran out of time by `now_ms`; the same state when nothing did.
    virtual QJsonObject advance(const QJsonObject& state, qint64 now_ms) const = 0;
    // What `player` may see; never another player's hidden information.
    virtual QJsonObject view(const QJsonObject& state, qint64 player, qint64 now_ms) const = 0;
    // Unix milliseconds of the next moment `advance` changes something; 0 = none.
    virtual qint64 deadline_ms(const QJsonObject& state) const = 0;
    virtual bool finished(const QJsonObject& state) const = 0;
    // For a finished match, each player's "win", "loss" or "draw".
    virtual QHash<qint64, QString> outcome(const QJsonObject& state) const = 0;
    // For a finished match, a short word for how it ended (e.g. "timeout").
    virtual QString reason(const QJsonObject& state) const = 0;
};

// The rule sets this service can judge, by game and rules version.
const GameRules* find_rules(const QString& game_id, int rules_version);
