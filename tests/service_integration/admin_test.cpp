// The operator's commands against a running service with a signed-in app:
// the app hears of them within a second.
#include "main/main.h"
#include "network/network.h"
#include "service_test.h"
#include "support/service_player.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// The app signed in with `token` and its event channel open.
struct App : test::ServicePlayer {
    // Starting from a token skips the sign-in form, so the tests wait for `home` directly.
    App(ServiceHarness& service, const QString& token)
        : ServicePlayer(service.deployment_dir(), token) {}
};

} // namespace

class AdminTest : public ServiceTest {
    Q_OBJECT

private slots:
    void an_operators_password_reset_signs_the_app_out_at_once() {
        const QString token = service->make_user(u"forgetful"_qs, u"小忘"_qs);
        App app(*service, token);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        // The command must not run before the channel is open, or the short wait below would also
        // be timing the connection.
        QTRY_VERIFY_WITH_TIMEOUT(app.main->net()->connected, 10000);

        // The new password is passed apart from the argument list, ended by a newline.
        const CommandResult reset =
            service->command({u"reset-password"_qs, service->dir(), u"forgetful"_qs}, "another1\n");
        QCOMPARE(reset.exit_code, 0);
        // The 1000 ms limit is itself under test, unlike the generous 15000 ms allowed for
        // start-up.
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"auth"_qs, 1000);
        QCOMPARE(app.main->shell().status_text(), u"登录已失效，请重新登录"_qs);
        QVERIFY(app.main->net()->token.isEmpty());
    }

    void an_operators_grant_shows_in_the_apps_state_at_once() {
        const QString token = service->make_user(u"editor"_qs, u"编辑"_qs);
        App app(*service, token);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(app.main->net()->connected, 10000);
        // Checked before the grant, so that the later true value can only come from the change.
        QCOMPARE(app.main->state()[u"system"_qs][u"can_publish"_qs].toBool(), false);

        QCOMPARE(service->command({u"grant-publisher"_qs, service->dir(), u"editor"_qs}).exit_code,
                 0);
        // The state is fetched anew on each poll; a missing key reads as false and simply keeps
        // the wait going.
        QTRY_VERIFY_WITH_TIMEOUT(app.main->state()[u"system"_qs][u"can_publish"_qs].toBool(), 1000);
        QCOMPARE(app.main->view(), u"home"_qs);
    }
};

QTEST_MAIN(AdminTest)
#include "admin_test.moc"
