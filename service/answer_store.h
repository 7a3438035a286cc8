#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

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
// session. Requests without a token ("login", "register") are not kept, nor
// are those of actions that change nothing (a repeat of them does no harm).
// Each account has a quota of what is kept, its oldest going first, so that
// one account cannot push out the answers of others; the whole store is
// bounded too. Instances that share a database also share the answers (see
// SharedAnswers).
class AnswerStore {
public:
    // Monotonic milliseconds.
    using Now = std::function<qint64()>;

    explicit AnswerStore(Now now = {});

    // Keys are also claimed and answered in `shared` (null: this process alone).
    void share(SharedAnswers* shared) { shared_ = shared; }
    // The account an Authorization header signs in, or 0 when none: what a new
    // key's answer counts against.
    using Identify = std::function<qint64(const QByteArray& authorization)>;
    void identify(Identify identify) { identify_ = std::move(identify); }
    // Whether `action` changes nothing, so that its answers are not kept.
    static bool changes_nothing(const QByteArray& action);
    // Forgets the answers kept for these sessions (hex SHA-256 of their
    // tokens), here and in `shared`: an ended token gets no answers back. The
    // answer to the request that ended it is kept once it is sent.
    void end_sessions(const QStringList& token_hashes);

    // Answers `connection` when `request` repeats a kept key (or misuses one)
    // and returns true; otherwise keeps the key for the answer it is about to get.
    bool replay(HttpConnection* connection, const HttpRequest& request);

    int size() const { return int(entries_.size()); }
    // What the kept answers take in memory, keys and bookkeeping included.
    qint64 bytes() const { return bytes_; }
    qint64 bytes_of(qint64 account) const { return accounts_.value(account).bytes; }

    static constexpr qint64 WINDOW_MS = 600'000;
    // Bounds on what is kept; beyond them the oldest answers go first.
    static constexpr int MAX_ENTRIES = 65536;
    static constexpr qint64 MAX_BYTES = 64 * 1024 * 1024;
    // One account's share; its newest answer stays however large it is.
    static constexpr int MAX_ACCOUNT_ENTRIES = 512;
    static constexpr qint64 MAX_ACCOUNT_BYTES = 1024 * 1024;
    // What an entry costs beyond its body, key and fingerprint: the hash
    // node, the entry and its byte arrays' headers, two places in the orders.
    static constexpr qint64 ENTRY_OVERHEAD = 320;

    struct Answer {
        int status = 0;
        QByteArray body;
    };
    using Waiter = std::function<void(const Answer&)>;

    // The parts of replay() that do not need a connection (for tests).
    enum class Seen { New, Answered, Waiting, Mismatch };
    Seen look_up(const QByteArray& scope, const QByteArray& key, const QByteArray& fingerprint,
                 Answer& answer, Waiter waiter, qint64 account = 0);
    void finish(const QByteArray& scope, const QByteArray& key, const Answer& answer);
    void abandon(const QByteArray& scope, const QByteArray& key);

private:
    struct Entry {
        QByteArray fingerprint;
        bool answered = false;
        Answer answer;
        qint64 at = 0;
        QList<Waiter> waiters;
        qint64 account = 0;
    };
    struct Kept {
        QByteArray id;
        qint64 at;
    };
    struct Account {
        qint64 bytes = 0;
        int entries = 0;
        std::deque<Kept> order; // its answered entries, oldest first
    };

    void purge(qint64 now);
    void purge_account(qint64 account);
    // Whether `kept` still names an answered entry.
    bool live(const Kept& kept) const;
    // Drops the live entry `kept` names.
    void drop(const Kept& kept);
    static qint64 cost(const QByteArray& id, const Entry& entry);
    void keep(const QByteArray& id, const Answer& answer);
    void forget(const QByteArray& id);

    Now now_;
    SharedAnswers* shared_ = nullptr;
    QHash<QByteArray, Entry> entries_;
    std::deque<Kept> order_; // answered entries, oldest first
    QHash<qint64, Account> accounts_;
    qint64 bytes_ = 0;
    qsizetype kept_ = 0; // answered entries
    Identify identify_;
};
