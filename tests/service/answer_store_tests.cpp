// The store of answers to repeated idempotency keys, on a clock the test moves.
#include "answer_store.h"

#include <QTest>

// QtTest runs the slots below on one shared object, so init() renews the clock and the store
// before each test.
class AnswerStoreTests : public QObject {
    Q_OBJECT

    qint64 now_ = 1'000;
    // The clock reads now_ whenever the store asks, so adding to now_ ages the answers without
    // sleeping.
    AnswerStore store_{[this] { return now_; }};

    AnswerStore::Seen look_up(
        const QByteArray& key, AnswerStore::Answer& answer,
        AnswerStore::Waiter waiter = [](const AnswerStore::Answer&) {}) {
        return store_.look_up("session", key, "request", answer, std::move(waiter));
    }

private slots:
    void init() {
        now_ = 1'000;
        store_ = AnswerStore([this] { return now_; });
    }

    void an_answer_is_kept_for_ten_minutes() {
        AnswerStore::Answer answer;
        QCOMPARE(look_up("k", answer), AnswerStore::Seen::New);
        store_.finish("session", "k", {200, "{}"});
        // The answer was finished at 1'000. One millisecond short of the window it is still given
        // out; at exactly WINDOW_MS it is gone, and the lookup in between has not renewed it.
        now_ += AnswerStore::WINDOW_MS - 1;
        QCOMPARE(look_up("k", answer), AnswerStore::Seen::Answered);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("{}"));
        // The scope is part of the key: the same key and request from another session start
        // afresh.
        QCOMPARE(store_.look_up("other session", "k", "request", answer, {}),
                 AnswerStore::Seen::New);
        now_ += 1;
        QCOMPARE(look_up("k", answer), AnswerStore::Seen::New);
    }

    void a_repeat_while_the_first_is_answered_waits_for_that_answer() {
        AnswerStore::Answer answer;
        QCOMPARE(look_up("k", answer), AnswerStore::Seen::New);
        QList<int> heard;
        // The waiter runs inside finish(), not at this lookup: heard is empty before that call and
        // holds 403 right after it, with no event loop in between.
        QCOMPARE(look_up("k", answer, [&](const AnswerStore::Answer& a) { heard << a.status; }),
                 AnswerStore::Seen::Waiting);
        QVERIFY(heard.isEmpty());
        store_.finish("session", "k", {403, "{\"error\":\"x\"}"});
        QCOMPARE(heard, QList<int>{403});
        // A key is tied to the request that first used it, so a different request must not be
        // given the stored 403.
        QCOMPARE(store_.look_up("session", "k", "another request", answer, {}),
                 AnswerStore::Seen::Mismatch);
    }

    void a_request_that_got_no_answer_leaves_its_key_free() {
        AnswerStore::Answer answer;
        QCOMPARE(look_up("k", answer), AnswerStore::Seen::New);
        QList<int> heard;
        look_up("k", answer, [&](const AnswerStore::Answer& a) { heard << a.status; });
        // Giving up the first request must still release those waiting for it: abandon() calls
        // them with 503 and drops the entry.
        store_.abandon("session", "k");
        QCOMPARE(heard, QList<int>{503});
        QCOMPARE(look_up("k", answer), AnswerStore::Seen::New);
        QCOMPARE(store_.size(), 1);
    }

    void what_is_kept_stays_bounded_oldest_first() {
        // The 80 bodies of 1 MiB are meant to exceed MAX_BYTES; the 10 ms steps give every answer
        // its own age.
        const QByteArray body(1024 * 1024, 'x');
        constexpr int MANY = 80;
        AnswerStore::Answer answer;
        for (int i = 0; i < MANY; ++i) {
            QCOMPARE(look_up(QByteArray::number(i), answer), AnswerStore::Seen::New);
            store_.finish("session", QByteArray::number(i), {200, body});
            now_ += 10;
        }
        QVERIFY(store_.bytes() <= AnswerStore::MAX_BYTES);
        QVERIFY(store_.size() < MANY);
        QCOMPARE(look_up(QByteArray::number(MANY - 1), answer), AnswerStore::Seen::Answered);
        QCOMPARE(look_up("0", answer), AnswerStore::Seen::New);
        // Expired answers go however few there are.
        now_ += AnswerStore::WINDOW_MS;
        // Called for its side effect of sweeping out expired answers. The claim it leaves for
        // "fresh" has no body yet and adds nothing to bytes().
        look_up("fresh", answer);
        QCOMPARE(store_.bytes(), 0);
    }

    void one_account_flooding_the_store_pushes_out_only_its_own_oldest_answers() {
        AnswerStore::Answer answer;
        // The last argument is the account: 2 here, 1 for the flood, 3 for the small answers. This
        // answer is the oldest of all, so evicting by age across accounts would take it first.
        QCOMPARE(store_.look_up("quiet", "kept", "request", answer, {}, 2), AnswerStore::Seen::New);
        store_.finish("quiet", "kept", {200, "{\"id\":\"room\"}"});
        const QByteArray body(4096, 'x');
        // Two sessions of one account share its quota.
        for (int i = 0; i < 5000; ++i) {
            const QByteArray scope = i % 2 ? "flood a" : "flood b";
            QCOMPARE(store_.look_up(scope, QByteArray::number(i), "request", answer, {}, 1),
                     AnswerStore::Seen::New);
            store_.finish(scope, QByteArray::number(i), {200, i % 3 ? body : QByteArray("{}")});
            now_ += 1;
            QVERIFY(store_.bytes_of(1) <= AnswerStore::MAX_ACCOUNT_BYTES);
        }
        QVERIFY(store_.bytes() <= AnswerStore::MAX_ACCOUNT_BYTES + store_.bytes_of(2));
        // The one entry beyond the limit belongs to the quiet account.
        QVERIFY(store_.size() <= AnswerStore::MAX_ACCOUNT_ENTRIES + 1);
        QCOMPARE(store_.look_up("quiet", "kept", "request", answer, {}, 2),
                 AnswerStore::Seen::Answered);
        QCOMPARE(answer.body, QByteArray("{\"id\":\"room\"}"));
        QCOMPARE(store_.look_up("flood a", "4999", "request", answer, {}, 1),
                 AnswerStore::Seen::Answered);
        QCOMPARE(store_.look_up("flood b", "0", "request", answer, {}, 1), AnswerStore::Seen::New);

        // Small answers are bounded by their count and cost more than their bodies.
        for (int i = 0; i < 2000; ++i) {
            store_.look_up("small", QByteArray::number(i), "request", answer, {}, 3);
            store_.finish("small", QByteArray::number(i), {200, "{}"});
        }
        // Bodies of two bytes could not add up to this; each entry must be charged for its
        // overhead too.
        QVERIFY(store_.bytes_of(3) >= AnswerStore::MAX_ACCOUNT_ENTRIES * 100);
        QCOMPARE(store_.look_up("small", "1999", "request", answer, {}, 3),
                 AnswerStore::Seen::Answered);
        // The clock stood still in this loop, so order of arrival decides. If the last
        // MAX_ACCOUNT_ENTRIES are kept, this key is the newest one pushed out.
        QCOMPARE(store_.look_up("small",
                                QByteArray::number(1999 - AnswerStore::MAX_ACCOUNT_ENTRIES),
                                "request", answer, {}, 3),
                 AnswerStore::Seen::New);

        // When they expire, every account's bookkeeping goes with them.
        now_ += AnswerStore::WINDOW_MS;
        store_.look_up("quiet", "later", "request", answer, {}, 2);
        QCOMPARE(store_.bytes(), 0);
        QCOMPARE(store_.bytes_of(1), 0);
    }
};

QTEST_GUILESS_MAIN(AnswerStoreTests)
#include "answer_store_tests.moc"
