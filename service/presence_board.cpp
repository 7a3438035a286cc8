/*
 * Shares through the database which users are connected to which service instance. `start` turns
 * the board on for PostgreSQL and begins the heartbeat; until then `set` and `elsewhere` do
 * nothing. Each `beat` renews this instance's expiry, removes expired instances with their
 * presence rows, and reports their users through `lost`.
 */
#include "presence_board.h"

#include "database.h"
#include "matches.h"
#include "row.h"

#include <QUuid>

// A new id for each run, so a restarted service never takes over the rows of its former run.
PresenceBoard::PresenceBoard(Database& db, QObject* parent)
    : QObject(parent), db_(db), instance_(QUuid::createUuid().toString(QUuid::Id128)) {
    heartbeat_.setInterval(HEARTBEAT_MS);
    connect(&heartbeat_, &QTimer::timeout, this, &PresenceBoard::beat);
}

PresenceBoard::~PresenceBoard() {
    if (!active_)
        return;
    db_.exec(QStringLiteral("DELETE FROM presence WHERE instance = ?"), {instance_});
    db_.exec(QStringLiteral("DELETE FROM instances WHERE id = ?"), {instance_});
}

void PresenceBoard::start() {
    if (!db_.dialect().postgres())
        return;
    active_ = true;
    // Run at once rather than after the first interval, because `elsewhere` at other instances
    // ignores presence rows without a live instance row.
    beat();
    heartbeat_.start();
}

void PresenceBoard::set(qint64 user, bool online) {
    if (!active_)
        return;
    if (online)
        db_.exec(QStringLiteral("INSERT INTO presence(instance, user_id) VALUES(?, ?) "
                                "ON CONFLICT(instance, user_id) DO NOTHING"),
                 {instance_, user});
    else
        db_.exec(QStringLiteral("DELETE FROM presence WHERE instance = ? AND user_id = ?"),
                 {instance_, user});
}

// An instance past its expiry counts as gone even before a `beat` has removed its rows.
bool PresenceBoard::elsewhere(qint64 user) const {
    if (!active_)
        return false;
    return const_cast<Database&>(db_)
        .scalar(QStringLiteral("SELECT 1 FROM presence p JOIN instances i ON i.id = p.instance "
                               "WHERE p.user_id = ? AND p.instance != ? AND i.expires_ms > ?"),
                {user, instance_, Matches::now_ms()})
        .isValid();
}

// Renews itself first, so it is not among the expired ones below. A beat at 100000 lasts until
// 115000, so beats missed at 105000 and 110000 do no harm.
void PresenceBoard::beat() {
    const qint64 now = Matches::now_ms();
    QSet<qint64> lost_users;
    db_.transaction([&] {
        if (!db_.exec(QStringLiteral("INSERT INTO instances(id, expires_ms) VALUES(?, ?) "
                                     "ON CONFLICT(id) DO UPDATE SET expires_ms = "
                                     "excluded.expires_ms"),
                      {instance_, now + EXPIRY_MS}))
            return false;
        // Read before the delete, which would leave no trace of whom the dead instance held.
        auto rows = db_.exec(QStringLiteral("SELECT p.user_id FROM presence p JOIN instances i ON "
                                            "i.id = p.instance WHERE i.expires_ms <= ?"),
                             {now});
        if (!rows)
            return false;
        const Row presence(*rows);
        while (rows->next())
            lost_users.insert(presence.integer("user_id"));
        return db_.exec(QStringLiteral("DELETE FROM presence WHERE instance IN (SELECT id FROM "
                                       "instances WHERE expires_ms <= ?)"),
                        {now}) &&
               db_.exec(QStringLiteral("DELETE FROM instances WHERE expires_ms <= ?"), {now});
    });
    // Emitted after the transaction, so a receiver that asks `elsewhere` no longer meets the
    // removed rows. A user in the set may still be online at a live instance.
    if (!lost_users.isEmpty())
        emit lost(lost_users);
}
