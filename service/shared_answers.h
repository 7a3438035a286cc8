#pragma once

#include "answer_store.h"

#include <QByteArray>

class Database;

// The answers to idempotency keys in the database that several instances
// share, so that a retry the balancer sends to another instance is answered
// as the first one was instead of acting again. Rows expire with the answer
// window; a key claimed by an instance that died is free again after
// CLAIM_MS. Answers larger than MAX_BODY stay with the instance alone. Each
// account keeps at most MAX_ACCOUNT_ROWS, its oldest going first, and the
// table at most MAX_ROWS.
class SharedAnswers {
public:
    // Wall-clock milliseconds, the same on every instance.
    using Now = std::function<qint64()>;

    explicit SharedAnswers(Database& db, Now now = {});

    enum class Claim { Mine, Answered, Elsewhere, Mismatch };
    Claim claim(const QByteArray& id, const QByteArray& fingerprint, AnswerStore::Answer& answer,
                qint64 account = 0);
    void finish(const QByteArray& id, const AnswerStore::Answer& answer);
    // True, with `answer`, when an instance answered `id` for this request within the window.
    bool answered(const QByteArray& id, const QByteArray& fingerprint, AnswerStore::Answer& answer);
    void abandon(const QByteArray& id);
    // Deletes the answers of ids that begin with `prefix`.
    void end_scope(const QByteArray& prefix);

    static constexpr qint64 CLAIM_MS = 30'000;
    static constexpr qint64 MAX_BODY = 64 * 1024;
    static constexpr int MAX_ACCOUNT_ROWS = 256;
    static constexpr int MAX_ROWS = 200'000;
    static constexpr qint64 PURGE_EVERY_MS = 10'000;

private:
    void purge(qint64 now);

    Database& db_;
    Now now_;
    qint64 purged_at_ = 0;
};
