#pragma once

#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>

// What a button does when pressed. An action may belong to an object: once
// that object is gone the action does nothing, so a button that outlives the
// screen flow it was built for cannot call into a destroyed object.
class Action {
public:
    Action() = default;
    Action(std::nullptr_t) {}
    template <std::invocable F> Action(F run) : run_(std::move(run)) {}
    template <std::invocable F>
    Action(QObject* owner, F run) : run_(std::move(run)), owner_(owner), owned_(true) {}

    bool empty() const { return !run_; }
    bool gone() const { return owned_ && !owner_; }
    void operator()() const {
        if (run_ && !gone())
            run_();
    }

private:
    std::function<void()> run_;
    QPointer<QObject> owner_;
    bool owned_ = false;
};
