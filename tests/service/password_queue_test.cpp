#include "passwords.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

// Work stands in for a hash: it sleeps, so the machine's load does not change
// how long it takes.
class PasswordQueueTests : public QObject {
    Q_OBJECT

    static std::function<QString()> sleeping(int ms) {
        return [ms] {
            QThread::msleep(ulong(ms));
            return QStringLiteral("done");
        };
    }

    // Queues work until the queue says it is busy; answers how many it took.
    static int fill(Passwords& passwords, int work_ms, int& finished) {
        int queued = 0;
        while (!passwords.busy() && queued < Passwords::MAX_WAITING) {
            passwords.run(&passwords, sleeping(work_ms),
                          [&finished](const QString&) { ++finished; });
            ++queued;
        }
        return queued;
    }

private slots:
    void slow_work_makes_the_queue_refuse_long_before_it_is_full() {
        Passwords passwords(nullptr, 1000);
        int finished = 0;
        passwords.run(&passwords, sleeping(200), [&finished](const QString&) { ++finished; });
        QTRY_COMPARE(finished, 1);

        const int parallel = qBound(1, QThread::idealThreadCount(), 4);
        const int queued = fill(passwords, 200, finished);
        // 200 ms a piece on at most four threads: about five a thread fit in a second.
        QVERIFY2(queued <= 5 * parallel + 1, qPrintable(QString::number(queued)));
        QVERIFY(queued >= 1);
        QVERIFY(passwords.expected_wait_ms() > 1000);

        // Once the queue has drained, new work is taken again.
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1 + queued, 10'000);
        QVERIFY(!passwords.busy());
    }

    void quick_work_fills_the_queue_up_to_its_bound() {
        Passwords passwords(nullptr, 8000);
        int finished = 0;
        passwords.run(&passwords, sleeping(1), [&finished](const QString&) { ++finished; });
        QTRY_COMPARE(finished, 1);
        QCOMPARE(fill(passwords, 1, finished), Passwords::MAX_WAITING);
        QVERIFY(passwords.busy());
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1 + Passwords::MAX_WAITING, 10'000);
        QVERIFY(!passwords.busy());
    }

    void work_that_slows_down_is_followed() {
        Passwords passwords(nullptr, 1000);
        int finished = 0;
        for (int i = 0; i < 4; ++i)
            passwords.run(&passwords, sleeping(1), [&finished](const QString&) { ++finished; });
        QTRY_COMPARE(finished, 4);
        const qint64 quick = passwords.expected_wait_ms();
        for (int i = 0; i < 4; ++i)
            passwords.run(&passwords, sleeping(300), [&finished](const QString&) { ++finished; });
        QTRY_COMPARE_WITH_TIMEOUT(finished, 8, 5000);
        QVERIFY2(
            passwords.expected_wait_ms() > 10 * quick + 50,
            qPrintable(QStringLiteral("%1 then %2").arg(quick).arg(passwords.expected_wait_ms())));
    }
};

QTEST_GUILESS_MAIN(PasswordQueueTests)
#include "password_queue_test.moc"
