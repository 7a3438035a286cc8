/*
 * Drives the app's sign-in and password screens against a running service, from a first
 * registration to a restart on a stored session. An account that must already exist is made
 * through `service`; the test then fills and presses controls by their visible text and polls the
 * app's view, token or status line until the answer arrives. Where the app should react to
 * something done elsewhere, the test first waits for `connected` and then acts as a second client
 * with a token of its own. Signing in relies on the password `secret1` for accounts from
 * `make_user`.
 */
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/simulated_android.h"
#include "main/main.h"
#include "network/network.h"
#include "service_test.h"
#include "support/service_player.h"
#include "support/wait.h"
#include "ui/sound_player.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The app on its own data folder, pointed at the running service.
struct App : test::ServicePlayer {
    // The empty second argument is the token, so the app starts signed out on the auth view.
    explicit App(ServiceHarness& service) : ServicePlayer(service.deployment_dir(), {}) {}
    // Returns once the button is pressed; the caller must wait for the view or status line to show
    // the outcome.
    void sign_in(const QString& user, const QString& password, bool registering) {
        // Switching to the registration form comes first, because the confirmation field and the
        // other submit button are used only there.
        if (registering)
            QVERIFY(press(u"创建新账号"_qs));
        QVERIFY(fill(u"账号 · 字母、数字或下划线"_qs, user));
        QVERIFY(fill(u"密码 · 6–32 位"_qs, password));
        if (registering)
            QVERIFY(fill(u"确认密码"_qs, password));
        QVERIFY(press(registering ? u"注册并继续"_qs : u"登录"_qs));
    }
};

} // namespace

class AccountsTest : public ServiceTest {
    Q_OBJECT

private slots:
    void a_new_account_registers_and_lands_on_the_profile_editor_online() {
        App app(*service);
        QCOMPARE(app.main->view(), u"auth"_qs);
        app.sign_in(u"newbie_1"_qs, u"secret1"_qs, true);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"edit"_qs, 15000);
        QVERIFY(!app.main->net()->token.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(app.main->net()->connected, 10000);
        QCOMPARE(app.main->me().value(u"username"_qs).toString(), u"newbie_1"_qs);
    }

    void a_returning_user_signs_in_to_home_and_sees_pushed_messages() {
        const QString friend_token = service->make_user(u"amin"_qs, u"阿明"_qs);
        const QString own_token = service->make_user(u"xiaoan"_qs, u"小安"_qs);
        QVERIFY(service->befriend(friend_token, own_token));
        App app(*service);
        // The spy is attached before signing in, so the later count of one covers the whole
        // session.
        QSignalSpy played(app.main->shell().sounds, &SoundPlayer::played);
        app.sign_in(u"xiaoan"_qs, u"secret1"_qs, false);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        // The channel must be open before the friend sends, so that the message reaches an app
        // already listening.
        QTRY_VERIFY_WITH_TIMEOUT(app.main->net()->connected, 10000);
        QCOMPARE(app.main->unread(), 0);

        // The friend sends, so `peer` is this user's id while the request carries the friend's
        // token.
        const qint64 me = service->user_id(own_token);
        const ServiceReply sent = service->post(
            u"send"_qs,
            {{u"peer"_qs, me}, {u"body"_qs, u"今晚一起玩？"_qs}, {u"nonce"_qs, Main::nonce()}},
            friend_token);
        QVERIFY2(sent.ok(), sent.body.constData());
        QTRY_COMPARE_WITH_TIMEOUT(app.main->unread(), 1, 10000);
        // Runs again on each poll and counts by the signal's first argument, so other sounds do
        // not disturb the result.
        auto notifications = [&] {
            return std::count_if(played.begin(), played.end(), [](const QList<QVariant>& sound) {
                return sound.value(0).toString() == u"msg_notify";
            });
        };
        QTRY_COMPARE(notifications(), 1);
    }

