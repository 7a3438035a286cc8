/*
 * Checks how the controller treats different answers to a request for the state. Each test sets
 * the answer of /api/state on the test server, starts an App, which asks for the state by itself,
 * and waits for the view that follows. Tests that need a second answer swap the route only after
 * the home view is up, then ask again with sync(). The checks read the view, status line, kept
 * state and token, or the unread totals and the tab title.
 */
#include "main/main.h"
#include "network/network.h"
#include "support/json_text.h"
#include "support/server_test.h"
#include "support/test_app.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <QFrame>
#include <QPushButton>
#include <QTest>

#include <limits>

using test::json;
using test::q;

namespace {

const QByteArray SNAPSHOT =
    q("{'me':{'id':1,'nickname':'小安'},'room':{},'contacts':[],'system':{'unread':0}}");

// A signed-in app started against the test server.
struct App : test::DeploymentFolder, test::TestApp<> {
    explicit App(TestServer& server) : DeploymentFolder(server), TestApp(folder.path(), u"t"_qs) {
        main->start();
        main->shell().show();
    }
    bool sync() { return test::wait_for(main->sync()); }
    // Finds the tab by its object name, since the accessible name is the text that changes with
    // the count. Without such a button the result is empty, which no row expects.
    QString messages_tab() const {
        for (auto* tab : main->shell().nav->findChildren<QPushButton*>())
            if (tab->objectName() == u"messages")
                return tab->accessibleName();
        return {};
    }
};

// Splices the counts in as digits, so a number beyond int reaches the app's parser as written.
QByteArray with_unread(const QByteArray& system, const QByteArray& first,
                       const QByteArray& second) {
    return q("{'me':{'id':1,'nickname':'小安'},'room':{},'system':{'unread':") + system +
           q("},'contacts':[{'id':3,'accepted':true,'unread':") + first +
           q("},{'id':4,'accepted':true,'unread':") + second + "}]}";
}

} // namespace

class StateAnswerTest : public test::ServerTest {
    Q_OBJECT

    void routes() override {
        server->on("POST", "/api/renew", Answer::json("{}"));
        // Without an event channel, nothing but the test asks for the state.
        server->accept_events = false;
    }

private slots:
    void an_answer_without_a_profile_is_not_a_snapshot_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("200 {}") << 200 << QByteArray("{}");
        QTest::newRow("500 {}") << 500 << QByteArray("{}");
        QTest::newRow("502 with a message") << 502 << q("{'message':'upstream down'}");
        QTest::newRow("an empty profile") << 200 << q("{'me':{},'room':{},'contacts':[]}");
        QTest::newRow("a profile that is no record") << 200 << q("{'me':'小安','room':{}}");
    }
    // One outcome for all rows: the earlier snapshot, the home view and the token stay, and the
    // status line reports the bad answer, whether it came with 200, 500 or 502.
    void an_answer_without_a_profile_is_not_a_snapshot() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        server->on("POST", "/api/state", Answer::json(SNAPSHOT));
        App app(*server);
        QTRY_COMPARE(app.main->view(), u"home"_qs);

        server->on("POST", "/api/state", Answer::json(body, status));
        QVERIFY(app.sync());
        QCOMPARE(app.main->view(), u"home"_qs);
        QCOMPARE(app.main->shell().status_text(), u"服务响应无效"_qs);
        QCOMPARE(app.main->state(), json(SNAPSHOT));
        QVERIFY(app.main->shell().nav_panel->isVisibleTo(&app.main->shell()));
        QCOMPARE(app.main->net()->token, u"t"_qs);
    }

    // The same `{}` as above, but with no earlier snapshot to keep.
    void a_first_answer_without_a_profile_leads_to_the_offline_view() {
        server->on("POST", "/api/state", Answer::json("{}"));
        App app(*server);
        QTRY_COMPARE(app.main->view(), u"offline"_qs);
        QCOMPARE(app.main->shell().status_text(), QString());
        QVERIFY(app.main->state().isEmpty());
    }

    // Here the status decides, not the body: 401 drops both token and state, where the other
    // answers without a profile keep them.
    void a_refused_session_without_a_body_keeps_its_note() {
        server->on("POST", "/api/state", Answer::json(SNAPSHOT));
        App app(*server);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        server->on("POST", "/api/state", Answer::json("{}", 401));
        QVERIFY(app.sync());
        QCOMPARE(app.main->view(), u"auth"_qs);
        QCOMPARE(app.main->shell().status_text(), u"登录已失效，请重新登录"_qs);
        QVERIFY(app.main->net()->token.isEmpty());
        QVERIFY(app.main->state().isEmpty());
    }

    void the_unread_total_stops_at_its_largest_value_data() {
        const QByteArray max64 = QByteArray::number(std::numeric_limits<qint64>::max());
        const QByteArray min64 = QByteArray::number(std::numeric_limits<qint64>::min());
        QTest::addColumn<QByteArray>("snapshot");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("title");
        QTest::newRow("two of the largest counts")
            << with_unread("0", max64, max64) << std::numeric_limits<int>::max()
            << u"消息 · 99+"_qs;
        // 1 + 3000000000 + 0 is 3000000001, above the int limit of 2147483647.
        QTest::newRow("a count beyond int") << with_unread("1", "3000000000", "0")
                                            << std::numeric_limits<int>::max() << u"消息 · 99+"_qs;
        // The closing `}]` makes the pattern match contact 4 alone, which becomes a request sent
        // by 4. A pattern that matches nothing leaves the text as it is, so keep it in step with
        // with_unread().
        QTest::newRow("the largest count and a friend request")
            << with_unread(max64, "0", "0")
                   .replace(q("'accepted':true,'unread':0}]"), q("'accepted':false,'sender':4}]"))
            << std::numeric_limits<int>::max() << u"消息 · 99+"_qs;
        // The sum would fall below the smallest qint64; the total stops at the smallest int and
        // the title shows no number.
        QTest::newRow("negative counts")
            << with_unread(min64, "-1", "0") << std::numeric_limits<int>::min() << u"消息"_qs;
    }
    void the_unread_total_stops_at_its_largest_value() {
        QFETCH(QByteArray, snapshot);
        QFETCH(int, total);
        QFETCH(QString, title);
        server->on("POST", "/api/state", Answer::json(snapshot));
        App app(*server);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        QCOMPARE(app.main->unread(), total);
        QCOMPARE(app.main->message_count(), total);
        QCOMPARE(app.messages_tab(), title);
    }
};

QTEST_MAIN(StateAnswerTest)
#include "state_answer_test.moc"
