/*
 * Supplies the app's timers in two forms: one runs on Qt's event loop and a monotonic counter, the
 * other on a number that moves only when advance is called. The shared at and sleep are built on
 * the virtual after, so they behave alike on both. Each timer is tied to a context object and is
 * dropped when that object is gone.
 */
#include "clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoroSignal>

namespace {

// Gives sleep a signal to await.
class Waker : public QObject {
    Q_OBJECT
signals:
    void fired();
};

qint64 monotonic_ms() {
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Offset so that 0, the start value of every "next time" field, is always in the past.
    return started.elapsed() + 1'000'000;
}

void run_at(qint64 due, QObject* context, std::function<void()> action) {
    const auto wait = std::chrono::milliseconds(qMax<qint64>(0, due - monotonic_ms()));
    QTimer::singleShot(wait, Qt::PreciseTimer, context,
                       [due, context, action = std::move(action)]() mutable {
                           // A wake-up before the due time arms a new timer for the rest instead
                           // of running the action.
                           if (monotonic_ms() < due)
                               return run_at(due, context, std::move(action));
                           action();
                       });
}

} // namespace

void Clock::at(qint64 due_ms, QObject* context, std::function<void()> action) {
    const QPointer<Clock> clock = this;
    after(due_ms - now_ms(), context,
          [clock, due_ms, context, action = std::move(action)]() mutable {
              // The callback needs the clock to read the time, and the context may outlive it; in
              // that case the action is dropped.
              if (!clock)
                  return;
              if (clock->now_ms() < due_ms)
                  return clock->at(due_ms, context, std::move(action));
              action();
          });
}

QCoro::Task<> Clock::sleep(qint64 ms) {
    // The waker lives in the coroutine's frame and is also the timer's context, so destroying a
    // suspended coroutine cancels its wake-up.
    Waker waker;
    after(ms, &waker, [&waker] { emit waker.fired(); });
    co_await qCoro(&waker, &Waker::fired);
}

qint64 SystemClock::now_ms() const {
    return monotonic_ms();
}

qint64 SystemClock::unix_seconds() const {
    return QDateTime::currentSecsSinceEpoch();
}

void SystemClock::after(qint64 ms, QObject* context, std::function<void()> action) {
    run_at(monotonic_ms() + qMax<qint64>(0, ms), context, std::move(action));
}

ManualClock::ManualClock(qint64 start_ms, qint64 unix_start, QObject* parent)
    : Clock(parent), start_(start_ms), now_(start_ms), unix_start_(unix_start) {}

void ManualClock::after(qint64 ms, QObject* context, std::function<void()> action) {
    ms = qMax<qint64>(0, ms);
    // The early wake is capped at ms - 1, so a timer still takes at least 1 ms and at() makes
    // progress when it arms again. After wake_early(2000, 250), a wait of 5000 fires at 4750,
    // while one of 1000 is left exact.
    const qint64 early = ms >= early_from_ms_ ? qMin(early_by_ms_, ms - 1) : 0;
    timers_.emplace(now_ + ms - early, Timer{context, std::move(action)});
}

void ManualClock::wake_early(qint64 min_ms, qint64 early_ms) {
    early_from_ms_ = min_ms;
    early_by_ms_ = early_ms;
}

void ManualClock::advance(qint64 ms) {
    const qint64 target = now_ + ms;
    while (!timers_.empty() && timers_.begin()->first <= target) {
        // The timer leaves the map before its action runs, so the action may add timers; those due
        // by the target still run in this call. Time stands at each timer's own due moment while
        // its action runs.
        auto node = timers_.extract(timers_.begin());
        now_ = node.key();
        if (node.mapped().context)
            node.mapped().action();
    }
    now_ = target;
}

#include "clock.moc"
