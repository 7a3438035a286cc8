/*
 * Gives a repeated request the answer its first run got. replay() looks a key up in this process,
 * then claims a new one in the shared store if there is one, and leaves a watcher on the
 * connection that records or gives up the key once the action is answered. An entry starts
 * unanswered and may collect waiters; keep() turns it into an answered one, and only then does it
 * count in the byte totals, the quotas and the two age orders. Each answered entry is therefore
 * removed through drop(), which keeps those figures in step.
 */
#include "answer_store.h"

#include "action.h"
#include "digest.h"
#include "http.h"
#include "http_connection.h"
#include "shared_answers.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPointer>

namespace {

// replay() passes a 32-byte digest as scope, so the scope always ends at the same place. An empty
// key gives the prefix shared by all ids of one session.
QByteArray id_of(const QByteArray& scope, const QByteArray& key) {
    return scope + ' ' + key;
}

HttpResponse response_of(const AnswerStore::Answer& answer) {
    HttpResponse response;
    response.status = answer.status;
    response.body = answer.body;
    return response;
}

} // namespace

bool AnswerStore::changes_nothing(const QByteArray& action) {
    static const QSet<QByteArray> READS{"state",         "search",      "chat",
                                        "announcements", "leaderboard", "lookup",
                                        "inspect",       "snapshot",    "matches"};
    return READS.contains(action);
}

AnswerStore::AnswerStore(Now now) : now_(std::move(now)) {
    if (!now_) {
        QElapsedTimer clock;
        clock.start();
        // The started timer is copied into the function, so times count from the store's
        // construction.
        now_ = [clock] { return clock.elapsed(); };
    }
}

bool AnswerStore::replay(HttpConnection* connection, const HttpRequest& request) {
    const QByteArray key = request.header("idempotency-key");
    const QByteArray authorization = request.header("authorization");
    // Such requests run without any record, and false tells the caller to go on with the action.
    if (key.isEmpty() || request.method != "POST" || !authorization.startsWith("Bearer "))
        return false;
    if (!Digest::is_lower_hex(QString::fromLatin1(key), 32)) {
        connection->respond(
            HttpResponse::error(400, QStringLiteral("请求参数 Idempotency-Key 无效")));
        return true;
    }
    // Takes the last part of the path, so "/x/state" gives "state"; a path without a slash is used
    // whole. A malformed key is refused before this, even for a read.
    if (changes_nothing(request.path.mid(request.path.lastIndexOf('/') + 1)))
        return false;
    // mid(7) cuts off "Bearer ". The raw digest is what end_sessions() gets from decoding its hex
    // hashes, so both must use the same hash of the same trimmed token.
    const QByteArray scope =
        QCryptographicHash::hash(authorization.mid(7).trimmed(), QCryptographicHash::Sha256);
    // Covers path and body, so the same key on another action or with other content is a mismatch.
    const QByteArray fingerprint =
        QCryptographicHash::hash(request.path + '\n' + request.body, QCryptographicHash::Sha256);
    // A new key counts against its account; without one the action answers
    // 401, unless another instance answered it before its session ended.
    qint64 account = 0;
    Answer answer;
    // A key already held here skips identification: a repeated "logout" has no valid session any
    // more but still gets its answer.
    if (identify_ && !entries_.contains(id_of(scope, key))) {
        account = identify_(authorization);
        if (account == 0) {
            if (!shared_ || !shared_->answered(id_of(scope, key), fingerprint, answer))
                return false;
            connection->respond(response_of(answer));
            return true;
        }
    }
    // The connection may be gone by the time the first answer comes; the guard is then null and
    // the waiter does nothing.
    QPointer<HttpConnection> guard(connection);
    switch (look_up(
        scope, key, fingerprint, answer,
        [guard](const Answer& first) {
            if (guard)
                guard->respond(response_of(first));
        },
        account)) {
    case Seen::Answered:
        connection->respond(response_of(answer));
        return true;
    // Nothing is sent yet, but the request is taken care of: the waiter will answer it.
    case Seen::Waiting:
        return true;
    case Seen::Mismatch:
        connection->respond(
            HttpResponse::error(422, QStringLiteral("请求编号已用于另一个请求，请重试")));
        return true;
    case Seen::New:
        break;
    }
    if (shared_) {
        const QByteArray id = id_of(scope, key);
        // Only the first request for a key in this process gets here; later ones wait on its entry
        // or read its answer.
        switch (shared_->claim(id, fingerprint, answer, account)) {
        case SharedAnswers::Claim::Mine:
            break;
        case SharedAnswers::Claim::Answered:
            // keep() and not finish(), as the shared store already has this answer. Further
            // repeats are then served from here.
            keep(id, answer);
            connection->respond(response_of(answer));
            return true;
        case SharedAnswers::Claim::Elsewhere:
            // Another instance is answering it now: its answer is there on the next try.
            forget(id);
            connection->respond(HttpResponse::error(503, Errors::busy()));
            return true;
        case SharedAnswers::Claim::Mismatch:
            forget(id);
            connection->respond(
                HttpResponse::error(422, QStringLiteral("请求编号已用于另一个请求，请重试")));
            return true;
        }
    }
    // Failures such as 400 or 409 are kept and repeated like successes. No response at all, or one
    // from a file, gives the key up.
    connection->watch_answer([this, scope, key](const HttpResponse* response) {
        // A 503 says the action may not have run (or may not have been stored):
        // a retry must run it anew, not get this answer again.
        if (response && response->file.isEmpty() && response->status != 503)
            finish(scope, key, {response->status, response->body});
        else
            abandon(scope, key);
    });
    return false;
}

