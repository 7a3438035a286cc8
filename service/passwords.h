#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

// Passwords are kept as argon2id strings (libsodium). Hashing takes tens of
// milliseconds and 64 MiB, so the service runs it on a small pool of its own
// and never on the thread that serves requests.
// What one hash costs: argon2id's memory and passes. The defaults are
// libsodium's interactive level; less is quicker and easier to guess against.
struct PasswordCost {
    qint64 memory_kib = 65536;
    qint64 passes = 2;
};

class Passwords : public QObject {
    Q_OBJECT
public:
    // `max_wait_ms`: how long a request may wait for its turn; the app gives an
    // action 12 s in all, so the default leaves it time for the rest.
    explicit Passwords(QObject* parent = nullptr, qint64 max_wait_ms = 8000,
                       PasswordCost cost = {});
    ~Passwords() override;

    // Empty when hashing failed (out of memory). Safe on any thread.
    QString hash(const QString& password) const;
    static bool verify(const QString& stored, const QString& password);

    // Runs `work` on the pool and hands its result to `done` on this object's
    // thread, unless `context` is gone by then.
    void run(QObject* context, std::function<QString()> work,
             std::function<void(const QString&)> done);
    // True when so much work waits that a new request is better refused at
    // once than answered after the client has given up: on a slow or busy
    // machine that comes long before MAX_WAITING.
    bool busy() const;
    // How long new work would wait, from how long recent work took.
    qint64 expected_wait_ms() const;

    static constexpr int MAX_WAITING = 256;

private:
    void took(qint64 ms);

    QThreadPool pool_;
    const qint64 max_wait_ms_;
    const PasswordCost cost_;
    // Work that runs together on fewer cores than threads shares them.
    const int parallel_;
    int waiting_ = 0;
    // Until the first work is timed: a hash on a slow machine.
    qint64 work_ms_ = 250;
    bool timed_ = false;
};
