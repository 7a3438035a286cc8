#pragma once

#include "database.h"
#include "passwords.h"

#include <QString>

// DIR/service.cfg: where the service listens, where its database and
// certificates are, how long a session lives, and what one client may hold. Paths are relative to
// DIR.
struct ServiceConfig {
    QString dir;
    QString host = QStringLiteral("127.0.0.1");
    int port = 28443;
    QString database = QStringLiteral("zorvik.db");
    // A PostgreSQL database instead of the SQLite file when postgres_database
    // is set; the password is read from postgres_password_file, never from here.
    QString postgres_host;
    qint64 postgres_port = 5432;
    QString postgres_database;
    QString postgres_user;
    QString postgres_password_file;
    QString certificate = QStringLiteral("tls/server.crt");
    QString key = QStringLiteral("tls/server.key");
    QString ca_certificate = QStringLiteral("tls/ca.crt");
    QString catalog_key = QStringLiteral("tls/catalog.key");
    qint64 session_hours = 720;
    // Open HTTP connections at most; a new one beyond it pushes out the one
    // that has waited longest.
    qint64 max_connections = 512;
    // How long a client may take to send one whole request.
    qint64 request_seconds = 30;
    // Open /events sockets at most, in all and from one client address; the
    // newest beyond either is refused.
    qint64 max_event_sockets = 4096;
    qint64 max_event_sockets_per_address = 128;
    // Registrations one client address may make in an hour (spread evenly once used up).
    qint64 registrations_per_hour = 30;
    // Room codes one account, and one client address, may look up in an hour
    // (spread evenly once used up): nobody walks all codes into strangers' rooms.
    qint64 room_lookups_per_hour = 60;
    qint64 room_lookups_per_address_per_hour = 600;
    // A room waiting with no change for this long closes (its code is free again).
    qint64 idle_room_seconds = 3600;
    // What hashing one password costs (argon2id): memory in KiB and passes.
    // Lower is quicker and weaker; hashes made earlier keep their own cost.
    qint64 password_memory_kib = PasswordCost{}.memory_kib;
    qint64 password_passes = PasswordCost{}.passes;
    // The release downloads of the app on a public code-hosting mirror
    // ("https://…/releases/download/"); empty when there is none. A published
    // installer is then announced at <mirror_base>v<version_name>/zorvik-online.apk.
    QString mirror_base;

    static constexpr const char* FILE_NAME = "service.cfg";

    // Empty on success.
    QString load(const QString& folder);
    bool save() const;
    // Takes the PostgreSQL connection from "host=… port=… dbname=… user=…
    // password_file=…". Empty on success.
    QString set_postgres(const QString& conninfo);
    DatabaseLocation database_location() const;

    // An absolute path for a path of the config.
    QString path(const QString& relative) const;
    QString endpoint() const;
    QString catalog_path() const { return path(QStringLiteral("catalog.json")); }
    QString packages_dir() const { return path(QStringLiteral("packages")); }
    QString downloads_dir() const { return path(QStringLiteral("downloads")); }
    QString deployment_dir() const { return path(QStringLiteral("deployment")); }
    qint64 session_seconds() const { return session_hours * 3600; }
    PasswordCost password_cost() const { return {password_memory_kib, password_passes}; }
};
