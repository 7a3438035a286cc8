/*
 * Keeps the stored life of a match: `begin` inserts it at revision 0, `record` moves it on by one
 * revision at a time, and `end` or `finish` closes it. The rules decide states, deadlines and
 * outcomes, while this code writes them and copies the match's id, revision and phase into the
 * caller's `RoomRecord`. The room itself is not saved here, so the caller must store it in the
 * same transaction. `find` supplies the record that `record` later builds on, and the `armed_`
 * callback hears of new deadlines.
 */
#include "matches.h"

#include "database.h"
#include "digest.h"
#include "games/game_rules.h"
#include "match_results.h"
#include "room_store.h"
#include "row.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

QString text_of(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A rules version as the registry names it; 0 for one it cannot know.
int version_of(const QJsonValue& rules) {
    // Only whole numbers count: 2.0 gives 2, while 2.5 and the string "2" give 0.
    return rules.isDouble() && rules.toDouble() == double(rules.toInteger())
               ? int(rules.toInteger())
               : 0;
}

} // namespace

Matches::Matches(Database& db) : db_(db) {}

qint64 Matches::now_ms() {
    return QDateTime::currentMSecsSinceEpoch();
}

const GameRules* Matches::rules_of(const MatchRecord& match) {
    return find_rules(match.game_id, version_of(match.rules));
}

// The running match is ended before the new one is tried. On a refusal `room` is therefore already
// reset in memory, and the caller must drop it and roll back to keep the old match.
std::optional<ActionResult> Matches::begin(RoomRecord& room, const QList<qint64>& players) {
    if (!end(room))
        return ActionResult::fail(500, Errors::storage());
    QJsonArray seats;
    for (qint64 player : players)
        seats.append(player);
    // A game without a rule set here still gets its match, which takes no commands.
    const GameRules* rules = find_rules(room.game_id, version_of(room.rules));
    const qint64 now = now_ms();
    // Stored with the start time and the config, since `start` gets all three and a replay needs
    // the same input. It is widened to qint64 for the database because a quint32 can exceed a
    // signed 32-bit integer.
    const quint32 seed = QRandomGenerator::system()->generate();
    QJsonObject state;
    if (rules) {
        state = rules->start(players, room.game_config, now, seed);
        // An empty state is how a rule set turns down these players.
        if (state.isEmpty())
            return ActionResult::fail(409, QStringLiteral("这个游戏需要 2 名玩家"));
    }
    const qint64 deadline = rules ? rules->deadline_ms(state) : 0;
    const QString id = Digest::random_hex(8);
    if (!db_.exec(QStringLiteral("INSERT INTO matches(id, room_id, game_id, players, revision, "
                                 "created_at, rules, game_config, seed, started_ms, state, "
                                 "deadline_ms) VALUES(?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, room.id, room.game_id,
                   QString::fromUtf8(QJsonDocument(seats).toJson(QJsonDocument::Compact)),
                   QDateTime::currentSecsSinceEpoch(),
                   rules ? RoomStore::encode(room.rules) : QString(), text_of(room.game_config),
                   qint64(seed), now, text_of(state), deadline}))
        return ActionResult::fail(500, Errors::storage());
    room.match_id = id;
    room.revision = 0;
    room.phase = QStringLiteral("PLAYING");
    // A match without a deadline is not announced here, as a new id has no earlier deadline to
    // replace.
    if (armed_ && deadline > 0)
        armed_(id, deadline);
    return std::nullopt;
}

// Also succeeds when nothing is running, as the UPDATE then touches no row. `counted` is left
// alone, so a match broken off this way adds nothing to the players' records, and the zero
// deadline takes it out of `deadlines`.
bool Matches::end(RoomRecord& room) {
    if (!db_.exec(QStringLiteral("UPDATE matches SET ended_at = ?, deadline_ms = 0 WHERE "
                                 "room_id = ? AND ended_at = 0"),
                  {QDateTime::currentSecsSinceEpoch(), room.id}))
        return false;
    room.match_id.clear();
    room.revision = 0;
    room.phase = QStringLiteral("WAITING");
    return true;
}

// Nothing is returned both for an unknown id and for a failed query; the caller cannot tell them
// apart.
std::optional<MatchRecord> Matches::find(const QString& id) {
    auto row = db_.exec(QStringLiteral("SELECT id, room_id, game_id, rules, players, revision, "
                                       "state, deadline_ms, ended_at FROM matches WHERE id = ?"),
                        {id});
    if (!row || !row->next())
        return std::nullopt;
    const Row stored(*row);
    MatchRecord match;
    match.id = stored.text("id");
    match.room_id = stored.text("room_id");
    match.game_id = stored.text("game_id");
    const QString rules = stored.text("rules");
    // `begin` stores an empty text for a game without a rule set, which is not JSON and so is not
    // decoded. `version_of` later turns the "" into 0.
    match.rules = rules.isEmpty() ? QJsonValue(QString()) : RoomStore::decode(rules);
    for (const QJsonValue& player : stored.array("players"))
        match.players << player.toInteger();
    match.revision = stored.integer("revision");
    match.state = parsed(match.id, stored.text("state"));
    match.deadline_ms = stored.integer("deadline_ms");
    match.ended = stored.integer("ended_at") != 0;
    return match;
}

