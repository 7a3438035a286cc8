/*
 * Lets several instances agree, through one table row per id, on which of them carries out a
 * request. Status 0 marks a claim still being worked on; another status is a finished answer.
 * After claim() returns Mine the caller acts and then calls finish() to publish the answer or
 * abandon() to free the id.
 */
#include "shared_answers.h"

#include "database.h"
#include "row.h"

#include <QDateTime>

SharedAnswers::SharedAnswers(Database& db, Now now) : db_(db), now_(std::move(now)) {
    if (!now_)
        now_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

SharedAnswers::Claim SharedAnswers::claim(const QByteArray& id, const QByteArray& fingerprint,
                                          AnswerStore::Answer& answer, qint64 account) {
    const qint64 now = now_();
    purge(now);
    const QString key = QString::fromLatin1(id.toHex());
    const QString print = QString::fromLatin1(fingerprint.toHex());
    // The insert itself is the claim: when two instances try the same id at once, the conflict
    // rule lets one row in and the other sees no affected row.
    const auto inserted =
        db_.exec(QStringLiteral("INSERT INTO shared_answers(id, fingerprint, status, body, at, "
                                "account) VALUES(?, ?, 0, ?, ?, ?) ON CONFLICT(id) DO NOTHING"),
                 {key, print, QByteArray(""), now, account});
    // Without the shared table the instance answers alone, as with one instance.
    if (!inserted)
        return Claim::Mine;
    // OFFSET 255 finds the account's 256th newest row, and finished rows older than that are
    // deleted. With fewer rows the subquery is NULL and nothing matches. Claims in progress count
    // towards the quota but are spared.
    if (inserted->numRowsAffected() == 1) {
        // The account's oldest rows beyond its quota go.
        db_.exec(QStringLiteral("DELETE FROM shared_answers WHERE account = ? AND status <> 0 AND "
                                "at < (SELECT at FROM shared_answers WHERE account = ? ORDER BY "
                                "at DESC LIMIT 1 OFFSET ?)"),
                 {account, account, MAX_ACCOUNT_ROWS - 1});
        return Claim::Mine;
    }
    auto row = db_.exec(
        QStringLiteral("SELECT fingerprint, status, body, at FROM shared_answers WHERE id = ?"),
        {key});
    // The row may have vanished since the insert met it. The caller does not act on such an
    // unclear state.
    if (!row || !row->next())
        return Claim::Elsewhere;
    const Row stored(*row);
    if (stored.text("fingerprint") != print)
        return Claim::Mismatch;
    const int status = stored.small_integer("status");
    const qint64 at = stored.integer("at");
    if (status != 0 && now - at < AnswerStore::WINDOW_MS) {
        answer = {status, stored.bytes("body")};
        return Claim::Answered;
    }
    // Takes over an outdated answer or a stale claim. Matching the `at` just read lets one of
    // several rivals win, since the winner changes it. For a claim made at 100,000, a try at
    // 125,000 fails (limit 95,000) and one at 131,000 succeeds (limit 101,000).
    const auto taken =
        db_.exec(QStringLiteral("UPDATE shared_answers SET status = 0, body = ?, at = ? "
                                "WHERE id = ? AND at = ? AND (status <> 0 OR at < ?)"),
                 {QByteArray(""), now, key, at, now - CLAIM_MS});
    return taken && taken->numRowsAffected() == 1 ? Claim::Mine : Claim::Elsewhere;
}

bool SharedAnswers::answered(const QByteArray& id, const QByteArray& fingerprint,
                             AnswerStore::Answer& answer) {
    auto row = db_.exec(QStringLiteral("SELECT status, body FROM shared_answers WHERE id = ? AND "
                                       "fingerprint = ? AND status <> 0 AND at >= ?"),
                        {QString::fromLatin1(id.toHex()), QString::fromLatin1(fingerprint.toHex()),
                         now_() - AnswerStore::WINDOW_MS});
    if (!row || !row->next())
        return false;
    const Row stored(*row);
    answer = {stored.small_integer("status"), stored.bytes("body")};
    return true;
}

void SharedAnswers::finish(const QByteArray& id, const AnswerStore::Answer& answer) {
    // Too large to share: the claim is dropped so that the id does not stay blocked until CLAIM_MS
    // has passed.
    if (answer.body.size() > MAX_BODY)
        return abandon(id);
    db_.exec(QStringLiteral("UPDATE shared_answers SET status = ?, body = ?, at = ? WHERE id = ?"),
             {answer.status, answer.body, now_(), QString::fromLatin1(id.toHex())});
}

void SharedAnswers::end_scope(const QByteArray& prefix) {
    // Hex digits hold no LIKE wildcards.
    db_.exec(QStringLiteral("DELETE FROM shared_answers WHERE id LIKE ? AND status <> 0"),
             {QString::fromLatin1(prefix.toHex()) + u'%'});
}

void SharedAnswers::abandon(const QByteArray& id) {
    // The status test keeps an answer that is already finished.
    db_.exec(QStringLiteral("DELETE FROM shared_answers WHERE id = ? AND status = 0"),
             {QString::fromLatin1(id.toHex())});
}

void SharedAnswers::purge(qint64 now) {
    if (now - purged_at_ < PURGE_EVERY_MS)
        return;
    purged_at_ = now;
    // The extra CLAIM_MS keeps rows a little beyond the window in which they are answered from.
    db_.exec(QStringLiteral("DELETE FROM shared_answers WHERE at < ?"),
             {now - AnswerStore::WINDOW_MS - CLAIM_MS});
    db_.exec(QStringLiteral("DELETE FROM shared_answers WHERE at < (SELECT at FROM shared_answers "
                            "ORDER BY at DESC LIMIT 1 OFFSET ?)"),
             {MAX_ROWS - 1});
}