    void a_wrong_password_shows_the_services_error() {
        service->make_user(u"xiaoan"_qs, u"小安"_qs);
        App app(*service);
        app.sign_in(u"xiaoan"_qs, u"not-the-one"_qs, false);
        // This wait has to come first: the view is already `auth` and the token empty before the
        // reply, so the checks below prove nothing until the error shows.
        QTRY_VERIFY_WITH_TIMEOUT(!app.main->shell().status_text().isEmpty(), 15000);
        QCOMPARE(app.main->view(), u"auth"_qs);
        QVERIFY(app.main->net()->token.isEmpty());
    }

    void a_password_change_elsewhere_signs_this_app_out() {
        service->make_user(u"xiaoan"_qs, u"小安"_qs);
        App app(*service);
        app.sign_in(u"xiaoan"_qs, u"secret1"_qs, false);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(app.main->net()->connected, 10000);

        // A second login yields a separate token, so the password changes in a session other than
        // the app's.
        const ServiceReply login = service->post(
            u"login"_qs, {{u"username"_qs, u"xiaoan"_qs}, {u"password"_qs, u"secret1"_qs}});
        const QString other = login.json.value(u"token"_qs).toString();
        QVERIFY(!other.isEmpty());
        const ServiceReply changed = service->post(
            u"password"_qs, {{u"password"_qs, u"secret1"_qs}, {u"new_password"_qs, u"secret2"_qs}},
            other);
        QVERIFY2(changed.ok(), changed.body.constData());
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"auth"_qs, 10000);
        QCOMPARE(app.main->shell().status_text(), u"登录已失效，请重新登录"_qs);
        // Read back from disk, not from memory. The fallback `x` tells a missing key from a token
        // stored as empty.
        ConfigStore session;
        QVERIFY(session.load(app.main->net()->session_path()));
        QCOMPARE(session.get_string(u"account"_qs, u"token"_qs, u"x"_qs), QString());
    }

    void changing_the_password_in_the_app_then_signing_in_with_it() {
        service->make_user(u"xiaoan"_qs, u"小安"_qs);
        App app(*service);
        app.sign_in(u"xiaoan"_qs, u"secret1"_qs, false);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        app.main->go(u"password"_qs);
        QVERIFY(app.fill(u"原密码"_qs, u"secret1"_qs));
        QVERIFY(app.fill(u"新密码"_qs, u"secret2"_qs));
        QVERIFY(app.fill(u"确认新密码"_qs, u"secret2"_qs));
        QVERIFY(app.press(u"保存新密码"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"auth"_qs, 15000);
        QCOMPARE(app.main->shell().status_text(), u"密码已修改，请用新密码登录"_qs);
        app.sign_in(u"xiaoan"_qs, u"secret2"_qs, false);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
    }

    void a_restart_with_the_stored_session_skips_the_sign_in() {
        service->make_user(u"xiaoan"_qs, u"小安"_qs);
        QTemporaryDir shared_data;
        // Declared outside the block because it must outlive the first app.
        QString token;
        {
            App app(*service);
            app.sign_in(u"xiaoan"_qs, u"secret1"_qs, false);
            QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
            token = app.main->net()->token;
            QFile::copy(app.main->net()->session_path(), shared_data.filePath(u"session.cfg"_qs));
        }
        // Built by hand so that the second run uses the folder holding the copied session. `main`
        // is declared last and so destroyed first, while the bridge, clock and system it was given
        // still exist.
        SimulatedAndroid os;
        SystemClock clock;
        PlatformBridge bridge(os, shared_data.path());
        Main main(bridge, Environment{Deployment(service->deployment_dir()), shared_data.path(),
                                      &os, &clock});
        main.start();
        // Checked without waiting: the stored token must be loaded by the time `start()` returns,
        // before the service has answered.
        QCOMPARE(main.view(), u"loading"_qs);
        QCOMPARE(main.net()->token, token);
        QTRY_COMPARE_WITH_TIMEOUT(main.view(), u"home"_qs, 15000);
    }
};

QTEST_MAIN(AccountsTest)
#include "accounts_test.moc"