// The cache is checked against the text just read from the database, so neither `record` nor a
// rollback has to clear an entry: a changed text simply gets parsed again.
QJsonObject Matches::parsed(const QString& id, const QString& text) {
    auto kept = parsed_.find(id);
    if (kept == parsed_.end()) {
        // Dropping everything costs only new parsing. It happens before the insert, since clearing
        // afterwards would invalidate `kept`.
        if (parsed_.size() >= MAX_PARSED)
            parsed_.clear();
        kept = parsed_.insert(id, {});
    }
    // A fresh entry has a null text, which compares equal to an empty one; the null check makes
    // sure it is still filled.
    if (kept->text != text || kept->text.isNull()) {
        kept->text = text;
        kept->state = QJsonDocument::fromJson(text.toUtf8()).object();
    }
    return kept->state;
}

// Nonces count per match and per player, as in the unique index on the log. An empty object means
// a command with an empty payload, which differs from no command at all.
std::optional<QJsonObject> Matches::logged(const QString& match_id, qint64 player,
                                           const QString& nonce) {
    const QVariant payload =
        db_.scalar(QStringLiteral("SELECT payload FROM match_log WHERE match_id = ? AND "
                                  "player = ? AND nonce = ? AND kind = 'command'"),
                   {match_id, player, nonce});
    if (!payload.isValid())
        return std::nullopt;
    return QJsonDocument::fromJson(payload.toString().toUtf8()).object();
}

// `match` must be as `find` read it in this transaction. The log's key (match_id, revision) stops
// two writers that start from the same view: if both read revision 7, both try to log 8 and the
// second insert fails. False can also come after `match` and `room` were changed, so neither may
// be used then.
bool Matches::record(MatchRecord& match, RoomRecord& room, const QJsonObject& next,
                     const MatchStep& step) {
    const GameRules* rules = rules_of(match);
    if (!rules)
        return false;
    const bool over = rules->finished(next);
    // The rules are not asked for a deadline once the match is over; 0 keeps the clock from
    // picking it up again.
    const qint64 deadline = over ? 0 : rules->deadline_ms(next);
    const qint64 revision = match.revision + 1;
    if (!db_.exec(QStringLiteral("INSERT INTO match_log(match_id, revision, kind, player, nonce, "
                                 "payload, at_ms) VALUES(?, ?, ?, ?, ?, ?, ?)"),
                  {match.id, revision, step.kind, step.player, step.nonce, text_of(step.payload),
                   step.at_ms}) ||
        !db_.exec(QStringLiteral("UPDATE matches SET revision = ?, state = ?, deadline_ms = ? "
                                 "WHERE id = ?"),
                  {revision, text_of(next), deadline, match.id}))
        return false;
    match.revision = revision;
    match.state = next;
    match.deadline_ms = deadline;
    // The room may have moved on to another match, whose revision and phase must not be
    // overwritten.
    if (room.match_id == match.id) {
        room.revision = revision;
        if (over)
            room.phase = QStringLiteral("FINISHED");
    }
    // Comes after `match.state` was set to `next`, because `finish` takes the outcome and the
    // reason from it.
    if (over && !finish(match, *rules))
        return false;
    // Unlike `begin`, this passes on a 0 too, so that the listener learns that an earlier deadline
    // no longer holds.
    if (armed_)
        armed_(match.id, deadline);
    return true;
}

// The condition on `counted` makes the UPDATE both test and mark in one statement, so the players'
// totals are added by the one call that changed the row.
bool Matches::finish(const MatchRecord& match, const GameRules& rules) {
    auto ended =
        db_.exec(QStringLiteral("UPDATE matches SET ended_at = ?, counted = 1 WHERE id = ? "
                                "AND counted = 0"),
                 {QDateTime::currentSecsSinceEpoch(), match.id});
    if (!ended)
        return false;
    // Counted once: a second finish of the same match finds it counted already.
    if (ended->numRowsAffected() != 1)
        return true;
    return MatchResults(db_).count(match, rules.outcome(match.state), rules.reason(match.state));
}

// The conditions repeat those of the partial index `matches_deadline`, so the query can use it. A
// failed query gives an empty list, the same as no deadlines.
QList<std::pair<QString, qint64>> Matches::deadlines() {
    QList<std::pair<QString, qint64>> list;
    auto rows = db_.exec(QStringLiteral("SELECT id, deadline_ms FROM matches WHERE ended_at = 0 "
                                        "AND deadline_ms > 0"));
    if (!rows)
        return list;
    const Row match(*rows);
    while (rows->next())
        list.append({match.text("id"), match.integer("deadline_ms")});
    return list;
}
