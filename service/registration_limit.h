#pragma once

#include <QHash>
#include <QString>

#include <functional>

// Slows down registrations from one client address: each may register
// `per_hour` accounts at once, then one more every 3600 / `per_hour` seconds.
class RegistrationLimit {
public:
    // Monotonic milliseconds.
    using Now = std::function<qint64()>;

    explicit RegistrationLimit(qint64 per_hour, Now now = {});

    // Takes one registration of `address`; false when it has none left.
    bool admit(const QString& address);

    // Addresses tracked at most; beyond, those whose allowance is whole again are forgotten.
    static constexpr int MAX_ADDRESSES = 65536;

private:
    struct Allowance {
        double left = 0;
        qint64 at = 0;
    };

    double refilled(const Allowance& allowance, qint64 now) const;
    void forget_whole(qint64 now);

    double per_hour_;
    Now now_;
    QHash<QString, Allowance> allowances_;
};
