// The store of answers to repeated idempotency keys, on a clock the test moves.
#include "answer_store.h"

#include <QTest>

class AnswerStoreTests : public QObject {
    Q_OBJECT

    qint64 now_ = 1'000;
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
        now_ += AnswerStore::WINDOW_MS - 1;
        QCOMPARE(look_up("k", answer), AnswerStore::Seen::Answered);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("{}"));
        QCOMPARE(store_.look_up("other session", "k", "request", answer, {}),
                 AnswerStore::Seen::New);
        now_ += 1;
        QCOMPARE(look_up("k", answer), AnswerStore::Seen::New);
    }

    void a_repeat_while_the_first_is_answered_waits_for_that_answer() {
        AnswerStore::Answer answer;
        QCOMPARE(look_up("k", answer), AnswerStore::Seen::New);
        QList<int> heard;
        QCOMPARE(look_up("k", answer, [&](const AnswerStore::Answer& a) { heard << a.status; }),
                 AnswerStore::Seen::Waiting);
        QVERIFY(heard.isEmpty());
        store_.finish("session", "k", {403, "{\"error\":\"x\"}"});
        QCOMPARE(heard, QList<int>{403});
        QCOMPARE(store_.look_up("session", "k", "another request", answer, {}),
                 AnswerStore::Seen::Mismatch);
    }

    void a_request_that_got_no_answer_leaves_its_key_free() {
        AnswerStore::Answer answer;
        QCOMPARE(look_up("k", answer), AnswerStore::Seen::New);
        QList<int> heard;
        look_up("k", answer, [&](const AnswerStore::Answer& a) { heard << a.status; });
        store_.abandon("session", "k");
        QCOMPARE(heard, QList<int>{503});
        QCOMPARE(look_up("k", answer), AnswerStore::Seen::New);
        QCOMPARE(store_.size(), 1);
    }

    void what_is_kept_stays_bounded_oldest_first() {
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
        look_up("fresh", answer);
        QCOMPARE(store_.bytes(), 0);
    }
};

QTEST_GUILESS_MAIN(AnswerStoreTests)
#include "answer_store_tests.moc"
