/*
 * Drives the sign-in, registration, password and sign-out forms of a whole app against a local
 * test server, typing and clicking as a user would. A test first sets the server's answers, then
 * builds an App, fills fields found by their placeholder, presses a button, and checks three
 * things: the view shown, the status text, and what the server logged. Requests are answered
 * through the event loop, so effects of an answer are waited for, while effects of the press
 * itself are checked at once. An App given a token starts signed in and reaches "home"; one
 * without starts at "auth".
 */
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/desktop_os.h"
#include "core/simulated_android.h"
#include "main/account/auth_screens.h"
#include "main/main.h"
#include "network/network.h"
#include "support/app_screen.h"
#include "support/json_text.h"
#include "support/server_test.h"
#include "support/test_app.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/confirm_dialog.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using test::json;
using test::q;

namespace {

// A global, since Qt's message handler is a plain function and cannot carry a list of its own.
QStringList captured_log;
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    captured_log << message;
}

// The order of the bases matters: DeploymentFolder is built first, and its folder's path is then
// passed to TestApp. With the two swapped, the path would be read from a folder not yet
// constructed. A null `os` gives the phone, a DesktopOs the computer.
struct App : test::DeploymentFolder, test::TestApp<>, test::OnScreen<App> {
    explicit App(TestServer& server, const QString& token = {}, Os* os = nullptr)
        : DeploymentFolder(server), TestApp(folder.path(), token, os) {
        main->start();
        main->shell().show();
    }
    // A failed check in here returns from this helper alone: the test is marked as failed, but its
    // next lines still run.
    void type(const QString& placeholder, const QString& text) {
        QVERIFY2(fill(placeholder, text), qPrintable(placeholder));
    }
};

// The two snapshots differ in the nickname. One that is set leads to "home"; an empty one marks a
// new account and leads to the profile editor.
const QByteArray SNAPSHOT = q("{'me':{'id':1,'nickname':'小安'},'room':{},'contacts':[]}");
const QByteArray NEW_ACCOUNT = q("{'me':{'id':2,'nickname':''},'room':{},'contacts':[]}");

} // namespace

class AuthTest : public test::ServerTest {
    Q_OBJECT

    void routes() override {
        // Answers that any signed-in app needs. A test may call on() again for the same path to
        // put its own answer in place, as the registration test does for "/api/state".
        server->on("POST", "/api/renew", Answer::json("{}"));
        server->on("POST", "/api/state", Answer::json(SNAPSHOT));
    }

private slots:
    void the_sign_in_form_has_its_fields_limits_and_masking() {
        App app(*server);
        // No token was given, so the app opens on the sign-in form.
        QCOMPARE(app.main->view(), u"auth"_qs);
        QVERIFY(app.page_texts().contains(u"登录Zorvik"_qs));
        QVERIFY(app.page_texts().contains(u"忘记密码请联系管理员重置。"_qs));
        QLineEdit* account = app.field(u"账号 · 字母、数字或下划线"_qs);
        QLineEdit* password = app.field(u"密码 · 6–32 位"_qs);
        QVERIFY(account && password);
        // The field for confirming belongs to registration alone, and its absence tells the two
        // forms apart.
        QVERIFY(!app.field(u"确认密码"_qs));
        account->setFocus();
        // 25 characters typed, 20 kept: the field itself stops at the limit, so nothing longer can
        // reach the server. The password below stops at 32 of 40 in the same way.
        QTest::keyClicks(account, QString(25, u'a'));
        QCOMPARE(account->text(), QString(20, u'a'));
        password->setFocus();
        QTest::keyClicks(password, QString(40, u'p'));
        QCOMPARE(password->text(), QString(32, u'p'));
        QCOMPARE(account->echoMode(), QLineEdit::Normal);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(app.button(u"登录"_qs) && app.button(u"创建新账号"_qs));
        // Before signing in there is nowhere to go back to and no page to switch to.
        QVERIFY(!app.main->shell().back_button->isVisibleTo(&app.main->shell()));
        QVERIFY(!app.main->shell().nav_panel->isVisibleTo(&app.main->shell()));
    }

