#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <deque>
#include <functional>

class HttpConnection;
struct HttpRequest;
class SharedAnswers;

// Repeated actions: an action may carry "Idempotency-Key: <32 lower-case
// hex digits>", a fresh one per call. When the same session sends the same
// key again within WINDOW_MS, it gets the first answer (status and body)
// again instead of the action running twice; a repeat that arrives while the
// first is still being answered waits for that answer. Keys belong to the
// bearer token they came with, so the keys of different accounts never meet,
// and a repeated "password" or "logout" is answered although it ended the
// session. Requests without a token ("login", "register") are not kept.
// Instances that share a database also share the answers (see SharedAnswers).
class AnswerStore {
public:
    // Monotonic milliseconds.
    using Now = std::function<qint64()>;

    explicit AnswerStore(Now now = {});

    // Keys are also claimed and answered in `shared` (null: this process alone).
    void share(SharedAnswers* shared) { shared_ = shared; }

    // Answers `connection` when `request` repeats a kept key (or misuses one)
    // and returns true; otherwise keeps the key for the answer it is about to get.
    bool replay(HttpConnection* connection, const HttpRequest& request);

    int size() const { return int(entries_.size()); }
    qint64 bytes() const { return bytes_; }

    static constexpr qint64 WINDOW_MS = 600'000;
    // Bounds on what is kept; beyond them the oldest answers go first.
    static constexpr int MAX_ENTRIES = 65536;
    static constexpr qint64 MAX_BYTES = 64 * 1024 * 1024;

    struct Answer {
        int status = 0;
        QByteArray body;
    };
    using Waiter = std::function<void(const Answer&)>;

    // The parts of replay() that do not need a connection (for tests).
    enum class Seen { New, Answered, Waiting, Mismatch };
    Seen look_up(const QByteArray& scope, const QByteArray& key, const QByteArray& fingerprint,
                 Answer& answer, Waiter waiter);
    void finish(const QByteArray& scope, const QByteArray& key, const Answer& answer);
    void abandon(const QByteArray& scope, const QByteArray& key);

private:
    struct Entry {
        QByteArray fingerprint;
        bool answered = false;
        Answer answer;
        qint64 at = 0;
        QList<Waiter> waiters;
    };
    struct Kept {
        QByteArray id;
        qint64 at;
    };

    void purge(qint64 now);
    void keep(const QByteArray& id, const Answer& answer);
    void forget(const QByteArray& id);

    Now now_;
    SharedAnswers* shared_ = nullptr;
    QHash<QByteArray, Entry> entries_;
    std::deque<Kept> order_; // answered entries, oldest first
    qint64 bytes_ = 0;
};
