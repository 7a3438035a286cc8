#include "service_harness.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

namespace {

QString nonce(int n) {
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

} // namespace

// Two service instances on one PostgreSQL database, as behind a balancer.
class InstancesTests : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceHarness> first;
    std::unique_ptr<ServiceHarness> second;

private slots:
    void init() {
        QVERIFY2(ServiceHarness::on_postgres(), "ZORVIK_TEST_POSTGRES names no cluster");
        first = std::make_unique<ServiceHarness>();
        second = std::make_unique<ServiceHarness>();
        QString error = first->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = second->start_beside(*first);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanup() {
        second.reset();
        first.reset();
    }

    void a_request_and_a_message_reach_the_socket_on_the_other_instance() {
        const QString a = first->register_user(QStringLiteral("alice"));
        const QString b = second->register_user(QStringLiteral("bob"));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        const qint64 a_id = first->user_id(a);
        const qint64 b_id = second->user_id(b);
        EventClient a_events(*first);
        EventClient b_events(*second);
        QVERIFY(a_events.open(a) && b_events.open(b));

        QVERIFY(first->post(QStringLiteral("request"), {{QStringLiteral("peer"), b_id}}, a).ok());
        QVERIFY(b_events.wait_for_count(1, 1000));
        const auto before = a_events.messages.size();
        QVERIFY(second->post(QStringLiteral("accept"), {{QStringLiteral("peer"), a_id}}, b).ok());
        QVERIFY(a_events.wait_for_count(int(before) + 1, 1000));

        const auto before_chat = a_events.messages.size();
        const QJsonObject message{{QStringLiteral("peer"), a_id},
                                  {QStringLiteral("body"), QStringLiteral("你好")},
                                  {QStringLiteral("nonce"), nonce(1)}};
        QVERIFY(second->post(QStringLiteral("send"), message, b).ok());
        QVERIFY(a_events.wait_for_count(int(before_chat) + 1, 1000));
        QCOMPARE(a_events.count_of(QStringLiteral("state")), int(a_events.messages.size()));

        // The same nonce through the other instance is the same message.
        QVERIFY(first->post(QStringLiteral("send"), message, b).ok());
        QCOMPARE(first->sql_value(QStringLiteral("SELECT COUNT(*) FROM messages")).toInt(), 1);
    }

    void an_operator_password_reset_closes_sockets_on_every_instance() {
        const QString token = first->register_user(QStringLiteral("carol"));
        EventClient on_second(*second);
        QVERIFY(on_second.open(token));
        const auto reset = first->command(
            {QStringLiteral("reset-password"), first->dir(), QStringLiteral("carol")},
            "another1\n");
        QCOMPARE(reset.exit_code, 0);
        QVERIFY(on_second.wait_closed(3000));
        QCOMPARE(on_second.count_of(QStringLiteral("revoked")), 1);
    }
};

QTEST_GUILESS_MAIN(InstancesTests)
#include "instances_tests.moc"