    void switching_forms_empties_the_fields() {
        App app(*server);
        app.type(u"账号 · 字母、数字或下划线"_qs, u"ann"_qs);
        app.button(u"创建新账号"_qs)->click();
        // The form switches within the click, so no waiting is needed.
        QVERIFY(app.main->flows().auth->reg_mode);
        QVERIFY(app.page_texts().contains(u"创建账号"_qs));
        // Looked up again by its placeholder, which both forms share; the "ann" typed into the
        // first form must not carry over.
        QCOMPARE(app.field(u"账号 · 字母、数字或下划线"_qs)->text(), QString());
        QCOMPARE(app.field(u"确认密码"_qs)->echoMode(), QLineEdit::Password);
        // Registration can be left by the back button, unlike the sign-in form it came from.
        QVERIFY(app.main->shell().back_button->isVisibleTo(&app.main->shell()));
        app.button(u"已有账号，去登录"_qs)->click();
        QVERIFY(!app.main->flows().auth->reg_mode);
        QVERIFY(!app.field(u"确认密码"_qs));
    }

    void a_differing_confirmation_sends_nothing() {
        App app(*server);
        app.button(u"创建新账号"_qs)->click();
        app.type(u"账号 · 字母、数字或下划线"_qs, u"ann"_qs);
        app.type(u"密码 · 6–32 位"_qs, u"secret1"_qs);
        app.type(u"确认密码"_qs, u"secret2"_qs);
        app.button(u"注册并继续"_qs)->click();
        // The comparison is made in the app, so the message stands there right after the click.
        QCOMPARE(app.main->shell().status_text(), u"两次密码不一致"_qs);
        // An empty log straight after the click would prove little. The pause gives a request sent
        // by mistake time to arrive before the log is read.
        test::expect_nothing_more_for(50);
        QCOMPARE(server->log_for("/api/register").size(), 0);
    }

    void the_account_goes_out_trimmed_and_passwords_exactly_as_typed() {
        server->on("POST", "/api/login", Answer::json(q("{'token':'tok-9'}")));
        App app(*server);
        // Blanks around the account are slips of the keyboard and are cut: "  ann_1 " goes out as
        // "ann_1". In a password each character counts, so " pass word " keeps its 11 characters,
        // blanks at both ends included.
        app.type(u"账号 · 字母、数字或下划线"_qs, u"  ann_1 "_qs);
        app.type(u"密码 · 6–32 位"_qs, u" pass word "_qs);
        app.button(u"登录"_qs)->click();
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        const auto login = server->log_for("/api/login");
        QCOMPARE(login.size(), 1);
        QCOMPARE(json(login[0].body), json(q("{'username':'ann_1','password':' pass word '}")));
        // Signing in happens without a token; the state request that follows is the first to carry
        // the one just received.
        QVERIFY(login[0].header("authorization").isEmpty());
        QCOMPARE(server->log_for("/api/state").value(0).header("authorization"),
                 QByteArray("Bearer tok-9"));
        QCOMPARE(app.main->net()->token, u"tok-9"_qs);
    }

    void a_second_press_while_signing_in_sends_nothing() {
        // The answer is held back for 300 ms so that the presses below fall while the request is
        // still under way.
        server->on("POST", "/api/login", Answer{.body = q("{'token':'t'}"), .delay_ms = 300});
        App app(*server);
        app.type(u"账号 · 字母、数字或下划线"_qs, u"ann"_qs);
        app.type(u"密码 · 6–32 位"_qs, u"secret1"_qs);
        app.button(u"登录"_qs)->click();
        // The flag must be up when click() returns. Were it set later, a quick second press could
        // slip in before it.
        QVERIFY(app.main->flows().auth->auth_busy);
        app.button(u"登录"_qs)->click();
        // Changing the form is refused as well while an answer is due; otherwise it would arrive
        // at a form the user had already left.
        app.button(u"创建新账号"_qs)->click();
        QVERIFY(!app.main->flows().auth->reg_mode);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        QCOMPARE(server->log_for("/api/login").size(), 1);
    }

    void a_refused_sign_in_keeps_the_form_and_shows_the_error() {
        server->on("POST", "/api/login", Answer::json(q("{'error':'账号或密码错误'}"), 401));
        App app(*server);
        app.type(u"账号 · 字母、数字或下划线"_qs, u"ann"_qs);
        app.type(u"密码 · 6–32 位"_qs, u"wrong-pw"_qs);
        app.button(u"登录"_qs)->click();
        QTRY_COMPARE(app.main->shell().status_text(), u"账号或密码错误"_qs);
        QCOMPARE(app.main->view(), u"auth"_qs);
        // The account typed stays, so that only the password needs correcting.
        QCOMPARE(app.field(u"账号 · 字母、数字或下划线"_qs)->text(), u"ann"_qs);
        // The flag must fall after a failure too, or the form could not be sent again.
        QVERIFY(!app.main->flows().auth->auth_busy);
    }

