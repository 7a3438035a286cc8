#pragma once

#include <QString>
#include <QStringList>

// Where the SQL of SQLite and PostgreSQL differ, in one place. The service's
// statements are written for SQLite; for PostgreSQL they are rewritten here
// once (schema types, the few functions that differ) and the transaction and
// schema-version statements are chosen here.
class SqlDialect {
public:
    enum class Kind { Sqlite, Postgres };
    explicit SqlDialect(Kind kind = Kind::Sqlite) : kind_(kind) {}

    Kind kind() const { return kind_; }
    bool postgres() const { return kind_ == Kind::Postgres; }

    // A statement of the data-access code as this engine reads it.
    QString statement(const QString& sql) const;
    // The statements of one schema step as this engine reads them.
    QStringList schema_step(const QString& ddl, bool first) const;

    // Starts a write transaction that excludes every other writer of the
    // database, in this process or any other, until it ends.
    QStringList begin() const;
    // Run inside the migration's transaction before the version is read.
    QStringList version_setup() const;
    QString read_version() const;
    QStringList write_version(int version) const;

private:
    Kind kind_;
};
