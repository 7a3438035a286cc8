#include "database.h"

#include "match_schema.h"
#include "presence_schema.h"
#include "room_schema.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QStringList>

#include <unistd.h>

namespace {

QAtomicInt next_connection;

// One version of the schema up: statements for both engines, written with
// SQLite's types, then those of this engine alone.
struct SchemaStep {
    QString ddl;
    QString sqlite = {};
    QString postgres = {};
};

// Each entry moves the schema one version up; entries are never edited once
// released, only appended.
const QList<SchemaStep> MIGRATIONS = {
    {QStringLiteral(R"(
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
)")},
    {room_schema()},
    {match_schema()},
    {presence_schema()},
    // Answers to idempotency keys that instances sharing the database share.
    {QStringLiteral(R"(
CREATE TABLE shared_answers(
  id TEXT PRIMARY KEY,
  fingerprint TEXT NOT NULL,
  status INTEGER NOT NULL,
  body BLOB NOT NULL,
  at INTEGER NOT NULL);
CREATE INDEX shared_answers_at ON shared_answers(at);
)")},
    // Whose answer each is, for the quota of every account.
    {QStringLiteral(R"(
ALTER TABLE shared_answers ADD COLUMN account INTEGER NOT NULL DEFAULT 0;
CREATE INDEX shared_answers_account ON shared_answers(account, at);
)")},
    // When a room last changed (seconds), so that idle waiting rooms close.
    {QStringLiteral(R"(
ALTER TABLE rooms ADD COLUMN active_at INTEGER NOT NULL DEFAULT 0;
UPDATE rooms SET active_at = created_at;
)")},
    // The order results were written in, which breaks ties of the same second.
    // The results kept so far take it from the order each engine stored them in.
    {QStringLiteral(R"(
ALTER TABLE match_results ADD COLUMN seq INTEGER NOT NULL DEFAULT 0;
)"),
     QStringLiteral(R"(
UPDATE match_results SET seq = rowid;
CREATE UNIQUE INDEX match_results_seq ON match_results(seq);
)"),
     QStringLiteral(R"(
UPDATE match_results r SET seq = o.n FROM (SELECT ctid, ROW_NUMBER() OVER (ORDER BY ctid) AS n
  FROM match_results) o WHERE r.ctid = o.ctid;
CREATE UNIQUE INDEX match_results_seq ON match_results(seq);
)")},
};

// A PostgreSQL error's first line: its DETAIL names the values of the row
// (user names, nonces), which stay out of the log.
QString summary(const QSqlError& error) {
    return error.text().section(u'\n', 0, 0);
}

// The password of the database account, from a file only its owner can read.
QString read_password(const QString& path, QString& password) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the database password file %1 is missing").arg(path);
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.ownerId() != ::geteuid() || (info.permissions() & others))
        return QStringLiteral("the database password file %1 must belong to this user and be "
                              "readable by it alone (chmod 600)")
            .arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the database password file %1 cannot be read").arg(path);
    password = QString::fromUtf8(file.readLine()).trimmed();
    return {};
}

} // namespace

int Database::latest_schema_version() {
    return int(MIGRATIONS.size());
}

Database::Database()
    : connection_(QStringLiteral("zorvik-%1").arg(next_connection.fetchAndAddRelaxed(1))) {}

Database::~Database() {
    statements_.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QString Database::open(const QString& path) {
    return open(DatabaseLocation{path, {}});
}

QString Database::open(const DatabaseLocation& location) {
    dialect_ =
        SqlDialect(location.is_postgres() ? SqlDialect::Kind::Postgres : SqlDialect::Kind::Sqlite);
    const QString error = location.is_postgres() ? open_postgres(location.postgres)
                                                 : open_sqlite(location.sqlite_path);
    return error.isEmpty() ? migrate() : error;
}

QString Database::open_sqlite(const QString& path) {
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
    return {};
}

QString Database::open_postgres(const DatabaseLocation::Postgres& postgres) {
    QString password;
    if (!postgres.password_file.isEmpty())
        if (QString error = read_password(postgres.password_file, password); !error.isEmpty())
            return error;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("Qt's PostgreSQL driver is missing (Debian: libqt6sql6-psql)");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
    db.setHostName(postgres.host);
    db.setPort(postgres.port);
    db.setDatabaseName(postgres.database);
    db.setUserName(postgres.user);
    db.setPassword(password);
    password_ = password;
    db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    const QString name =
        QStringLiteral("%1 on %2:%3")
            .arg(postgres.database,
                 postgres.host.isEmpty() ? QStringLiteral("localhost") : postgres.host)
            .arg(postgres.port);
    if (!db.open())
        return QStringLiteral("cannot open the PostgreSQL database %1: %2")
            .arg(name, summary(db.lastError()));
    if (!exec(QStringLiteral("SET client_min_messages = WARNING")))
        return QStringLiteral("cannot configure the PostgreSQL database %1").arg(name);
    return {};
}

// All steps in one transaction: a database is either where it was or up to
// date, and two instances starting at once migrate it once.
QString Database::migrate() {
    QString error;
    const bool ok = transaction([&] {
        for (const QString& statement : dialect_.version_setup())
            if (!exec(statement))
                return false;
        const QVariant found = scalar(dialect_.read_version());
        if (!found.isValid())
            return false;
        version_ = found.toInt();
        if (version_ > MIGRATIONS.size()) {
            error = QStringLiteral("the database is at schema version %1, newer than this "
                                   "zorvik-service knows (%2); run a newer zorvik-service")
                        .arg(version_)
                        .arg(MIGRATIONS.size());
            return false;
        }
        for (int step = version_; step < MIGRATIONS.size(); ++step) {
            const SchemaStep& next = MIGRATIONS[step];
            const QStringList statements =
                dialect_.schema_step(next.ddl, step == 0) +
                SqlDialect::split(dialect_.postgres() ? next.postgres : next.sqlite);
            for (const QString& statement : statements)
                if (!exec(statement)) {
                    error = QStringLiteral("cannot bring the database schema to version %1")
                                .arg(step + 1);
                    return false;
                }
        }
        for (const QString& statement : dialect_.write_version(int(MIGRATIONS.size())))
            if (!exec(statement))
                return false;
        return true;
    });
    if (!ok)
        return error.isEmpty() ? QStringLiteral("cannot read or bring up the database schema")
                               : error;
    version_ = int(MIGRATIONS.size());
    return {};
}

Database::Rows Database::exec(const QString& sql, const QVariantList& args) {
    auto query = run(sql, args);
    if (query || !dialect_.postgres() || in_transaction_ || !lost())
        return query;
    // A PostgreSQL connection lost outside a transaction (the server restarted,
    // the link dropped) is opened again. Only a statement that changes nothing
    // is sent again: a write may have been committed before the answer was
    // lost, and a second one would act twice. Inside a transaction, the
    // transaction fails and reconnects as it ends.
    if (!reopen())
        return query;
    if (!changes_nothing(sql)) {
        outcome_unknown();
        return query;
    }
    return run(sql, args);
}

bool Database::changes_nothing(const QString& sql) {
    const QString verb = sql.trimmed().section(u' ', 0, 0).toUpper();
    return verb == u"SELECT" || verb == u"BEGIN" || verb == u"SET";
}

void Database::outcome_unknown() {
    ++unknown_outcomes_;
    qWarning("database: the PostgreSQL connection was lost before a write was confirmed; "
             "whether it was stored is unknown");
}

bool Database::lost() {
    QSqlQuery probe(QSqlDatabase::database(connection_, false));
    return !probe.exec(QStringLiteral("SELECT 1"));
}

bool Database::reopen() {
    statements_.clear();
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    db.close();
    if (!db.open()) {
        qWarning("database: the PostgreSQL connection is lost and cannot be opened again");
        return false;
    }
    qWarning("database: the PostgreSQL connection was lost and is open again");
    QSqlQuery(db).exec(QStringLiteral("SET client_min_messages = WARNING"));
    return true;
}

Database::Rows& Database::Rows::operator=(Rows&& other) noexcept {
    if (this != &other) {
        release();
        statement_ = std::move(other.statement_);
    }
    return *this;
}

Database::Rows::~Rows() {
    release();
}

// Rows left unread would keep SQLite's read snapshot open until the statement runs again.
void Database::Rows::release() {
    if (statement_)
        statement_->query.finish();
    statement_.reset();
}

// A text far from anything the service sends would otherwise stay prepared for good.
constexpr qsizetype MAX_KEPT_STATEMENTS = 512;

std::shared_ptr<Database::Statement> Database::prepared(const QString& sql) {
    if (const auto kept = statements_.constFind(sql); kept != statements_.cend())
        for (const auto& statement : *kept)
            if (statement.use_count() == 1)
                return statement;
    if (statements_.size() >= MAX_KEPT_STATEMENTS && !statements_.contains(sql))
        statements_.clear();
    auto statement = std::make_shared<Statement>(QSqlDatabase::database(connection_, false));
    statement->query.setForwardOnly(true);
    ++statements_prepared_;
    if (!statement->query.prepare(sql)) {
        failed(statement->query);
        return nullptr;
    }
    statements_[sql].push_back(statement);
    return statement;
}

void Database::failed(const QSqlQuery& query) {
    // The statement's text names no user data; values are bound, never logged.
    qWarning("database: %s", qPrintable(summary(query.lastError())));
    if (in_transaction_)
        doomed_ = true;
}

Database::Rows Database::run(const QString& sql, const QVariantList& args) {
    // PostgreSQL prepares only queries, not schema statements or BEGIN: a
    // statement without values goes as it is.
    if (dialect_.postgres() && args.isEmpty()) {
        auto statement = std::make_shared<Statement>(QSqlDatabase::database(connection_, false));
        statement->query.setForwardOnly(true);
        if (statement->query.exec(sql))
            return Rows(std::move(statement));
        failed(statement->query);
        return {};
    }
    auto statement = prepared(sql);
    if (!statement)
        return {};
    QSqlQuery& query = statement->query;
    for (int i = 0; i < args.size(); ++i) {
        // A null QString would bind as SQL NULL; every text column holds text.
        const bool null_text =
            args[i].typeId() == QMetaType::QString && args[i].toString().isNull();
        // Flags are stored as 0 and 1 in both engines.
        if (args[i].typeId() == QMetaType::Bool)
            query.bindValue(i, int(args[i].toBool()));
        else
            query.bindValue(i, null_text ? QVariant(QStringLiteral("")) : args[i]);
    }
    if (!query.exec()) {
        failed(query);
        query.finish();
        return {};
    }
    return Rows(std::move(statement));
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
    const QStringList begin = dialect_.begin();
    if (!exec(begin.first()))
        return false;
    in_transaction_ = true;
    for (qsizetype i = 1; i < begin.size(); ++i)
        exec(begin[i]);
    doomed_ = false;
    const bool wanted = body();
    in_transaction_ = false;
    const bool commit = wanted && !doomed_;
    doomed_ = false;
    if (commit && run(QStringLiteral("COMMIT"), {}))
        return true;
    // PostgreSQL refuses every statement but ROLLBACK in a transaction that
    // failed, so only a ROLLBACK that fails says the connection may be lost.
    if (!commit && run(QStringLiteral("ROLLBACK"), {}))
        return false;
    // A lost connection took its transaction with it: neither COMMIT nor
    // ROLLBACK goes to a fresh one, where either would be a no-op that succeeds.
    if (dialect_.postgres() && lost()) {
        if (commit)
            outcome_unknown();
        reopen();
        return false;
    }
    if (commit)
        run(QStringLiteral("ROLLBACK"), {});
    return false;
}