    void an_answer_without_a_token_is_not_a_sign_in() {
        // A success status alone is not enough: without a token there is no session, so the app
        // stays on the form and stores nothing.
        server->on("POST", "/api/login", Answer::json("{}"));
        App app(*server);
        app.type(u"账号 · 字母、数字或下划线"_qs, u"ann"_qs);
        app.button(u"登录"_qs)->click();
        QTRY_COMPARE(app.main->shell().status_text(), u"服务响应无效"_qs);
        QCOMPARE(app.main->view(), u"auth"_qs);
        QVERIFY(app.main->net()->token.isEmpty());
    }

    void a_registration_lands_on_the_profile_editor_through_loading() {
        server->on("POST", "/api/register", Answer::json(q("{'token':'fresh'}")));
        // The delay keeps "loading" on screen for 150 ms. QTRY_COMPARE looks at the view at
        // intervals and could miss one that is gone at once.
        server->on("POST", "/api/state", Answer{.body = NEW_ACCOUNT, .delay_ms = 150});
        App app(*server);
        app.button(u"创建新账号"_qs)->click();
        app.type(u"账号 · 字母、数字或下划线"_qs, u"newbie"_qs);
        app.type(u"密码 · 6–32 位"_qs, u"secret1"_qs);
        app.type(u"确认密码"_qs, u"secret1"_qs);
        app.button(u"注册并继续"_qs)->click();
        QTRY_COMPARE(app.main->view(), u"loading"_qs);
        // The snapshot's empty nickname sends the app to the editor instead of "home".
        QTRY_COMPARE(app.main->view(), u"edit"_qs);
        QCOMPARE(server->log_for("/api/register").size(), 1);
    }

    void a_failed_password_change_stays_with_the_error() {
        // The answer fails by its "error" field, with no error status given, and the server's own
        // words are shown.
        server->on("POST", "/api/password", Answer::json(q("{'error':'原密码不正确'}")));
        App app(*server, u"tok"_qs);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        app.main->go(u"password"_qs);
        QVERIFY(app.page_texts().contains(u"修改密码"_qs));
        app.type(u"原密码"_qs, u"old-one"_qs);
        app.type(u"新密码"_qs, u"new-one"_qs);
        app.type(u"确认新密码"_qs, u"new-one"_qs);
        app.button(u"保存新密码"_qs)->click();
        QTRY_COMPARE(app.main->shell().status_text(), u"原密码不正确"_qs);
        QCOMPARE(app.main->view(), u"password"_qs);
        QCOMPARE(app.main->net()->token, u"tok"_qs);
        // The new password goes out once: the confirmation is compared in the app and is not part
        // of the request.
        QCOMPARE(json(server->log_for("/api/password")[0].body),
                 json(q("{'password':'old-one','new_password':'new-one'}")));
    }

    void differing_new_passwords_send_nothing() {
        App app(*server, u"tok"_qs);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        app.main->go(u"password"_qs);
        // The old password is left empty on purpose: the message shown is still the one about the
        // two new ones.
        app.type(u"新密码"_qs, u"new-one"_qs);
        app.type(u"确认新密码"_qs, u"new-two"_qs);
        app.button(u"保存新密码"_qs)->click();
        QCOMPARE(app.main->shell().status_text(), u"两次输入的新密码不一致"_qs);
        test::expect_nothing_more_for(50);
        QCOMPARE(server->log_for("/api/password").size(), 0);
    }

    void a_changed_password_signs_out_with_a_note() {
        server->on("POST", "/api/password", Answer::json("{}"));
        App app(*server, u"tok"_qs);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        app.main->go(u"password"_qs);
        app.type(u"原密码"_qs, u"old-one"_qs);
        app.type(u"新密码"_qs, u"new-one"_qs);
        app.type(u"确认新密码"_qs, u"new-one"_qs);
        app.button(u"保存新密码"_qs)->click();
        QTRY_COMPARE(app.main->view(), u"auth"_qs);
        QCOMPARE(app.main->shell().status_text(), u"密码已修改，请用新密码登录"_qs);
        // Dropping the token is what makes the change a sign-out, as the next start without one
        // opens the sign-in form.
        QVERIFY(app.main->net()->token.isEmpty());
    }

