#pragma once

#include <coroutine>
#include <utility>
#include <vector>

// Coroutines that wait for one moment, resumed by wake() at once and in the
// order they came. Unlike waiting for a signal, which QCoro resumes through
// a queued call that is dropped when the sender goes, wake() answers every
// waiter even while the app is being torn down.
class Waiters {
public:
    struct Awaiter {
        Waiters& waiters;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { waiters.waiting_.push_back(waiting); }
        void await_resume() const noexcept {}
    };

    Awaiter wait() { return Awaiter{*this}; }
    void wake() {
        const std::vector<std::coroutine_handle<>> waiting = std::exchange(waiting_, {});
        for (const std::coroutine_handle<> coroutine : waiting)
            coroutine.resume();
    }

private:
    std::vector<std::coroutine_handle<>> waiting_;
};