AnswerStore::Seen AnswerStore::look_up(const QByteArray& scope, const QByteArray& key,
                                       const QByteArray& fingerprint, Answer& answer, Waiter waiter,
                                       qint64 account) {
    const qint64 now = now_();
    // Purging first makes a key whose answer is past the window count as new. Unanswered entries
    // are in no order, so purging never removes them.
    purge(now);
    const QByteArray id = id_of(scope, key);
    const auto found = entries_.find(id);
    if (found == entries_.end()) {
        entries_.insert(id, {fingerprint, false, {}, now, {}, account});
        return Seen::New;
    }
    // Checked before the entry's state, so a different request can neither wait for nor read this
    // answer.
    if (found->fingerprint != fingerprint)
        return Seen::Mismatch;
    if (!found->answered) {
        found->waiters << std::move(waiter);
        return Seen::Waiting;
    }
    answer = found->answer;
    return Seen::Answered;
}

void AnswerStore::finish(const QByteArray& scope, const QByteArray& key, const Answer& answer) {
    const QByteArray id = id_of(scope, key);
    // Only the step from unanswered to answered is passed on; a second finish() changes nothing.
    if (shared_ && entries_.contains(id) && !entries_.value(id).answered)
        shared_->finish(id, answer);
    keep(id, answer);
}

void AnswerStore::keep(const QByteArray& id, const Answer& answer) {
    const auto found = entries_.find(id);
    if (found == entries_.end() || found->answered)
        return;
    const qint64 now = now_();
    // The waiters are taken out now and called last: the purges below may erase this entry, and
    // `found` must not be used after them.
    const QList<Waiter> waiters = std::move(found->waiters);
    found->waiters.clear();
    found->answered = true;
    found->answer = answer;
    found->at = now;
    // Measured after the answer is set, because the body is part of the cost.
    const qint64 size = cost(id, *found);
    bytes_ += size;
    Account& owner = accounts_[found->account];
    owner.bytes += size;
    ++owner.entries;
    ++kept_;
    owner.order.push_back({id, now});
    order_.push_back({id, now});
    // The account's own quota goes first, so a busy account loses its own oldest answers before
    // the store's bounds touch those of others.
    purge_account(found->account);
    purge(now);
    for (const Waiter& waiter : waiters)
        waiter(answer);
}

void AnswerStore::abandon(const QByteArray& scope, const QByteArray& key) {
    const QByteArray id = id_of(scope, key);
    if (shared_ && entries_.contains(id) && !entries_.value(id).answered)
        shared_->abandon(id);
    forget(id);
}

