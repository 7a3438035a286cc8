// The service's database keeps each connection's prepared statements and runs
// them again: in SQLite, and in PostgreSQL when ZORVIK_TEST_POSTGRES names a cluster.
#include "database.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// An unset variable and one holding only blanks both come out empty, and empty is what sends the
// tests to SQLite.
QString cluster() {
    return qEnvironmentVariable("ZORVIK_TEST_POSTGRES").trimmed();
}

// Reads blank-separated key=value words: "host=db1 port=5433 user=zt" fills three fields. Words
// with other keys are skipped, and a field whose key is absent keeps the struct's default. The
// database always comes from the argument, so naming one in the variable has no effect.
DatabaseLocation::Postgres cluster_location(const QString& database) {
    DatabaseLocation::Postgres postgres;
    for (const QString& word : cluster().split(u' ', Qt::SkipEmptyParts)) {
        const QString key = word.section(u'=', 0, 0);
        // Takes everything after the first '=', so a value may contain further '=' signs.
        const QString value = word.section(u'=', 1);
        if (key == u"host")
            postgres.host = value;
        else if (key == u"port")
            postgres.port = value.toInt();
        else if (key == u"user")
            postgres.user = value;
    }
    postgres.database = database;
    return postgres;
}

// Runs one statement on the cluster's maintenance database.
bool on_cluster(const QString& statement) {
    // Qt registers connections by name, so a fresh UUID keeps this one from replacing another
    // connection.
    const QString name = QUuid::createUuid().toString();
    bool ok = false;
    {
        const DatabaseLocation::Postgres where = cluster_location(QStringLiteral("postgres"));
        // The handle and the temporary query live only in this inner block. Both must be gone
        // before removeDatabase(), or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(where.host);
        db.setPort(where.port);
        db.setUserName(where.user);
        db.setDatabaseName(where.database);
        // The statement is tried only when the connection opened, so false means that either step
        // failed. It runs outside a transaction block, which CREATE DATABASE and DROP DATABASE
        // require.
        ok = db.open() && QSqlQuery(db).exec(statement);
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

// Each test starts with an empty kept_probe table: init() makes a new database and cleanup() drops
// the PostgreSQL one. The tests then compare the change in statements_prepared() around the calls
// they make.
class DatabaseTests : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Name of this test's own database on the cluster; empty means the test runs in SQLite, and
    // tests branch or skip on that.
    QString postgres_;
    std::unique_ptr<Database> db_;

    // Returns an error text, empty on success. Within one test every Database opened here gets the
    // same location, which is how a test obtains a second connection to the same data.
    QString open(Database& db) {
        DatabaseLocation location;
        location.sqlite_path = dir_.filePath(QStringLiteral("service.db"));
        if (!postgres_.isEmpty())
            location.postgres = cluster_location(postgres_);
        return db.open(location);
    }

    // PostgreSQL lists in pg_prepared_statements only what the asking session prepared, so the
    // question has to go through db_. The pattern is bound as a value: the text of this query does
    // not contain "kept_probe", and so it does not count itself.
    qint64 server_side_statements() {
        return db_
            ->scalar(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE "
                                    "statement LIKE ?"),
                     {QStringLiteral("%kept_probe%")})
            .toLongLong();
    }

    // Uses the same SQL text for every row, so later calls can reuse the kept statement. False
    // comes back for a taken id or a taken name, and several tests provoke the latter on purpose.
    bool insert(qint64 id, const QString& name) {
        return bool(
            db_->exec(QStringLiteral("INSERT INTO kept_probe(id, name) VALUES(?, ?)"), {id, name}));
    }

    // Sorted by id, so the expected lists follow the ids and not the order of insertion. A query
    // that fails gives an empty list.
    QStringList names() {
        QStringList found;
        auto rows = db_->exec(QStringLiteral("SELECT name FROM kept_probe ORDER BY id"));
        while (rows && rows->next())
            found << rows->value(0).toString();
        return found;
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        // The directory outlives the single test, so the previous test's file has to go before the
        // table is created again. The result is ignored because the first test finds no file.
        QFile::remove(dir_.filePath(QStringLiteral("service.db")));
        if (!cluster().isEmpty()) {
            // The prefix plus 20 hex digits makes 23 characters that start with a letter, so the
            // name can stand unquoted in CREATE DATABASE and DROP DATABASE.
            postgres_ = QStringLiteral("zt_") + QUuid::createUuid().toString(QUuid::Id128).left(20);
            QVERIFY(on_cluster(QStringLiteral("CREATE DATABASE %1").arg(postgres_)));
        }
        db_ = std::make_unique<Database>();
        QCOMPARE(open(*db_), QString());
        QVERIFY(db_->exec(QStringLiteral(
            "CREATE TABLE kept_probe(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)")));
    }

    void cleanup() {
        // The test's own Database goes first. PostgreSQL will not drop a database that still has
        // sessions, so FORCE ends whichever are left.
        db_.reset();
        if (!postgres_.isEmpty())
            QVERIFY(on_cluster(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(postgres_)));
        postgres_.clear();
    }

    void a_statement_run_again_is_prepared_once() {
        // Read after init(), so creating the table is not part of the difference.
        const qint64 before = db_->statements_prepared();
        for (int i = 1; i <= 20; ++i)
            QVERIFY(insert(i, QStringLiteral("p%1").arg(i)));
        // Twenty inserts share one text and cost one preparation; the twenty selects below share
        // another, which makes two in all.
        QCOMPARE(db_->statements_prepared(), before + 1);
        for (int i = 1; i <= 20; ++i)
            QCOMPARE(db_->scalar(QStringLiteral("SELECT name FROM kept_probe WHERE id = ?"), {i})
                         .toString(),
                     QStringLiteral("p%1").arg(i));
        QCOMPARE(db_->statements_prepared(), before + 2);
        // The server agrees with the counter: the INSERT and the SELECT. The CREATE TABLE from
        // init() also names kept_probe, but PostgreSQL cannot prepare such a statement.
        if (!postgres_.isEmpty())
            QCOMPARE(server_side_statements(), 2);
    }

    void rows_still_read_are_not_disturbed_by_the_same_statement() {
        if (!postgres_.isEmpty())
            QSKIP("Qt fetches a PostgreSQL result row by row over the connection; any other "
                  "statement on it ends that result");
        for (int i = 1; i <= 3; ++i)
            QVERIFY(insert(i, QStringLiteral("n%1").arg(i)));
        const QString sql = QStringLiteral("SELECT id FROM kept_probe WHERE id >= ? ORDER BY id");
        QList<qint64> outer, inner;
        {
            // The outer read yields 1, 2, 3, and during each of its rows the same text runs again
            // with 3 bound. Were both served by one statement, the new binding would reset the
            // outer read and the loop would not see its remaining rows.
            auto rows = db_->exec(sql, {1});
            QVERIFY(rows);
            while (rows->next()) {
                outer << rows->value(0).toLongLong();
                auto again = db_->exec(sql, {3});
                QVERIFY(again && again->next());
                inner << again->value(0).toLongLong();
            }
        }
        QCOMPARE(outer, QList<qint64>({1, 2, 3}));
        QCOMPARE(inner, QList<qint64>({3, 3, 3}));
        // Both copies are idle now: neither is prepared a third time.
        const qint64 prepared = db_->statements_prepared();
        // Each result is dropped with its rows unread before the next pass, so the statement must
        // become reusable without being read to the end.
        for (int i = 0; i < 5; ++i)
            QVERIFY(db_->exec(sql, {2}));
        QCOMPARE(db_->statements_prepared(), prepared);
    }

    void a_failed_run_leaves_the_statement_usable() {
        QVERIFY(insert(1, QStringLiteral("same")));
        // Taken once the INSERT is prepared; the refused run and the good one after it must both
        // reuse that statement.
        const qint64 prepared = db_->statements_prepared();
        QVERIFY(!insert(2, QStringLiteral("same"))); // the name is taken
        QVERIFY(insert(3, QStringLiteral("other")));
        QCOMPARE(db_->statements_prepared(), prepared);
        // Inside a transaction the failure dooms it, and the statement still works after.
        const auto doomed = [&](qint64 id) {
            // The body returns true, asking for a commit, although its second insert hits the
            // taken name "same". The transaction must still report failure and undo the first
            // insert, so "doomed" never shows up in names().
            return db_->transaction([&] {
                insert(id, QStringLiteral("doomed"));
                insert(id + 1, QStringLiteral("same"));
                return true;
            });
        };
        const auto stored = [&](qint64 id) {
            return db_->transaction([&] { return insert(id, QStringLiteral("n%1").arg(id)); });
        };
        QVERIFY(!doomed(10));
        QVERIFY(stored(20));
        // Taken after one failed and one successful transaction, so whatever the first round had
        // to prepare is already counted. The second round must add nothing.
        const qint64 settled = db_->statements_prepared();
        QVERIFY(!doomed(30));
        QVERIFY(stored(40));
        QCOMPARE(db_->statements_prepared(), settled);
        QCOMPARE(names(), QStringList({QStringLiteral("same"), QStringLiteral("other"),
                                       QStringLiteral("n20"), QStringLiteral("n40")}));
    }

    void a_refused_transaction_keeps_its_connection() {
        if (postgres_.isEmpty())
            QSKIP("only a PostgreSQL connection is reopened (ZORVIK_TEST_POSTGRES)");
        QVERIFY(insert(1, QStringLiteral("same")));
        const QString pid = QStringLiteral("SELECT pg_backend_pid()");
        // The backend's process id identifies the session: the same number later means that the
        // connection was not reopened.
        const qint64 before = db_->scalar(pid).toLongLong();
        const qint64 prepared = db_->statements_prepared();
        // The duplicate key makes Qt print a warning. QTest would also fail the test if this
        // announced message did not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("duplicate key")));
        QVERIFY(!db_->transaction([&] { return insert(2, QStringLiteral("same")); }));
        QCOMPARE(db_->scalar(pid).toLongLong(), before);
        QVERIFY(db_->transaction([&] { return insert(3, QStringLiteral("other")); }));
        QCOMPARE(db_->statements_prepared(), prepared);
        QCOMPARE(names(), QStringList({QStringLiteral("same"), QStringLiteral("other")}));
        // The server answered with a clear refusal, so the outcome is known and must not be
        // counted here.
        QCOMPARE(db_->unknown_outcomes(), 0);
    }

    void a_statement_that_cannot_be_prepared_is_not_kept() {
        const QString bad = QStringLiteral("SELECT missing FROM kept_probe WHERE id = ?");
        const qint64 prepared = db_->statements_prepared();
        QVERIFY(!db_->exec(bad, {1}));
        QVERIFY(!db_->exec(bad, {1}));
        // The counter rises for failed attempts too. Two runs of the bad text add two, which shows
        // that the failed statement was tried afresh and not kept.
        QCOMPARE(db_->statements_prepared(), prepared + 2);
        QVERIFY(insert(1, QStringLiteral("after")));
        QCOMPARE(names(), QStringList{QStringLiteral("after")});
    }

    void unread_rows_do_not_hold_back_another_connection() {
        for (int i = 1; i <= 3; ++i)
            QVERIFY(insert(i, QStringLiteral("r%1").arg(i)));
        QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM kept_probe WHERE id > ?"), {0})
                     .toInt(),
                 3);
        {
            // One of three rows is read and the result is then dropped. In SQLite an unfinished
            // SELECT keeps its read transaction open, which could block the other writer or leave
            // this connection on an old snapshot.
            auto rows = db_->exec(QStringLiteral("SELECT id FROM kept_probe WHERE id > ?"), {0});
            QVERIFY(rows && rows->next());
        }
        // A writer on another connection commits, and this one sees it at once.
        Database other;
        QCOMPARE(open(other), QString());
        QVERIFY(other.exec(QStringLiteral("INSERT INTO kept_probe(id, name) VALUES(?, ?)"),
                           {4, QStringLiteral("r4")}));
        // The same text as the first count, now giving 3 + 1 = 4, so the reused statement must not
        // answer from an earlier state.
        QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM kept_probe WHERE id > ?"), {0})
                     .toInt(),
                 4);
    }

    void a_reopened_connection_prepares_its_statements_again() {
        if (postgres_.isEmpty())
            QSKIP("only a PostgreSQL connection is reopened (ZORVIK_TEST_POSTGRES)");
        QVERIFY(insert(1, QStringLiteral("before")));
        QCOMPARE(server_side_statements(), 1);
        const qint64 prepared = db_->statements_prepared();
        // The server ends this connection, as a restart would.
        const qint64 pid = db_->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        // Sent over a separate connection to the maintenance database, so the session being ended
        // is not the one that asks.
        QVERIFY(on_cluster(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
        // pg_terminate_backend only signals the process; the pause gives the session time to end.
        QTest::qWait(200);
        // The first use after the loss must succeed without help from the caller, and the row
        // stored before is still there.
        QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM kept_probe WHERE id > ?"), {0})
                     .toInt(),
                 1);
        QVERIFY(insert(2, QStringLiteral("after")));
        QCOMPARE(names(), QStringList({QStringLiteral("before"), QStringLiteral("after")}));
        // The count and the insert each need preparing on the new connection. This is a lower
        // bound, so extra attempts during the reconnect do not fail the test.
        QVERIFY(db_->statements_prepared() >= prepared + 2);
        QCOMPARE(server_side_statements(), 2);
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(DatabaseTests)
#include "database_tests.moc"
