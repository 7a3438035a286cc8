#include "leaderboard.h"

#include "database.h"
#include "fields.h"

#include <QJsonArray>

namespace {

const QString RANKED =
    QStringLiteral("WITH ranked AS (SELECT id, nickname, avatar, avatar_hash, wins, "
                   "wins + losses + draws AS total, ROW_NUMBER() OVER (ORDER BY wins DESC, "
                   "CAST(wins AS REAL) / (wins + losses + draws) DESC, id) AS position "
                   "FROM users WHERE wins + losses + draws > 0) ");

} // namespace

Leaderboard::Leaderboard(Database& db) : db_(db) {}

ActionResult Leaderboard::page(const Caller& caller, const QJsonObject& body) {
    const auto page = Fields::parse<Protocol::Leaderboard>(body);
    const std::optional<qint64> offset = page.ok() ? std::optional(page->offset) : std::nullopt;
    if (!offset || *offset < 0)
        return ActionResult::fail(400, Fields::field_error(Protocol::Keys::OFFSET));

    auto rows = db_.exec(RANKED + QStringLiteral("SELECT position, id, nickname, avatar, "
                                                 "avatar_hash, wins, total FROM ranked "
                                                 "ORDER BY position LIMIT ? OFFSET ?"),
                         {PAGE_SIZE + 1, *offset});
    if (!rows)
        return ActionResult::fail(500, Errors::storage());
    QJsonArray players;
    bool has_more = false;
    while (rows->next()) {
        if (players.size() == PAGE_SIZE) {
            has_more = true;
            break;
        }
        players.append(QJsonObject{{QStringLiteral("position"), rows->value(0).toLongLong()},
                                   {QStringLiteral("id"), rows->value(1).toLongLong()},
                                   {QStringLiteral("nickname"), rows->value(2).toString()},
                                   {QStringLiteral("avatar"), rows->value(3).toLongLong()},
                                   {QStringLiteral("avatar_hash"), rows->value(4).toString()},
                                   {QStringLiteral("wins"), rows->value(5).toLongLong()},
                                   {QStringLiteral("total"), rows->value(6).toLongLong()}});
    }
    rows->finish();

    QJsonObject mine;
    auto own = db_.exec(RANKED + QStringLiteral("SELECT position, wins, total FROM ranked "
                                                "WHERE id = ?"),
                        {caller.user_id});
    if (!own)
        return ActionResult::fail(500, Errors::storage());
    if (own->next())
        mine = QJsonObject{{QStringLiteral("position"), own->value(0).toLongLong()},
                           {QStringLiteral("wins"), own->value(1).toLongLong()},
                           {QStringLiteral("total"), own->value(2).toLongLong()}};
    return ActionResult::ok({{QStringLiteral("mine"), mine},
                             {QStringLiteral("players"), players},
                             {QStringLiteral("has_more"), has_more}});
}
