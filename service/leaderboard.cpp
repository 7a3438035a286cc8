/*
 * Answers one page of the ranking together with the caller's own standing. Both queries start from
 * the same ranked table expression, so a player has the same position rule in the list and in the
 * standing.
 */
#include "leaderboard.h"

#include "database.h"
#include "fields.h"
#include "records.h"

#include <QJsonArray>

namespace {

// Leaving out users without a finished match also keeps the division from meeting zero. The cast
// avoids integer division, which would turn 3/4 into 0. The id breaks remaining ties, so positions
// are unique and the order is repeatable. With 5 wins of 20, 3 of 4 and 3 of 6, the order is just
// that.
const QString RANKED =
    QStringLiteral("WITH ranked AS (SELECT %1, u.wins, "
                   "u.wins + u.losses + u.draws AS total, ROW_NUMBER() OVER (ORDER BY u.wins "
                   "DESC, CAST(u.wins AS REAL) / (u.wins + u.losses + u.draws) DESC, u.id) AS "
                   "position FROM users u WHERE u.wins + u.losses + u.draws > 0) ")
        .arg(Records::PERSON_COLUMNS);

} // namespace

Leaderboard::Leaderboard(Database& db) : db_(db) {}

ActionResult Leaderboard::page(const Caller& caller, const QJsonObject& body) {
    const auto page = Fields::parse<Protocol::Leaderboard>(body);
    const std::optional<qint64> offset = page.ok() ? std::optional(page->offset) : std::nullopt;
    if (!offset || *offset < 0)
        return ActionResult::fail(400, Fields::field_error(Protocol::Keys::OFFSET));

    // One row more than a page is asked for: a 31st row is not returned, it just sets has_more.
    // Offset 30 starts at position 31.
    auto rows = db_.exec(RANKED + QStringLiteral("SELECT position, id, nickname, avatar, "
                                                 "avatar_hash, wins, total FROM ranked "
                                                 "ORDER BY position LIMIT ? OFFSET ?"),
                         {PAGE_SIZE + 1, *offset});
    if (!rows)
        return ActionResult::fail(500, Errors::storage());
    QJsonArray players;
    bool has_more = false;
    const Row player(*rows);
    while (rows->next()) {
        if (players.size() == PAGE_SIZE) {
            has_more = true;
            break;
        }
        players.append(Records::ranking_json(player));
    }
    rows->finish();

    // Stays an empty object when the caller has no finished match.
    QJsonObject mine;
    auto own = db_.exec(RANKED + QStringLiteral("SELECT position, wins, total FROM ranked "
                                                "WHERE id = ?"),
                        {caller.user_id});
    if (!own)
        return ActionResult::fail(500, Errors::storage());
    if (own->next())
        mine = Records::standing_json(Row(*own));
    using namespace Protocol::Keys;
    return ActionResult::ok({{MINE, mine}, {PLAYERS, players}, {HAS_MORE, has_more}});
}
