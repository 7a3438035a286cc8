/*
 * Sends two registrations through one Network, first a name the service turns down and then one it
 * takes, and compares status and error text. Both pass through call(), which blocks the test until
 * the answer arrives or the wait runs out.
 */
#include "core/clock.h"
#include "core/simulated_android.h"
#include "network/network.h"
#include "service_test.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <QTest>

// The service client against the real reference service: its refusals are
// answers, not lost connections.
class ServiceAnswersTest : public ServiceTest {
    Q_OBJECT

    QTemporaryDir data;
    SimulatedAndroid os;
    SystemClock clock;

    // A wait that runs out becomes a Response with status -1, so the comparisons fail on a
    // readable error and not on an empty optional.
    Response call(Network& net, const QString& action, const QJsonObject& body, bool is_public) {
        return test::wait_for(net.request(action, body, is_public), 15'000)
            .value_or(Responses::error(u"timed out"_qs, -1));
    }

private slots:
    void the_services_refusal_reaches_the_caller_unchanged() {
        QObject root;
        auto* net = new Network(
            Environment{Deployment(service->deployment_dir()), data.path(), &os, &clock});
        net->attach(&root);
        // "ab" has two characters, one short of the minimum of 3 that the expected message names.
        const Response refused =
            call(*net, u"register"_qs,
                 {{u"username"_qs, u"ab"_qs}, {u"password"_qs, u"secret1"_qs}}, true);
        QCOMPARE(refused.error.value_or(QString()), u"账号需为 3–20 位字母、数字或下划线"_qs);
        QCOMPARE(refused.status, 400);

        const Response registered =
            call(*net, u"register"_qs,
                 {{u"username"_qs, u"xiaoan"_qs}, {u"password"_qs, u"secret1"_qs}}, true);
        QVERIFY2(!registered.failed(), qPrintable(registered.error.value_or(QString())));
        QCOMPARE(registered.status, 200);
    }
};

QTEST_MAIN(ServiceAnswersTest)
#include "service_answers_test.moc"
