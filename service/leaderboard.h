#pragma once

#include "action.h"

class Database;

// The server-wide ranking: players with at least one finished match, most
// wins first, then the higher win rate.
class Leaderboard {
public:
    explicit Leaderboard(Database& db);

    ActionResult page(const Caller& caller, const QJsonObject& body);

    static constexpr int PAGE_SIZE = 30;

private:
    Database& db_;
};
