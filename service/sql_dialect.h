#pragma once

#include <QString>
#include <QStringList>

// Which engine the database is, and the SQL that differs between SQLite and
// PostgreSQL for the whole database: the schema's types (the schema is
// written for SQLite and its types are replaced for PostgreSQL), the
// transactions and the schema version. A statement of the data-access code
// that differs is spelled for each engine where it is used.
class SqlDialect {
public:
    enum class Kind { Sqlite, Postgres };
    explicit SqlDialect(Kind kind = Kind::Sqlite) : kind_(kind) {}

    Kind kind() const { return kind_; }
    bool postgres() const { return kind_ == Kind::Postgres; }

    // The statements of one schema step as this engine reads them.
    QStringList schema_step(const QString& ddl, bool first) const;
    // The statements of a script, one per `;`.
    static QStringList split(const QString& script);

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
