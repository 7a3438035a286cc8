#include "core/clock.h"
#include "support/wait.h"

#include <QTest>

// The limits of the service client (12 s per action, 3 s between connection
// attempts, 12 hours between renewals) are only as good as the timers under them.
class ClockTest : public QObject {
    Q_OBJECT

private slots:
    void system_timers_never_fire_before_their_time() {
        // Qt lets coarse timers of a few seconds fire up to 5 % early; twenty
        // of them between 2 and 3 s nearly always show it.
        SystemClock clock;
        QObject context;
        QList<qint64> early;
        int fired = 0;
        for (int i = 0; i < 20; ++i) {
            const qint64 due = clock.now_ms() + 2'050 + 47 * i;
            clock.after(due - clock.now_ms(), &context, [&, due] {
                ++fired;
                if (clock.now_ms() < due)
                    early.append(clock.now_ms() - due);
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(fired, 20, 10'000);
        QCOMPARE(early, QList<qint64>());
    }

    void a_deadline_timer_that_wakes_early_waits_for_the_rest() {
        ManualClock clock;
        clock.wake_early(20'000, 500);
        QObject context;
        QList<qint64> runs;
        const qint64 due = clock.now_ms() + 30'000;
        clock.at(due, &context, [&] { runs.append(clock.now_ms()); });
        clock.advance(29'999);
        QCOMPARE(runs, QList<qint64>());
        clock.advance(1);
        QCOMPARE(runs, QList<qint64>{due});
        clock.advance(60'000);
        QCOMPARE(runs.size(), 1);
    }

    void a_timer_whose_context_is_gone_never_runs() {
        ManualClock manual;
        SystemClock system;
        bool ran = false;
        {
            QObject context;
            manual.at(manual.now_ms() + 10, &context, [&] { ran = true; });
            system.after(10, &context, [&] { ran = true; });
        }
        manual.advance(20);
        test::expect_nothing_more_for(50);
        QVERIFY(!ran);
    }
};

QTEST_MAIN(ClockTest)
#include "clock_test.moc"
