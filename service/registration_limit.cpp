/*
 * Keeps a token bucket for each address, refilled by calculation when it is read, so no timer is
 * needed.
 */
#include "registration_limit.h"

#include <QElapsedTimer>

#include <algorithm>

RegistrationLimit::RegistrationLimit(qint64 per_hour, Now now)
    : per_hour_(double(per_hour)), now_(std::move(now)) {
    if (!now_) {
        QElapsedTimer clock;
        clock.start();
        // The lambda copies the started timer, so its readings count from this moment.
        now_ = [clock] { return clock.elapsed(); };
    }
}

double RegistrationLimit::refilled(const Allowance& allowance, qint64 now) const {
    // With 5 per hour, 720000 ms bring back 720000 * 5 / 3.6e6 = 1 registration.
    return std::min(per_hour_, allowance.left + double(now - allowance.at) * per_hour_ / 3.6e6);
}

bool RegistrationLimit::admit(const QString& address) {
    const qint64 now = now_();
    auto found = allowances_.find(address);
    if (found == allowances_.end()) {
        if (allowances_.size() >= MAX_ADDRESSES)
            forget_whole(now);
        // Under a flood from more addresses than can be told apart, nobody new registers.
        if (allowances_.size() >= MAX_ADDRESSES)
            return false;
        found = allowances_.insert(address, {per_hour_, now});
    }
    const double left = refilled(*found, now);
    // A refusal stores nothing, so the fraction already regained keeps growing.
    if (left < 1)
        return false;
    *found = {left - 1, now};
    return true;
}

// A full allowance equals that of a new address, so dropping it changes no answer.
void RegistrationLimit::forget_whole(qint64 now) {
    for (auto it = allowances_.begin(); it != allowances_.end();)
        it = refilled(*it, now) >= per_hour_ ? allowances_.erase(it) : std::next(it);
}
