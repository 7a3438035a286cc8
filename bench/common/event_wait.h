#pragma once

// Waiting in the load benchmarks: the thread sleeps until an event arrives
// instead of spinning, so the clients leave the cores to the service they
// measure. `processEvents` with a time limit returns at once when nothing is
// pending; a coarse timer bounds each sleep so that the deadline is seen.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace bench {

inline bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace bench
