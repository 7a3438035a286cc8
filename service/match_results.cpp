/*
 * Writes the outcome of a finished match into the players' records and reads a player's recent
 * list back. `count` adds a result row for each player with an outcome and updates that player's
 * totals in `users`; `recent` joins those rows with the match and the opponent's present profile.
 * The two share `seq`: `count` hands out the next number and `recent` sorts by it when two results
 * carry the same second.
 */
#include "match_results.h"

#include "database.h"
#include "fields.h"
#include "matches.h"
#include "records.h"

#include <QDateTime>
#include <QJsonArray>

MatchResults::MatchResults(Database& db) : db_(db) {}

// False may come after the first player's rows are written, so the caller has to roll back. The
// key (match_id, user_id) makes a second count of the same match fail.
bool MatchResults::count(const MatchRecord& match, const QHash<qint64, QString>& outcome,
                         const QString& reason) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (qint64 player : match.players) {
        const QString result = outcome.value(player);
        // A player without an outcome gets no row, and their streak stays as it was.
        if (result.isEmpty())
            continue;
        qint64 opponent = 0;
        for (qint64 other : match.players)
            if (other != player)
                opponent = other;
        // 1 or 0, so it serves both as the amount added to `wins` and as the CASE test. The UPDATE
        // reads old values throughout: with streak and best streak both 4, a win compares 4 + 1
        // with 4 and stores 5 in both.
        const int win = result == u"win";
        // `seq` keeps the order results were written in, for results of the same
        // second; a loss or a draw ends a run of wins.
        if (!db_.exec(QStringLiteral("INSERT INTO match_results(match_id, user_id, opponent, "
                                     "result, reason, ended_at, seq) VALUES(?, ?, ?, ?, ?, ?, "
                                     "(SELECT COALESCE(MAX(seq), 0) + 1 FROM match_results))"),
                      {match.id, player, opponent, result, reason, now}) ||
            !db_.exec(QStringLiteral("UPDATE users SET wins = wins + ?, losses = losses + ?, "
                                     "draws = draws + ?, streak = CASE WHEN ? = 1 THEN streak + 1 "
                                     "ELSE 0 END, best_streak = CASE WHEN ? = 1 AND streak + 1 > "
                                     "best_streak THEN streak + 1 ELSE best_streak END "
                                     "WHERE id = ?"),
                      {win, int(result == u"loss"), int(result == u"draw"), win, win, player}))
            return false;
    }
    return true;
}

ActionResult MatchResults::recent(const Caller& caller, const QJsonObject& body) {
    const QString key = Protocol::Keys::LIMIT;
    const auto asked = Fields::parse<Protocol::Matches>(body);
    const std::optional<qint64> limit = asked.ok() ? std::optional(asked->limit) : std::nullopt;
    // Out of range is refused, not clamped: 50 passes, 51 gets a 400.
    if (!limit || *limit < 1 || *limit > MAX_LIMIT)
        return ActionResult::fail(400, Fields::field_error(key));
    // An opponent whose account is gone is still named, with the defaults of a new one.
    auto rows = db_.exec(QStringLiteral("SELECT r.match_id, m.game_id, r.result, r.reason, "
                                        "r.ended_at, r.opponent AS id, "
                                        "COALESCE(u.nickname, '') AS nickname, "
                                        "COALESCE(u.avatar, 1) AS avatar, "
                                        "COALESCE(u.avatar_hash, '') AS avatar_hash "
                                        "FROM match_results r JOIN matches m ON m.id = r.match_id "
                                        "LEFT JOIN users u ON u.id = r.opponent "
                                        "WHERE r.user_id = ? ORDER BY r.ended_at DESC, "
                                        "r.seq DESC LIMIT ?"),
                         {caller.user_id, *limit});
    if (!rows)
        return ActionResult::fail(500, Errors::storage());
    QJsonArray list;
    // Built once before the loop; it reads whichever row the query stands on.
    const Row result(*rows);
    while (rows->next())
        list.append(Records::match_result_json(result));
    return ActionResult::ok(Protocol::MatchList{list}.to_json());
}
