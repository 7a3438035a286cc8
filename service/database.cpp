#include "database.h"

#include "match_schema.h"
#include "room_schema.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlError>
#include <QStringList>

namespace {

QAtomicInt next_connection;

// Each entry moves the schema one version up; entries are never edited once
// released, only appended.
const QStringList MIGRATIONS = {
    QStringLiteral(R"(
CREATE TABLE users(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  nickname TEXT NOT NULL DEFAULT '',
  avatar INTEGER NOT NULL DEFAULT 1,
  avatar_hash TEXT NOT NULL DEFAULT '',
  short_id TEXT NOT NULL UNIQUE,
  can_publish INTEGER NOT NULL DEFAULT 0,
  wins INTEGER NOT NULL DEFAULT 0,
  losses INTEGER NOT NULL DEFAULT 0,
  draws INTEGER NOT NULL DEFAULT 0,
  streak INTEGER NOT NULL DEFAULT 0,
  best_streak INTEGER NOT NULL DEFAULT 0,
  announcements_read INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL);
CREATE TABLE portraits(
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  hash TEXT NOT NULL,
  png BLOB NOT NULL);
CREATE TABLE sessions(
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE contacts(
  low INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  high INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  sender INTEGER NOT NULL,
  accepted INTEGER NOT NULL DEFAULT 0,
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  PRIMARY KEY(low, high),
  CHECK(low < high));
CREATE INDEX contacts_high ON contacts(high);
CREATE TABLE messages(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  low INTEGER NOT NULL,
  high INTEGER NOT NULL,
  sender INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  recipient INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  stamp INTEGER NOT NULL,
  nonce TEXT NOT NULL,
  room_id TEXT NOT NULL DEFAULT '',
  extra TEXT NOT NULL DEFAULT '{}',
  UNIQUE(sender, nonce));
CREATE INDEX messages_pair ON messages(low, high, id);
CREATE INDEX messages_inbox ON messages(recipient, sender, id);
CREATE TABLE reads(
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  peer INTEGER NOT NULL,
  last_read INTEGER NOT NULL,
  PRIMARY KEY(user_id, peer));
CREATE TABLE announcements(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sender INTEGER NOT NULL REFERENCES users(id),
  body TEXT NOT NULL,
  stamp INTEGER NOT NULL,
  nonce TEXT NOT NULL,
  UNIQUE(sender, nonce));
CREATE TABLE games(
  id TEXT PRIMARY KEY,
  position INTEGER NOT NULL,
  entry TEXT NOT NULL,
  published_at INTEGER NOT NULL);
CREATE TABLE releases(
  version_code INTEGER PRIMARY KEY,
  entry TEXT NOT NULL,
  published_at INTEGER NOT NULL);
)"),
    room_schema(),
    match_schema(),
};

} // namespace

Database::Database()
    : connection_(QStringLiteral("zorvik-%1").arg(next_connection.fetchAndAddRelaxed(1))) {}

Database::~Database() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QString Database::open(const QString& path) {
    // Password hashes and messages live here: the file is the owner's alone.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return QStringLiteral("cannot create the database %1").arg(path);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return QStringLiteral("cannot open the database %1: %2").arg(path, db.lastError().text());
    const QString mode = scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString();
    if (mode.compare(u"wal", Qt::CaseInsensitive) != 0)
        return QStringLiteral("the database %1 cannot use WAL mode").arg(path);
    if (!exec(QStringLiteral("PRAGMA foreign_keys=ON")) ||
        !exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return QStringLiteral("cannot configure the database %1").arg(path);
    return migrate();
}

QString Database::migrate() {
    const int version = scalar(QStringLiteral("PRAGMA user_version"), {}, 0).toInt();
    if (version > MIGRATIONS.size())
        return QStringLiteral("the database was made by a newer zorvik-service (schema %1)")
            .arg(version);
    for (int step = version; step < MIGRATIONS.size(); ++step) {
        const bool ok = transaction([&] {
            const QStringList statements = MIGRATIONS[step].split(u';', Qt::SkipEmptyParts);
            for (const QString& statement : statements)
                if (!statement.trimmed().isEmpty() && !exec(statement))
                    return false;
            return bool(exec(QStringLiteral("PRAGMA user_version=%1").arg(step + 1)));
        });
        if (!ok)
            return QStringLiteral("cannot bring the database schema to version %1").arg(step + 1);
    }
    return {};
}

std::optional<QSqlQuery> Database::exec(const QString& sql, const QVariantList& args) {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    for (int i = 0; ok && i < args.size(); ++i) {
        // A null QString would bind as SQL NULL; every text column holds text.
        const bool null_text =
            args[i].typeId() == QMetaType::QString && args[i].toString().isNull();
        query.bindValue(i, null_text ? QVariant(QStringLiteral("")) : args[i]);
    }
    ok = ok && query.exec();
    if (!ok) {
        // The statement's text names no user data; values are bound, never logged.
        qWarning("database: %s", qPrintable(query.lastError().text()));
        if (in_transaction_)
            doomed_ = true;
        return std::nullopt;
    }
    return query;
}

QVariant Database::scalar(const QString& sql, const QVariantList& args, const QVariant& fallback) {
    auto query = exec(sql, args);
    if (!query || !query->next())
        return fallback;
    return query->value(0);
}

bool Database::transaction(const std::function<bool()>& body) {
    if (in_transaction_)
        return body() && !doomed_;
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    in_transaction_ = true;
    doomed_ = false;
    const bool wanted = body();
    in_transaction_ = false;
    const bool commit = wanted && !doomed_;
    doomed_ = false;
    if (commit && exec(QStringLiteral("COMMIT")))
        return true;
    exec(QStringLiteral("ROLLBACK"));
    return false;
}
