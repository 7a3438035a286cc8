#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// The service's SQLite database in WAL mode, so that the operator's commands
// can write while the service runs. Every statement is prepared and takes its
// values as bound parameters.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) and brings the schema up to date. Empty on success.
    QString open(const QString& path);

    // The executed statement, or nothing when it failed (the failure also
    // dooms the transaction that is running).
    std::optional<QSqlQuery> exec(const QString& sql, const QVariantList& args = {});
    // The first column of the first row, or `fallback`.
    QVariant scalar(const QString& sql, const QVariantList& args = {},
                    const QVariant& fallback = {});

    // Runs `body` in one write transaction: it is committed only when `body`
    // answers true and none of its statements failed; otherwise nothing of it stays.
    bool transaction(const std::function<bool()>& body);

private:
    QString migrate();

    QString connection_;
    bool doomed_ = false;
    bool in_transaction_ = false;
};
