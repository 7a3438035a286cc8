#pragma once

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <QCoroTask>

#include <functional>
#include <limits>
#include <map>

// The one source of time of the app: monotonic milliseconds for timers and
// throttles, Unix seconds for stamps, and timers that fire on it. Tests hand
// the app a ManualClock and move time themselves, so nothing sleeps for real.
class Clock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual qint64 now_ms() const = 0;
    virtual qint64 unix_seconds() const = 0;
    // Runs `action` once after `ms` milliseconds unless `context` is gone by then.
    virtual void after(qint64 ms, QObject* context, std::function<void()> action) = 0;
    // Runs `action` once now_ms() has reached `due_ms`, unless `context` is
    // gone by then: a timer that wakes early is armed again for the rest.
    void at(qint64 due_ms, QObject* context, std::function<void()> action);
    // Resumes the caller after `ms` milliseconds.
    QCoro::Task<> sleep(qint64 ms);
};

// Its timers are precise and never run before their time: Qt lets a coarse
// timer of a few seconds fire up to 5 % early, and rounds long ones to whole
// seconds.
class SystemClock final : public Clock {
    Q_OBJECT
public:
    using Clock::Clock;
    qint64 now_ms() const override;
    qint64 unix_seconds() const override;
    void after(qint64 ms, QObject* context, std::function<void()> action) override;
};

class ManualClock final : public Clock {
    Q_OBJECT
public:
    explicit ManualClock(qint64 start_ms = 1'000'000, qint64 unix_start = 1'798'000'000,
                         QObject* parent = nullptr);
    qint64 now_ms() const override { return now_; }
    qint64 unix_seconds() const override { return unix_start_ + (now_ - start_) / 1000; }
    void after(qint64 ms, QObject* context, std::function<void()> action) override;
    // Moves time forward, running every timer that falls due on the way in order.
    void advance(qint64 ms);
    int pending_timers() const { return int(timers_.size()); }
    // From now on, timers of `min_ms` or more wake `early_ms` before their
    // time, as coarse system timers do.
    void wake_early(qint64 min_ms, qint64 early_ms);

private:
    struct Timer {
        QPointer<QObject> context;
        std::function<void()> action;
    };
    qint64 start_;
    qint64 now_;
    qint64 unix_start_;
    qint64 early_from_ms_ = std::numeric_limits<qint64>::max();
    qint64 early_by_ms_ = 0;
    std::multimap<qint64, Timer> timers_;
};
