#pragma once

#include "action.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// Bearer tokens: 32 random bytes written as hex, handed to the client once and
// kept here only as their SHA-256, with an expiry that "renew" moves on.
class Sessions {
public:
    Sessions(Database& db, qint64 lifetime_seconds);

    // A new token for the account, or "" when it could not be stored.
    QString create(qint64 user_id);
    // The caller named by an "Authorization: Bearer <token>" header value.
    std::optional<Caller> from_header(const QByteArray& authorization);
    bool valid(const QString& token_hash);
    bool renew(const QString& token_hash);
    bool revoke(const QString& token_hash);
    // The hashes of the sessions that were ended, or nothing when the write failed.
    std::optional<QStringList> revoke_all(qint64 user_id);
    void remove_expired();

    static QString hash_token(const QString& token);

private:
    Database& db_;
    qint64 lifetime_;
};
