/*
 * Handles accounts and their passwords: registering, logging in and out, renewing a session, and
 * changing or resetting a password. Requests that need hashing are checked against the input rules
 * and the database first, then go through passwords_.run, whose second function receives the first
 * one's string and answers through done. That string is the only result passed between the two, so
 * failures are encoded in it. Changes that belong together, such as a new hash and the end of the
 * old sessions, share one transaction. Logout, renewal and the reset return their result directly.
 */
#include "accounts.h"

#include "database.h"
#include "fields.h"
#include "passwords.h"
#include "row.h"
#include "sessions.h"

#include <QDateTime>
#include <QRegularExpression>

#include <sodium.h>

namespace {

QString bad_username() {
    return QStringLiteral("账号需为 3–20 位字母、数字或下划线");
}
QString bad_password() {
    return QStringLiteral("密码需为 6–32 位");
}
QString taken() {
    return QStringLiteral("该账号已被注册");
}
// Serves both an unknown name and a wrong password, so the message does not tell which of them was
// wrong.
QString wrong_login() {
    return QStringLiteral("账号或密码错误");
}

} // namespace

Accounts::Accounts(Database& db, Sessions& sessions, Passwords& passwords)
    : db_(db), sessions_(sessions), passwords_(passwords) {}

bool Accounts::valid_username(const QString& username) {
    static const QRegularExpression PATTERN(QStringLiteral("^[A-Za-z0-9_]{3,20}$"));
    return PATTERN.match(username).hasMatch();
}

// The length is counted in UTF-16 units, so an emoji outside the basic plane counts as two.
bool Accounts::valid_password(const QString& password) {
    return password.size() >= 6 && password.size() <= 32;
}

void Accounts::register_account(QObject* context, QJsonObject body, Done done) {
    const auto asked = Fields::parse<Protocol::Register>(body);
    const std::optional<QString> username = asked->username;
    const std::optional<QString> password = asked->password;
    // The key is tested first, so a username reported as bad is refused without reading its
    // optional. The username's message comes before the password's when both break the rules.
    if (asked.bad_key == Protocol::Keys::USERNAME || !valid_username(*username))
        return done(ActionResult::fail(400, bad_username()));
    if (!asked.ok() || !valid_password(*password))
        return done(ActionResult::fail(400, bad_password()));
    // This early look spares the cost of hashing for a name that is already taken; create_account
    // makes the check that counts.
    if (db_.scalar(QStringLiteral("SELECT 1 FROM users WHERE username = ?"), {*username}).isValid())
        return done(ActionResult::fail(409, taken()));
    if (passwords_.busy())
        return done(ActionResult::fail(503, Errors::busy()));
    // The functions hold their own copies of the name, the password and done, because they can run
    // after this method has returned.
    passwords_.run(
        context, [this, password = *password] { return passwords_.hash(password); },
        [this, username = *username, done](const QString& hashed) {
            // An empty hash means hashing failed, and no account is created.
            done(hashed.isEmpty() ? ActionResult::fail(503, Errors::storage())
                                  : create_account(username, hashed));
        });
}

ActionResult Accounts::create_account(const QString& username, const QString& hashed) {
    // Stands for any failure inside the transaction that does not set its own answer; only the
    // taken name replaces it, with a 409.
    ActionResult refusal = ActionResult::fail(500, Errors::storage());
    QString token;
    const bool committed = db_.transaction([&] {
        // Checked again: another registration may have taken the name while hashing.
        if (db_.scalar(QStringLiteral("SELECT 1 FROM users WHERE username = ?"), {username})
                .isValid()) {
            refusal = ActionResult::fail(409, taken());
            return false;
        }
        // Empty when no free number was found; returning false then gives up the whole
        // registration.
        const QString short_id = unique_short_id();
        if (short_id.isEmpty())
            return false;
        auto insert = db_.exec(QStringLiteral("INSERT INTO users(username, password_hash, "
                                              "short_id, created_at) VALUES(?, ?, ?, ?)"),
                               {username, hashed, short_id, QDateTime::currentSecsSinceEpoch()});
        if (!insert)
            return false;
        // The first session is created in the same transaction as the user. An empty token makes
        // it fail, so no account is kept that the caller was told could not be created.
        token = sessions_.create(insert->lastInsertId().toLongLong());
        return !token.isEmpty();
    });
    if (!committed)
        return refusal;
    return ActionResult::ok(Protocol::Token{token}.to_json());
}

QString Accounts::unique_short_id() {
    // A taken number is simply drawn again, up to 64 times, so the loop ends even when nearly all
    // numbers are in use.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // randombytes_uniform(900000) gives 0 to 899999, so the result runs from 100000 to 999999
        // and has six digits.
        const QString candidate = QString::number(100000 + randombytes_uniform(900000));
        if (!db_.scalar(QStringLiteral("SELECT 1 FROM users WHERE short_id = ?"), {candidate})
                 .isValid())
            return candidate;
    }
    return {};
}

