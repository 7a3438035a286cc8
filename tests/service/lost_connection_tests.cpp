// Writes whose PostgreSQL connection is cut while they commit: the service
// must not claim they were stored, nor keep that claim for a retry.
#include "service_test.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

// Pads to 32 hex digits, so `key_of(1)` is thirty-one zeros and a 1. Equal numbers give equal
// keys, which lets a retry repeat its key exactly.
QString key_of(int n) {
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

} // namespace

// Each test first puts the slow trigger on one table, then starts the poll, then posts the write.
// The poll has to be running before the post, because the post does not return until the commit is
// cut.
class LostConnectionTests : public ServiceTest {
    Q_OBJECT

    // Every insert into `table` makes its transaction's COMMIT take a few
    // seconds, long enough to cut the connection in the middle of it.
    bool slow_commits_on(const QString& table) {
        // The trigger is deferred, so the sleep happens inside COMMIT and not in the INSERT. The
        // function has to exist before the trigger names it, hence the order of the two
        // statements.
        return service->sql(QStringLiteral(
                   "CREATE OR REPLACE FUNCTION slow_commit() RETURNS trigger LANGUAGE plpgsql "
                   "AS $$BEGIN PERFORM pg_sleep(4); RETURN NULL; END$$")) &&
               service->sql(QStringLiteral("CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT "
                                           "ON %1 DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                                           "EXECUTE FUNCTION slow_commit()")
                                .arg(table));
    }

    // Terminates the service's connection as soon as it sleeps in a COMMIT.
    void cut_the_committing_connection(bool& cut) {
        auto* poll = new QTimer(this);
        QElapsedTimer clock;
        clock.start();
        // `cut` is captured by reference, so the caller's variable must live until the timer
        // stops. `clock` is copied with its start time.
        connect(poll, &QTimer::timeout, this, [this, poll, clock, &cut] {
            // Only a sleeping session matches, which keeps the session running this query from
            // ending itself. COUNT turns the terminated rows into a number, and 0 means no commit
            // has reached its sleep yet.
            cut = service
                      ->sql_value(QStringLiteral(
                          "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                          "datname = current_database() AND wait_event = 'PgSleep'"))
                      .toInt() > 0;
            // After ten seconds without a match the poll gives up and `cut` stays false, so the
            // test fails at its own check.
            if (cut || clock.elapsed() > 10'000) {
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start(50);
    }

private slots:
    void initTestCase() {
        // A skip in `initTestCase` skips the whole class.
        if (!ServiceHarness::on_postgres())
            QSKIP("needs the PostgreSQL cluster of scripts/test (ZORVIK_TEST_POSTGRES)");
    }

    void a_message_whose_commit_was_cut_is_not_answered_as_sent() {
        const QString from = service->make_user(QStringLiteral("cut_from"), QStringLiteral("甲"));
        const QString to = service->make_user(QStringLiteral("cut_to"), QStringLiteral("乙"));
        QVERIFY(service->befriend(from, to));
        QVERIFY(slow_commits_on(QStringLiteral("messages")));
        const ServiceHarness::Headers key{{"Idempotency-Key", key_of(1).toLatin1()}};
        const QJsonObject message{{QStringLiteral("peer"), service->user_id(to)},
                                  {QStringLiteral("body"), QStringLiteral("在吗")},
                                  {QStringLiteral("nonce"), key_of(2)}};

        bool cut = false;
        cut_the_committing_connection(cut);
        const ServiceReply lost = service->post(QStringLiteral("send"), message, from, key);
        QVERIFY(cut);
        QCOMPARE(lost.status, 503);
        QCOMPARE(lost.error(), QStringLiteral("服务暂时无法确认是否已保存，请稍后查看后再试"));
        // No row is left: the cut came before the commit took effect, so "sent" would have been
        // untrue.
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(*) FROM messages")).toInt(), 0);

        // The unconfirmed answer was not kept: the retry sends the message.
        QVERIFY(service->sql(QStringLiteral("DROP TRIGGER slow_commit ON messages")));
        // Body, nonce and key are the same as before. One row afterwards shows the retry was
        // stored, and stored once.
        const ServiceReply retry = service->post(QStringLiteral("send"), message, from, key);
        QVERIFY2(retry.ok(), retry.body.constData());
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(*) FROM messages")).toInt(), 1);
    }

    void a_registration_whose_commit_was_cut_gives_no_token() {
        QVERIFY(slow_commits_on(QStringLiteral("users")));
        const QJsonObject account{{QStringLiteral("username"), QStringLiteral("cut_user")},
                                  {QStringLiteral("password"), QStringLiteral("secret1")}};
        bool cut = false;
        cut_the_committing_connection(cut);
        const ServiceReply lost = service->post(QStringLiteral("register"), account);
        QVERIFY(cut);
        QCOMPARE(lost.status, 503);
        QVERIFY(!lost.json.contains(QStringLiteral("token")));
        QCOMPARE(service->sql_value(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 0);

        // The service goes on on a fresh connection.
        QVERIFY(service->sql(QStringLiteral("DROP TRIGGER slow_commit ON users")));
        // The same name can be registered, since the rolled-back insert left it free.
        QVERIFY(!service->register_user(QStringLiteral("cut_user")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(LostConnectionTests)
#include "lost_connection_tests.moc"
