#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

// Passwords are kept as argon2id strings (libsodium). Hashing takes tens of
// milliseconds and 64 MiB, so the service runs it on a small pool of its own
// and never on the thread that serves requests.
class Passwords : public QObject {
    Q_OBJECT
public:
    explicit Passwords(QObject* parent = nullptr);
    ~Passwords() override;

    // Empty when hashing failed (out of memory).
    static QString hash(const QString& password);
    static bool verify(const QString& stored, const QString& password);

    // Runs `work` on the pool and hands its result to `done` on this object's
    // thread, unless `context` is gone by then.
    void run(QObject* context, std::function<QString()> work,
             std::function<void(const QString&)> done);
    // True when so much work waits that a new request is better refused at
    // once than answered after the client has given up.
    bool busy() const { return waiting_ >= MAX_WAITING; }

    static constexpr int MAX_WAITING = 256;

private:
    QThreadPool pool_;
    int waiting_ = 0;
};
