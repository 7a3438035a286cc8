/*
 * Changes accounts directly in the service's database, from outside the running service. Each
 * command loads the configuration, opens the database, makes its change and only then notifies a
 * running service, which checks the notice against that database. The first error ends a command
 * and is returned as text.
 */
#include "admin.h"

#include "accounts.h"
#include "admin_channel.h"
#include "announcements.h"
#include "database.h"
#include "passwords.h"
#include "service_config.h"
#include "sessions.h"

namespace Admin {

namespace {

QString open(const QString& dir, ServiceConfig& config, Database& db) {
    // The configuration comes first because it says where the database is.
    if (QString error = config.load(dir); !error.isEmpty())
        return error;
    return db.open(config.database_location());
}

// After the change is committed, so that the service finds it when it looks.
// False when no running service took the notice.
bool tell_running_service(const ServiceConfig& config, Database& db, const QString& username,
                          const char* what) {
    // The notice names the account by id: "sessions" and id 42 give "sessions 42". Without a
    // matching row nothing is sent.
    const QVariant id =
        db.scalar(QStringLiteral("SELECT id FROM users WHERE username = ?"), {username});
    return id.isValid() &&
           AdminChannel::tell(AdminChannel::path_in(config.dir),
                              QByteArray(what) + ' ' + QByteArray::number(id.toLongLong()));
}

} // namespace

QString grant_publisher(const QString& dir, const QString& username) {
    ServiceConfig config;
    Database db;
    if (QString error = open(dir, config, db); !error.isEmpty())
        return error;
    if (QString error = Announcements(db).grant(username); !error.isEmpty())
        return error;
    // The grant is already stored, so a notice nobody took is no error.
    tell_running_service(config, db, username, "profile");
    return {};
}

QString reset_password(const QString& dir, const QString& username, const QString& password,
                       bool& told) {
    ServiceConfig config;
    Database db;
    if (QString error = open(dir, config, db); !error.isEmpty())
        return error;
    Sessions sessions(db, config.session_seconds());
    Passwords passwords(nullptr, 8000, config.password_cost());
    if (QString error = Accounts(db, sessions, passwords).reset_password(username, password);
        !error.isEmpty())
        return error;
    // Set only on success; after an error `told` keeps the caller's value.
    told = tell_running_service(config, db, username, "sessions");
    return {};
}

} // namespace Admin