void AnswerStore::forget(const QByteArray& id) {
    const auto found = entries_.find(id);
    if (found == entries_.end() || found->answered)
        return;
    // Nothing was answered, so the first request may not have acted: a repeat acts anew.
    const QList<Waiter> waiters = std::move(found->waiters);
    // Erased before the waiters are called, so the key is already free when they hear of the
    // failure.
    entries_.erase(found);
    for (const Waiter& waiter : waiters)
        waiter({503, HttpResponse::error(503, Errors::busy()).body});
}

void AnswerStore::end_sessions(const QStringList& token_hashes) {
    for (const QString& hash : token_hashes) {
        // The hex hash is decoded to the raw form that scopes have.
        const QByteArray prefix = id_of(QByteArray::fromHex(hash.toLatin1()), {});
        QList<Kept> ended;
        // Collected first and dropped afterwards, since drop() erases from the hash being walked.
        // Unanswered entries stay, so their requests can still finish.
        for (auto entry = entries_.cbegin(); entry != entries_.cend(); ++entry)
            if (entry->answered && entry.key().startsWith(prefix))
                ended.append({entry.key(), entry->at});
        for (const Kept& kept : ended)
            drop(kept);
        if (shared_)
            shared_->end_scope(prefix);
    }
}

// With replay()'s 32-byte fingerprint and 65-byte id, a 100-byte body costs 100 + 32 + 195 + 320 =
// 647. keep() adds this and drop() subtracts it, so an answered entry must not change in between.
qint64 AnswerStore::cost(const QByteArray& id, const Entry& entry) {
    // The id is held twice more, by the store's order and by its account's.
    return entry.answer.body.size() + entry.fingerprint.size() + 3 * id.size() + ENTRY_OVERHEAD;
}

bool AnswerStore::live(const Kept& kept) const {
    const auto found = entries_.constFind(kept.id);
    // The time tells two lives of one id apart: if it was answered at 1000, dropped and answered
    // again at 5000, the place from 1000 is dead.
    return found != entries_.cend() && found->answered && found->at == kept.at;
}

void AnswerStore::drop(const Kept& kept) {
    // `kept` is read only here: purge_account() passes the front of the account's order, which the
    // loop below pops.
    const auto found = entries_.find(kept.id);
    const qint64 size = cost(found.key(), *found);
    bytes_ -= size;
    const auto owner = accounts_.find(found->account);
    owner->bytes -= size;
    --owner->entries;
    entries_.erase(found);
    --kept_;
    // Both orders go oldest first, so what left an account's order by the
    // store's is at its front.
    while (!owner->order.empty() && !live(owner->order.front()))
        owner->order.pop_front();
    if (owner->entries == 0)
        accounts_.erase(owner);
}

void AnswerStore::purge_account(qint64 account) {
    // The account is looked up again each round because drop() may erase it. The size check spares
    // the newest answer: one of 2 MB stays until a second one comes.
    for (auto owner = accounts_.find(account);
         owner != accounts_.end() && owner->order.size() > 1 &&
         (owner->entries > MAX_ACCOUNT_ENTRIES || owner->bytes > MAX_ACCOUNT_BYTES);
         owner = accounts_.find(account))
        drop(owner->order.front());
}

void AnswerStore::purge(qint64 now) {
    // The front is the oldest, so the loop can stop at the first one within all bounds. An answer
    // from time 1000 goes at 601000. Dead places are popped without touching the totals. With 100
    // kept answers, the sweep below starts once the order has more than 1224 places.
    while (!order_.empty() &&
           (now - order_.front().at >= WINDOW_MS || bytes_ > MAX_BYTES || kept_ > MAX_ENTRIES)) {
        const Kept oldest = order_.front();
        order_.pop_front();
        if (live(oldest))
            drop(oldest);
    }
    // What accounts dropped from their own order stays in the store's until
    // it comes to the front: a flood would make that a long list.
    if (qsizetype(order_.size()) > 2 * kept_ + 1024)
        std::erase_if(order_, [this](const Kept& kept) { return !live(kept); });
}
