/*
 * Serves conversations between two users and holds the field checks that other paged or
 * message-sending actions can share. page() reads one slice of a conversation and moves the
 * caller's read marker in the same transaction. send() checks the message, recognises a repeated
 * nonce, requires friendship and then inserts. Both list in `result.changed` the users whose state
 * must be pushed.
 */
#include "chat.h"

#include "contacts.h"
#include "database.h"
#include "digest.h"
#include "fields.h"
#include "records.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

using Protocol::Keys::PEER;

} // namespace

// Parses only the paging field, under the Announcements layout, whichever action the body belongs
// to. Zero means the newest page; negative values are refused.
bool read_before(const QJsonObject& body, qint64& before, ActionResult& failure) {
    const auto page = Fields::parse<Protocol::Announcements>(body);
    if (!page.ok() || page->before < 0) {
        failure = ActionResult::fail(400, Fields::field_error(Protocol::Keys::BEFORE));
        return false;
    }
    before = page->before;
    return true;
}

bool read_message(const QJsonObject& body, int max_length, const QString& too_long, QString& text,
                  QString& nonce, ActionResult& failure) {
    // The Publish layout supplies `body` and `nonce` for chat messages too. A bad body is reported
    // first; any other parse failure is reported as a bad nonce.
    const auto message = Fields::parse<Protocol::Publish>(body);
    if (message.bad_key == Protocol::Keys::BODY) {
        failure = ActionResult::fail(400, Fields::field_error(Protocol::Keys::BODY));
        return false;
    }
    if (!message.ok() || !Digest::is_lower_hex(message->nonce, 32)) {
        failure = ActionResult::fail(400, Fields::field_error(Protocol::Keys::NONCE));
        return false;
    }
    // Trimming comes before both length checks, so spaces alone count as empty and outer spaces do
    // not use up the limit. QString::size() counts UTF-16 units, so many emoji count as two.
    text = message->body.trimmed();
    nonce = message->nonce;
    if (text.isEmpty()) {
        failure = ActionResult::fail(400, QStringLiteral("消息不能为空"));
        return false;
    }
    if (text.size() > max_length) {
        failure = ActionResult::fail(400, too_long);
        return false;
    }
    return true;
}

Chat::Chat(Database& db) : db_(db) {}

ActionResult Chat::page(const Caller& caller, const QJsonObject& body) {
    const auto chat = Fields::parse<Protocol::Chat>(body);
    const qint64 peer = chat->peer;
    if (chat.bad_key == PEER || peer == caller.user_id || peer <= 0)
        return ActionResult::fail(400, Fields::field_error(PEER));
    qint64 before = 0;
    ActionResult failure;
    if (!read_before(body, before, failure))
        return failure;
    // Only the peer's existence is required, not friendship, so a conversation stays readable
    // after the friendship ends.
    if (!db_.scalar(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {peer}).isValid())
        return ActionResult::fail(404, Errors::unknown_user());

    // Messages in both directions share one ordered pair: users 9 and 4 are found under low 4,
    // high 9, whoever asks.
    const qint64 low = qMin(caller.user_id, peer);
    const qint64 high = qMax(caller.user_id, peer);
    QJsonArray messages;
    bool changed = false;
    // Reading the page and moving the marker succeed or fail together; a failure in either answers
    // 500 without the messages.
    const bool ok = db_.transaction([&] {
        // `before` is bound twice: 0 switches the id condition off, while 120 gives up to 40
        // messages with ids below 120, newest first. The client continues with the smallest id it
        // received.
        auto rows = db_.exec(QStringLiteral("SELECT id, stamp, body, sender, room_id, extra "
                                            "FROM messages WHERE low = ? AND high = ? "
                                            "AND (? = 0 OR id < ?) ORDER BY id DESC LIMIT ?"),
                             {low, high, before, before, PAGE_SIZE});
        if (!rows)
            return false;
        const Row message(*rows);
        while (rows->next())
            messages.append(Records::message_json(message));
        // Ends the SELECT before mark_read() runs further statements on the same database.
        rows->finish();
        return mark_read(caller.user_id, peer, changed);
    });
    if (!ok)
        return ActionResult::fail(500, Errors::storage());
    ActionResult result = ActionResult::ok(Protocol::MessagePage{messages}.to_json());
    // Only the caller's state is pushed, and only if the marker moved; the peer is not notified.
    if (changed)
        result.changed << caller.user_id;
    return result;
}

