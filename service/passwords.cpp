/*
 * Hashes and checks passwords with libsodium and runs such work on a small thread pool. `run`
 * queues the work and times it on a pool thread, then posts the result back to this object's
 * thread, where `took` updates the average behind `expected_wait_ms` and `busy`. The counters have
 * no lock, so `run` and `busy` belong on this object's thread.
 */
#include "passwords.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>

#include <sodium.h>

namespace {
// Each hash holds 64 MiB while it runs; four at a time keep memory bounded.
constexpr int THREADS = 4;
} // namespace

// Two cores give 2 and sixteen give 4, as the pool never runs more than `THREADS` at once.
Passwords::Passwords(QObject* parent, qint64 max_wait_ms, PasswordCost cost)
    : QObject(parent), max_wait_ms_(max_wait_ms), cost_(cost),
      parallel_(std::clamp(QThread::idealThreadCount(), 1, THREADS)) {
    pool_.setMaxThreadCount(THREADS);
}

Passwords::~Passwords() {
    // Running work still uses `this`. Results already posted are dropped with the object, so their
    // `done` is not called.
    pool_.waitForDone();
}

QString Passwords::hash(const QString& password) const {
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The output string holds the salt and the cost as well, which is why `verify` needs nothing
    // else.
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), quint64(cost_.passes),
                          size_t(cost_.memory_kib) * 1024) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool Passwords::verify(const QString& stored, const QString& password) {
    const QByteArray hashed = stored.toLatin1();
    const QByteArray bytes = password.toUtf8();
    return !hashed.isEmpty() && crypto_pwhash_str_verify(hashed.constData(), bytes.constData(),
                                                         quint64(bytes.size())) == 0;
}

bool Passwords::busy() const {
    return waiting_ >= MAX_WAITING || expected_wait_ms() > max_wait_ms_;
}

qint64 Passwords::expected_wait_ms() const {
    // Counts the new work too: with 7 waiting, 250 ms each and 4 in parallel, 8 * 250 / 4 gives
    // 500 ms.
    return (waiting_ + 1) * work_ms_ / parallel_;
}

// The first timing replaces the initial guess; later ones weigh a quarter: 200 followed by 600
// gives 300.
void Passwords::took(qint64 ms) {
    // Quick to follow a machine that slows down under a crowd.
    work_ms_ = timed_ ? (3 * work_ms_ + ms) / 4 : ms;
    timed_ = true;
}

void Passwords::run(QObject* context, std::function<QString()> work,
                    std::function<void(const QString&)> done) {
    QPointer<QObject> guard(context);
    ++waiting_;
    pool_.start([this, guard, work = std::move(work), done = std::move(done)]() mutable {
        QElapsedTimer clock;
        clock.start();
        QString result = work();
        const qint64 ms = clock.elapsed();
        QMetaObject::invokeMethod(
            this,
            [this, guard, ms, result = std::move(result), done = std::move(done)] {
                // Lowered even when `context` is gone, or `busy` would in time refuse everything.
                --waiting_;
                took(ms);
                if (guard)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}
