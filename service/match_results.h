#pragma once

#include "action.h"

#include <QHash>
#include <QString>

class Database;
struct MatchRecord;

// What finished matches leave behind: each player's wins, losses, draws and
// streaks (the snapshot's `online_summary` and the leaderboard read them) and
// each player's own list of recent matches.
class MatchResults {
public:
    explicit MatchResults(Database& db);

    // Adds the match's `outcome` ("win", "loss" or "draw" by player) to the
    // players' records; inside the caller's transaction.
    bool count(const MatchRecord& match, const QHash<qint64, QString>& outcome,
               const QString& reason);

    // "matches": the caller's most recent finished matches, newest first.
    ActionResult recent(const Caller& caller, const QJsonObject& body);

    static constexpr qint64 MAX_LIMIT = 50;

private:
    Database& db_;
};