void Accounts::login(QObject* context, QJsonObject body, Done done) {
    const auto asked = Fields::parse<Protocol::Login>(body);
    if (!asked.ok())
        return done(ActionResult::fail(400, Errors::invalid_request()));
    const std::optional<QString> username = asked->username;
    const std::optional<QString> password = asked->password;
    auto query = db_.exec(QStringLiteral("SELECT id, password_hash FROM users WHERE username = ?"),
                          {*username});
    if (!query)
        return done(ActionResult::fail(500, Errors::storage()));
    if (!query->next())
        return done(ActionResult::fail(403, wrong_login()));
    const Row account(*query);
    const qint64 id = account.integer("id");
    // The id and the hash are taken out of the row here because the query no longer exists when
    // the functions below use them.
    const QString stored = account.text("password_hash");
    if (passwords_.busy())
        return done(ActionResult::fail(503, Errors::busy()));
    passwords_.run(
        context,
        [stored, password = *password] {
            // The verdict travels as a string: "ok" for a match, empty for a wrong password.
            return Passwords::verify(stored, password) ? QStringLiteral("ok") : QString();
        },
        [this, id, done](const QString& verdict) {
            // A session is opened only here, after the password has matched.
            done(verdict.isEmpty() ? ActionResult::fail(403, wrong_login()) : open_session(id));
        });
}

ActionResult Accounts::open_session(qint64 user_id) {
    const QString token = sessions_.create(user_id);
    if (token.isEmpty())
        return ActionResult::fail(500, Errors::storage());
    return ActionResult::ok(Protocol::Token{token}.to_json());
}

void Accounts::change_password(QObject* context, Caller caller, QJsonObject body, Done done) {
    const auto asked = Fields::parse<Protocol::Password>(body);
    if (!asked.ok())
        return done(ActionResult::fail(400, Errors::invalid_request()));
    const std::optional<QString> old_password = asked->password;
    const std::optional<QString> new_password = asked->new_password;
    if (!valid_password(*new_password))
        return done(ActionResult::fail(400, QStringLiteral("新密码需为 6–32 位")));
    // The row is looked up by the caller's own id, not by anything in the request body.
    const QString stored =
        db_.scalar(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"), {caller.user_id})
            .toString();
    if (passwords_.busy())
        return done(ActionResult::fail(503, Errors::busy()));
    passwords_.run(
        context,
        [this, stored, old_password = *old_password, new_password = *new_password] {
            // The old password is checked before the new one is hashed, so a wrong one costs no
            // second computation.
            if (!Passwords::verify(stored, old_password))
                return QString();
            const QString hashed = passwords_.hash(new_password);
            // One string carries three outcomes: empty for a wrong old password, "!" for a failed
            // hash, and otherwise the new hash to store.
            return hashed.isEmpty() ? QStringLiteral("!") : hashed;
        },
        [this, caller, done](const QString& hashed) {
            if (hashed.isEmpty())
                return done(ActionResult::fail(403, QStringLiteral("原密码错误")));
            if (hashed == u"!")
                return done(ActionResult::fail(503, Errors::storage()));
            // Filled inside the transaction and read only after it succeeded, when it is sure to
            // hold a list.
            std::optional<QStringList> ended;
            const bool ok = db_.transaction([&] {
                if (!db_.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"),
                              {hashed, caller.user_id}))
                    return false;
                // Part of the same transaction: if the sessions cannot be revoked, the new
                // password is not kept either.
                ended = sessions_.revoke_all(caller.user_id);
                return ended.has_value();
            });
            if (!ok)
                return done(ActionResult::fail(500, Errors::storage()));
            ActionResult result = ActionResult::ok();
            // The caller's own session is listed apart from the others. If A made the request and
            // B and C were also open, closed_sessions gets A and ended_sessions gets B and C.
            for (const QString& session : *ended)
                (session == caller.token_hash ? result.closed_sessions : result.ended_sessions)
                    << session;
            done(result);
        });
}

ActionResult Accounts::logout(const Caller& caller) {
    // Revokes only the session that made the request; the user's other sessions go on.
    if (!sessions_.revoke(caller.token_hash))
        return ActionResult::fail(500, Errors::storage());
    ActionResult result = ActionResult::ok();
    result.closed_sessions << caller.token_hash;
    return result;
}

ActionResult Accounts::renew(const Caller& caller) {
    // Every refusal to renew is answered as an expired session, whatever its cause.
    if (!sessions_.renew(caller.token_hash))
        return ActionResult::fail(401, Errors::session_expired());
    return ActionResult::ok();
}

// Returns an empty string on success and otherwise a sentence that says what failed. It needs no
// old password, and it hashes directly, so it blocks until the hash is ready.
QString Accounts::reset_password(const QString& username, const QString& password) {
    if (!valid_password(password))
        return QStringLiteral("the password must have 6 to 32 characters");
    const QVariant id =
        db_.scalar(QStringLiteral("SELECT id FROM users WHERE username = ?"), {username});
    if (!id.isValid())
        return QStringLiteral("there is no account named %1").arg(username);
    const QString hashed = passwords_.hash(password);
    if (hashed.isEmpty())
        return QStringLiteral("the password could not be hashed");
    const bool ok = db_.transaction([&] {
        // The sessions are revoked only if the update succeeded, and a failure of either step
        // fails the transaction.
        return db_.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"),
                        {hashed, id}) &&
               sessions_.revoke_all(id.toLongLong()).has_value();
    });
    return ok ? QString() : QStringLiteral("the database could not be written");
}