// Compares the newest message from `peer` in the whole conversation, not just the fetched page,
// with the stored marker. With newest 57 and marker 50 it writes 57; with both at 57 it writes
// nothing and leaves `changed` false. The marker thus never moves back, and a missing marker
// counts as 0.
bool Chat::mark_read(qint64 user, qint64 peer, bool& changed) {
    const qint64 newest = db_.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM messages "
                                                    "WHERE recipient = ? AND sender = ?"),
                                     {user, peer}, 0)
                              .toLongLong();
    const qint64 read =
        db_.scalar(QStringLiteral("SELECT last_read FROM reads WHERE user_id = ? AND peer = ?"),
                   {user, peer}, 0)
            .toLongLong();
    if (newest <= read)
        return true;
    changed = true;
    return bool(
        db_.exec(QStringLiteral("INSERT INTO reads(user_id, peer, last_read) VALUES(?, ?, ?) "
                                "ON CONFLICT(user_id, peer) DO UPDATE SET "
                                "last_read = excluded.last_read"),
                 {user, peer, newest}));
}

ActionResult Chat::send(const Caller& caller, const QJsonObject& body) {
    const auto send = Fields::parse<Protocol::Send>(body);
    const qint64 peer = send->peer;
    if (send.bad_key == PEER || peer == caller.user_id || peer <= 0)
        return ActionResult::fail(400, Fields::field_error(PEER));
    QString text, nonce;
    ActionResult failure;
    if (!read_message(body, MAX_BODY, QStringLiteral("消息最多 1000 字"), text, nonce, failure))
        return failure;
    // Nonces are looked up per sender, so two users may use the same one. This comes before the
    // friendship check, so a retry still succeeds if the friendship ended after the first
    // delivery.
    auto used = db_.exec(QStringLiteral("SELECT recipient, body, room_id FROM messages "
                                        "WHERE sender = ? AND nonce = ?"),
                         {caller.user_id, nonce});
    if (!used)
        return ActionResult::fail(500, Errors::storage());
    if (used->next()) {
        // A retry of a message that did arrive stores nothing new; another
        // message cannot take its nonce, or it would be lost without a word.
        const Row earlier(*used);
        // The stored body is already trimmed, so it is compared with the trimmed text. Repeating
        // "hi" to the same peer answers success and pushes nothing; "hi!" under that nonce answers
        // 409.
        const bool retry = earlier.integer("recipient") == peer && earlier.text("body") == text &&
                           earlier.text("room_id").isEmpty();
        return retry ? ActionResult::ok() : ActionResult::fail(409, Errors::nonce_taken());
    }
    if (!Contacts::are_friends(db_, caller.user_id, peer))
        return ActionResult::fail(403, QStringLiteral("只能给好友发送消息"));
    if (!db_.exec(QStringLiteral("INSERT INTO messages(low, high, sender, recipient, body, stamp, "
                                 "nonce) VALUES(?, ?, ?, ?, ?, ?, ?)"),
                  {qMin(caller.user_id, peer), qMax(caller.user_id, peer), caller.user_id, peer,
                   text, QDateTime::currentSecsSinceEpoch(), nonce}))
        return ActionResult::fail(500, Errors::storage());
    ActionResult result = ActionResult::ok();
    // Both sides are pushed: the peer to learn of the message, the sender for their other open
    // views.
    result.changed << caller.user_id << peer;
    return result;
}
