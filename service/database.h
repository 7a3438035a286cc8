#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include "sql_dialect.h"

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

// Where the service's data lives: an SQLite file (the default), or a
// PostgreSQL database that several service instances may share.
struct DatabaseLocation {
    QString sqlite_path;
    struct Postgres {
        QString host; // a name, an address or a Unix socket folder
        int port = 5432;
        QString database; // empty: SQLite
        QString user;
        QString password_file; // empty: the server asks for no password
    } postgres;
    bool is_postgres() const { return !postgres.database.isEmpty(); }
};

// The service's database: an SQLite file in WAL mode, so that the operator's
// commands can write while the service runs, or a PostgreSQL database. Every
// statement is prepared and takes its values as bound parameters; each
// connection keeps its prepared statements by their text and runs them again.
class Database {
    struct Statement {
        explicit Statement(const QSqlDatabase& db) : query(db) {}
        QSqlQuery query;
    };

public:
    // A statement that ran, read like a std::optional<QSqlQuery> (empty when it
    // failed). Its prepared statement is free to run again once this is gone.
    class Rows {
    public:
        Rows() = default;
        Rows(Rows&& other) noexcept = default;
        Rows& operator=(Rows&& other) noexcept;
        ~Rows();
        explicit operator bool() const { return bool(statement_); }
        bool has_value() const { return bool(statement_); }
        QSqlQuery* operator->() const { return &statement_->query; }
        QSqlQuery& operator*() const { return statement_->query; }

    private:
        friend class Database;
        explicit Rows(std::shared_ptr<Statement> statement) : statement_(std::move(statement)) {}
        void release();
        std::shared_ptr<Statement> statement_;
    };

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) and brings the schema up to date. Empty on success.
    QString open(const QString& path);
    QString open(const DatabaseLocation& location);

    const SqlDialect& dialect() const { return dialect_; }
    // The PostgreSQL password open() read, for another connection of this process.
    QString postgres_password() const { return password_; }
    // The schema version the database is at once open() succeeded.
    int schema_version() const { return version_; }
    // The schema version this build brings a database to.
    static int latest_schema_version();

    // The executed statement, or nothing when it failed (the failure also
    // dooms the transaction that is running).
    Rows exec(const QString& sql, const QVariantList& args = {});
    // The first column of the first row, or `fallback`.
    QVariant scalar(const QString& sql, const QVariantList& args = {},
                    const QVariant& fallback = {});

    // Runs `body` in one write transaction: it is committed only when `body`
    // answers true and none of its statements failed; otherwise nothing of it stays.
    bool transaction(const std::function<bool()>& body);

    // How many writes so far may or may not have been stored: the PostgreSQL
    // connection was lost after the write (or its COMMIT) was sent and before
    // its answer came. Such a write is never sent again.
    qint64 unknown_outcomes() const { return unknown_outcomes_; }

    // How many statements this connection has prepared so far (a reopened
    // connection prepares its statements again), for tests and benchmarks.
    qint64 statements_prepared() const { return statements_prepared_; }

private:
    QString open_sqlite(const QString& path);
    QString open_postgres(const DatabaseLocation::Postgres& postgres);
    QString migrate();
    Rows run(const QString& sql, const QVariantList& args);
    std::shared_ptr<Statement> prepared(const QString& sql);
    void failed(const QSqlQuery& query);
    bool lost();
    bool reopen();
    static bool changes_nothing(const QString& sql);
    void outcome_unknown();

    QString connection_;
    bool doomed_ = false;
    bool in_transaction_ = false;
    int version_ = 0;
    qint64 unknown_outcomes_ = 0;
    QString password_;
    SqlDialect dialect_;
    // Idle statements are those no Rows holds. A statement run again while its
    // earlier rows are still being read gets a second prepared copy.
    QHash<QString, std::vector<std::shared_ptr<Statement>>> statements_;
    qint64 statements_prepared_ = 0;
};