    // Qt Test pairs this slot with the one of the same name without "_data" and runs that once for
    // each row. QFETCH there must use the types given to addColumn here.
    void enter_in_the_last_field_submits_the_form_data() {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("registering");
        QTest::newRow("desktop sign-in") << true << false;
        QTest::newRow("desktop registration") << true << true;
        QTest::newRow("phone sign-in") << false << false;
        QTest::newRow("phone registration") << false << true;
    }
    // On a phone Enter is the keyboard's action key: with the keyboard open
    // the form's button may be out of sight, so it submits there too.
    void enter_in_the_last_field_submits_the_form() {
        QFETCH(bool, desktop);
        QFETCH(bool, registering);
        server->on("POST", "/api/login", Answer::json(q("{'token':'tok'}")));
        server->on("POST", "/api/register", Answer::json(q("{'token':'tok'}")));
        // Built for the phone rows too, though used just for the desktop ones. It stands before
        // `app` so that it outlives the pointer the app is given.
        DesktopOs computer;
        App app(*server, {}, desktop ? &computer : nullptr);
        if (registering)
            app.button(u"创建新账号"_qs)->click();
        app.type(u"账号 · 字母、数字或下划线"_qs, u"ann"_qs);
        app.type(u"密码 · 6–32 位"_qs, u"secret1"_qs);
        QLineEdit* last = app.field(u"密码 · 6–32 位"_qs);
        if (registering) {
            app.type(u"确认密码"_qs, u"secret1"_qs);
            // Enter in a field before the last one does not send the form yet.
            QTest::keyClick(last, Qt::Key_Return);
            // Registration has one field more, so its last field is the confirmation and no longer
            // the password.
            last = app.field(u"确认密码"_qs);
        }
        QTest::keyClick(last, Qt::Key_Return);
        const QByteArray action = registering ? "/api/register" : "/api/login";
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        // Both forms send the same two fields; only the path differs. value(0) gives an empty
        // request when nothing was logged, so the check fails without reading past the end of the
        // list.
        QCOMPARE(json(server->log_for(action).value(0).body),
                 json(q("{'username':'ann','password':'secret1'}")));
        QCOMPARE(server->log_for(action).size(), 1);
    }

    void a_second_press_while_the_password_changes_sends_nothing() {
        // Held back for the same reason as in the sign-in test: the second press has to come while
        // the first is unanswered.
        server->on("POST", "/api/password", Answer{.body = "{}", .delay_ms = 300});
        App app(*server, u"tok"_qs);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        app.main->go(u"password"_qs);
        app.type(u"原密码"_qs, u"old-one"_qs);
        app.type(u"新密码"_qs, u"new-one"_qs);
        app.type(u"确认新密码"_qs, u"new-one"_qs);
        app.button(u"保存新密码"_qs)->click();
        QVERIFY(app.main->flows().auth->password_busy);
        app.button(u"保存新密码"_qs)->click();
        QTRY_COMPARE(app.main->view(), u"auth"_qs);
        QCOMPARE(app.main->shell().status_text(), u"密码已修改，请用新密码登录"_qs);
        QCOMPARE(server->log_for("/api/password").size(), 1);
        // Success clears the flag as well, though the form is gone by then, so a later visit to it
        // can send again.
        QVERIFY(!app.main->flows().auth->password_busy);
    }

