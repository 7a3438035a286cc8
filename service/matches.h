#pragma once

#include "action.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class Database;
class GameRules;
struct RoomRecord;

// One match as stored.
struct MatchRecord {
    QString id;
    QString room_id;
    QString game_id;
    QJsonValue rules; // the rules version it is judged by, "" for a game without a rule set
    QList<qint64> players;
    qint64 revision = 0;
    QJsonObject state;
    qint64 deadline_ms = 0;
    bool ended = false;
};

// One entry of a match's log: a player's command or the clock running out.
struct MatchStep {
    QString kind; // "command" or "clock"
    qint64 player = 0;
    QString nonce;
    QJsonObject payload;
    qint64 at_ms = 0;
};

// The one place where a room's match begins, changes and ends. Every write
// runs inside the caller's transaction.
class Matches {
public:
    // Told of every match whose next deadline was set (0: none).
    using Armed = std::function<void(const QString& match_id, qint64 deadline_ms)>;

    explicit Matches(Database& db);

    void on_armed(Armed armed) { armed_ = std::move(armed); }
    void arm(const QString& match_id, qint64 deadline_ms) {
        if (armed_)
            armed_(match_id, deadline_ms);
    }

    // Starts a match of `room` for `players` (seat order, host first) from the
    // game's rule set and moves the room to "PLAYING" with the new `match_id`
    // and revision 0. The refusal otherwise.
    std::optional<ActionResult> begin(RoomRecord& room, const QList<qint64>& players);
    // Ends the room's running match, if any, without a result; the room waits
    // again without one.
    bool end(RoomRecord& room);

    std::optional<MatchRecord> find(const QString& id);
    // Stores `next` as the match's state at the next revision with `step` in
    // its log, and the room's `revision` with it. When the rules say the match
    // is over, the room turns "FINISHED" and the players' records count it.
    bool record(MatchRecord& match, RoomRecord& room, const QJsonObject& next,
                const MatchStep& step);
    // True when `player` already sent a command with `nonce` in this match.
    // The logged payload of the command `player` sent with `nonce`, if one applied.
    std::optional<QJsonObject> logged(const QString& match_id, qint64 player, const QString& nonce);
    // The running matches with a deadline, for the clock after a restart.
    QList<std::pair<QString, qint64>> deadlines();

    static const GameRules* rules_of(const MatchRecord& match);
    static qint64 now_ms();

private:
    bool finish(const MatchRecord& match, const GameRules& rules);
    // The state stored as `text`, parsed again only when the text changed
    // since this match was last read: most reads are views of an unchanged match.
    QJsonObject parsed(const QString& id, const QString& text);

    struct Parsed {
        QString text;
        QJsonObject state;
    };
    static constexpr qsizetype MAX_PARSED = 2048;

    Database& db_;
    Armed armed_;
    QHash<QString, Parsed> parsed_;
};
