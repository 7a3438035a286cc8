#include "admin.h"

#include "accounts.h"
#include "announcements.h"
#include "database.h"
#include "passwords.h"
#include "service_config.h"
#include "sessions.h"

namespace Admin {

namespace {

QString open(const QString& dir, ServiceConfig& config, Database& db) {
    if (QString error = config.load(dir); !error.isEmpty())
        return error;
    return db.open(config.path(config.database));
}

} // namespace

QString grant_publisher(const QString& dir, const QString& username) {
    ServiceConfig config;
    Database db;
    if (QString error = open(dir, config, db); !error.isEmpty())
        return error;
    return Announcements(db).grant(username);
}

QString reset_password(const QString& dir, const QString& username, const QString& password) {
    ServiceConfig config;
    Database db;
    if (QString error = open(dir, config, db); !error.isEmpty())
        return error;
    Sessions sessions(db, config.session_seconds());
    Passwords passwords;
    return Accounts(db, sessions, passwords).reset_password(username, password);
}

} // namespace Admin
