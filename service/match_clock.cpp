#include "match_clock.h"

#include <QDateTime>

namespace {

// Far deadlines are checked again after this long, so a timer never waits
// past a change of the wall clock by more than it.
constexpr qint64 LONGEST_WAIT_MS = 60'000;

} // namespace

MatchClock::MatchClock(Expired expired, QObject* parent)
    : QObject(parent), expired_(std::move(expired)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &MatchClock::fire);
}

void MatchClock::arm(const QString& match_id, qint64 deadline_ms) {
    if (const auto old = by_match_.constFind(match_id); old != by_match_.cend()) {
        due_.remove(*old, match_id);
        by_match_.erase(old);
    }
    if (deadline_ms > 0) {
        by_match_.insert(match_id, deadline_ms);
        due_.insert(deadline_ms, match_id);
    }
    schedule();
}

void MatchClock::schedule() {
    if (due_.isEmpty()) {
        timer_.stop();
        return;
    }
    const qint64 wait = due_.firstKey() - QDateTime::currentMSecsSinceEpoch();
    timer_.start(int(qBound<qint64>(0, wait, LONGEST_WAIT_MS)));
}

void MatchClock::fire() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    while (!due_.isEmpty() && due_.firstKey() <= now) {
        const QString match_id = due_.first();
        due_.erase(due_.begin());
        by_match_.remove(match_id);
        // The engine stores the next deadline of the match, which arms it again.
        expired_(match_id, now);
    }
    schedule();
}
