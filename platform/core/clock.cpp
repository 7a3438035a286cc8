#include "clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoroSignal>

namespace {

class Waker : public QObject {
    Q_OBJECT
signals:
    void fired();
};

} // namespace

QCoro::Task<> Clock::sleep(qint64 ms) {
    Waker waker;
    after(ms, &waker, [&waker] { emit waker.fired(); });
    co_await qCoro(&waker, &Waker::fired);
}

qint64 SystemClock::now_ms() const {
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Offset so that 0, the start value of every "next time" field, is always in the past.
    return started.elapsed() + 1'000'000;
}

qint64 SystemClock::unix_seconds() const {
    return QDateTime::currentSecsSinceEpoch();
}

void SystemClock::after(qint64 ms, QObject* context, std::function<void()> action) {
    QTimer::singleShot(std::chrono::milliseconds(qMax<qint64>(0, ms)), context, std::move(action));
}

ManualClock::ManualClock(qint64 start_ms, qint64 unix_start, QObject* parent)
    : Clock(parent), start_(start_ms), now_(start_ms), unix_start_(unix_start) {}

void ManualClock::after(qint64 ms, QObject* context, std::function<void()> action) {
    timers_.emplace(now_ + qMax<qint64>(0, ms), Timer{context, std::move(action)});
}

void ManualClock::advance(qint64 ms) {
    const qint64 target = now_ + ms;
    while (!timers_.empty() && timers_.begin()->first <= target) {
        auto node = timers_.extract(timers_.begin());
        now_ = node.key();
        if (node.mapped().context)
            node.mapped().action();
    }
    now_ = target;
}

#include "clock.moc"
