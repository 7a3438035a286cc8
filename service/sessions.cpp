/*
 * Issues bearer tokens and looks up, extends and ends the sessions behind them, one table row
 * each. The plain token is seen just in create() and from_header(); the other methods work on its
 * hash, which from_header() hands on in the Caller. The checks compare the expiry themselves, so
 * they do not depend on remove_expired() having run.
 */
#include "sessions.h"

#include "database.h"
#include "digest.h"
#include "row.h"

#include <QDateTime>

namespace {

qint64 now() {
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

Sessions::Sessions(Database& db, qint64 lifetime_seconds) : db_(db), lifetime_(lifetime_seconds) {}

// Without a salt, equal tokens give equal hashes, so a row can be found by its hash. The token's
// 32 random bytes leave nothing to guess from a dictionary.
QString Sessions::hash_token(const QString& token) {
    return Digest::sha256_hex(token.toLatin1());
}

QString Sessions::create(qint64 user_id) {
    const QString token = Digest::random_hex(32);
    const qint64 t = now();
    if (!db_.exec(
            QStringLiteral("INSERT INTO sessions(token_hash, user_id, created_at, expires_at) "
                           "VALUES(?, ?, ?, ?)"),
            {hash_token(token), user_id, t, t + lifetime_}))
        return {};
    return token;
}

std::optional<Caller> Sessions::from_header(const QByteArray& authorization) {
    static const QByteArray PREFIX = "Bearer ";
    if (!authorization.startsWith(PREFIX))
        return std::nullopt;
    const QString token = QString::fromLatin1(authorization.mid(PREFIX.size()).trimmed());
    // 32 bytes make 64 hex digits. Anything else is turned away before it costs a query.
    if (!Digest::is_lower_hex(token, 64))
        return std::nullopt;
    const QString hashed = hash_token(token);
    const QVariant user = db_.scalar(
        QStringLiteral("SELECT user_id FROM sessions WHERE token_hash = ? AND expires_at > ?"),
        {hashed, now()});
    if (!user.isValid() || user.isNull())
        return std::nullopt;
    return Caller{user.toLongLong(), hashed};
}

bool Sessions::valid(const QString& token_hash) {
    return db_
        .scalar(QStringLiteral("SELECT 1 FROM sessions WHERE token_hash = ? AND expires_at > ?"),
                {token_hash, now()})
        .isValid();
}

// Counts the lifetime from now, not from the old expiry: with 720 hours, a renewal at hour 700
// lasts until hour 1420. An expired session matches no row and cannot be revived.
bool Sessions::renew(const QString& token_hash) {
    auto query = db_.exec(QStringLiteral("UPDATE sessions SET expires_at = ? "
                                         "WHERE token_hash = ? AND expires_at > ?"),
                          {now() + lifetime_, token_hash, now()});
    return query && query->numRowsAffected() == 1;
}

// True means the statement ran, even if no such session existed.
bool Sessions::revoke(const QString& token_hash) {
    return bool(
        db_.exec(QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"), {token_hash}));
}

std::optional<QStringList> Sessions::revoke_all(qint64 user_id) {
    auto query =
        db_.exec(QStringLiteral("SELECT token_hash FROM sessions WHERE user_id = ?"), {user_id});
    if (!query)
        return std::nullopt;
    // Collected before the DELETE, after which the hashes could no longer be read.
    QStringList hashes;
    const Row session(*query);
    while (query->next())
        hashes << session.text("token_hash");
    query->finish();
    if (!db_.exec(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {user_id}))
        return std::nullopt;
    return hashes;
}

void Sessions::remove_expired() {
    db_.exec(QStringLiteral("DELETE FROM sessions WHERE expires_at <= ?"), {now()});
}
