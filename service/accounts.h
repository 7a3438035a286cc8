#pragma once

#include "action.h"

class Database;
class Passwords;
class Sessions;
class QObject;

// Registration, sign-in, sign-out, password change and session renewal.
class Accounts {
public:
    Accounts(Database& db, Sessions& sessions, Passwords& passwords);

    // `context` ends the work early when it is destroyed (the connection went away).
    void register_account(QObject* context, QJsonObject body, Done done);
    void login(QObject* context, QJsonObject body, Done done);
    void change_password(QObject* context, Caller caller, QJsonObject body, Done done);
    ActionResult logout(const Caller& caller);
    ActionResult renew(const Caller& caller);

    // For the operator's reset-password command: sets the password and ends
    // every session of the account. Empty on success.
    QString reset_password(const QString& username, const QString& password);

    static bool valid_username(const QString& username);
    static bool valid_password(const QString& password);

private:
    ActionResult create_account(const QString& username, const QString& hashed);
    ActionResult open_session(qint64 user_id);
    QString unique_short_id();

    Database& db_;
    Sessions& sessions_;
    Passwords& passwords_;
};