    void only_a_success_status_changes_the_password_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("signed_in");
        // Success is not tied to 200 alone: 201 changes the password too.
        QTest::newRow("201 {}") << 201 << u"auth"_qs << u"密码已修改，请用新密码登录"_qs << false;
        // The body "{}" is the same in the four rows, so the status by itself decides. Here it
        // names no error, and the app supplies its own words and keeps the session.
        QTest::newRow("500 {}") << 500 << u"password"_qs << u"服务响应无效"_qs << true;
        QTest::newRow("302 {}") << 302 << u"password"_qs
                                << u"安全连接未建立，请检查网络或服务地址"_qs << true;
        // The refused session ends, and the sign-in form says why.
        QTest::newRow("401 {}") << 401 << u"auth"_qs << u"登录已失效，请重新登录"_qs << false;
    }
    void only_a_success_status_changes_the_password() {
        QFETCH(int, status);
        QFETCH(QString, view);
        QFETCH(QString, shown);
        QFETCH(bool, signed_in);
        server->on("POST", "/api/password", Answer::json("{}", status));
        App app(*server, u"tok"_qs);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        app.main->go(u"password"_qs);
        app.type(u"原密码"_qs, u"old-one"_qs);
        app.type(u"新密码"_qs, u"new-one"_qs);
        app.type(u"确认新密码"_qs, u"new-one"_qs);
        app.button(u"保存新密码"_qs)->click();
        // Waits for the flag and not for a view, because after 500 and 302 the view stays as it is
        // and could not show that the answer has come. The flag is already up when click()
        // returns, so this cannot pass too early.
        QTRY_VERIFY(!app.main->flows().auth->password_busy);
        QCOMPARE(app.main->view(), view);
        QCOMPARE(app.main->shell().status_text(), shown);
        QCOMPARE(app.main->net()->token.isEmpty(), !signed_in);
        QCOMPARE(server->log_for("/api/password").size(), 1);
    }

    void signing_out_asks_then_clears_the_session() {
        server->on("POST", "/api/logout", Answer::json("{}"));
        App app(*server, u"tok"_qs);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        // Opens a question and sends nothing yet; the request leaves once "确定" is pressed in the
        // dialog.
        app.main->flows().auth->sign_out();
        QVERIFY(app.main->shell().dialog && app.main->shell().dialog->isVisible());
        QCOMPARE(server->log_for("/api/logout").size(), 0);
        app.button(u"确定"_qs, app.main->shell().dialog)->click();
        QTRY_COMPARE(app.main->view(), u"auth"_qs);
        // The request still carries the token, so it has to be sent before the session is cleared.
        // Cleared first, the server could not tell whose session to end.
        QCOMPARE(server->log_for("/api/logout")[0].header("authorization"),
                 QByteArray("Bearer tok"));
        QVERIFY(app.main->net()->token.isEmpty());
    }

    void a_failed_sign_out_keeps_the_user_signed_in() {
        server->on("POST", "/api/logout", Answer::json(q("{'error':'服务繁忙'}")));
        App app(*server, u"tok"_qs);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        // Moves away from "home" first, so that staying on "profile" shows the failure changed no
        // view.
        app.main->go(u"profile"_qs);
        app.main->flows().auth->sign_out();
        app.button(u"确定"_qs, app.main->shell().dialog)->click();
        QTRY_COMPARE(app.main->shell().status_text(), u"服务繁忙"_qs);
        QCOMPARE(app.main->view(), u"profile"_qs);
        // The token goes after the server has agreed, not when the user asks; a failed attempt
        // leaves a session that still works.
        QCOMPARE(app.main->net()->token, u"tok"_qs);
    }

    void secrets_stay_out_of_logs_and_files() {
        server->on("POST", "/api/login", Answer::json(q("{'token':'tok-SECRET-4711'}")));
        server->on("POST", "/api/password", Answer::json("{}"));
        // Each secret in this test contains "SECRET", so one search finds any of them in the log.
        // The prefixes "pw-" and "tok-" tell the two kinds apart where files are searched.
        captured_log.clear();
        // Returns the handler in use so far, which is put back after the app is gone.
        QtMessageHandler previous = qInstallMessageHandler(capture);
        {
            // The app lives in a block of its own, so what it logs while being destroyed is
            // captured too.
            App app(*server);
            app.type(u"账号 · 字母、数字或下划线"_qs, u"ann"_qs);
            app.type(u"密码 · 6–32 位"_qs, u"pw-SECRET-1"_qs);
            app.button(u"登录"_qs)->click();
            QTRY_COMPARE(app.main->view(), u"home"_qs);
            app.main->go(u"password"_qs);
            app.type(u"原密码"_qs, u"pw-SECRET-1"_qs);
            app.type(u"新密码"_qs, u"pw-SECRET-2"_qs);
            app.type(u"确认新密码"_qs, u"pw-SECRET-2"_qs);
            app.button(u"保存新密码"_qs)->click();
            QTRY_COMPARE(app.main->view(), u"auth"_qs);
            // The password change has just signed the user out. Setting the token again makes sure
            // the search below runs while a session is held.
            app.main->net()->set_token(u"tok-SECRET-4711"_qs);

            // Goes through the app's data folder with its subfolders, so a file added later is
            // searched without being named here.
            QDirIterator files(app.data.path(), QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray content = file.readAll();
                QVERIFY2(!content.contains("pw-SECRET"), qPrintable(file.fileName()));
                // The session file is the one place where the token may stand, as a restart needs
                // it. The check for passwords comes before this condition and covers that file as
                // well.
                if (!file.fileName().endsWith(u"session.cfg"))
                    QVERIFY2(!content.contains("tok-SECRET"), qPrintable(file.fileName()));
            }
        }
        qInstallMessageHandler(previous);
        for (const QString& line : captured_log)
            QVERIFY2(!line.contains(u"SECRET"), qPrintable(line));
    }
};

QTEST_MAIN(AuthTest)
#include "auth_test.moc"
