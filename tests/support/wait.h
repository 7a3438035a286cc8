#pragma once

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>

// Runs the event loop until `task` is done or `timeout_ms` have passed. A
// task that throws or never finishes answers an empty optional (false for
// Task<>) instead of hanging the test.
namespace test {

namespace detail {

template <typename T> struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    QEventLoop loop;
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
    }
    outcome->loop.quit();
}

} // namespace detail

template <typename T> auto wait_for(QCoro::Task<T>&& task, int timeout_ms = 10000) {
    auto outcome = std::make_shared<detail::Outcome<T>>();
    detail::drive<T>(std::move(task), outcome);
    if (!outcome->value) {
        QTimer::singleShot(timeout_ms, &outcome->loop, [o = outcome.get()] { o->loop.quit(); });
        outcome->loop.exec();
    }
    if constexpr (std::is_void_v<T>)
        return outcome->value.has_value();
    else
        return outcome->value;
}

// For checks that something did NOT happen (a second request, a late answer
// applied, a signal after the last one): lets `ms` pass with the event loop
// running. Wait for what does happen with QTRY_* or wait_for instead.
inline void expect_nothing_more_for(int ms) {
    QTest::qWait(ms);
}

// One turn of the event loop: what was posted for later (a deferred show, a
// queued call) has run.
inline void let_posted_events_run() {
    QTest::qWait(0);
}

// Lets the layouts a change asked for run (they are posted, and may post more).
inline void let_the_layout_settle() {
    QTest::qWait(20);
}

} // namespace test
