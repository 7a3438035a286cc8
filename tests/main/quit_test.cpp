/*
 * Checks how the app ends, or does not end, when its user closes it or goes back. One data-driven
 * test runs the app as a separate process and judges its exit status and output, because a real
 * quit would take the test with it. The other tests build a PhoneApp in this process, where
 * quitting only sets a flag. Both kinds use a ClosedDeployment, so no service answers.
 */
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/windowed_android.h"
#include "main/main.h"
#include "main/views.h"
#include "support/app_screen.h"
#include "support/test_app.h"
#include "support/test_server.h"
#include "ui/confirm_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A loopback port that nothing listens on.
quint16 closed_port() {
    // Port 0 lets the system pick a free port. The probe closes as the function returns, which
    // leaves the number with no listener behind it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QStringList dialog_texts(Main& main) {
    return test::screen(main).dialog().labels();
}

// The simulated phone of --simulate-android, in this process.
struct Phone : WindowedAndroid {
    // Quitting for real would end the test.
    void quit() override { SimulatedAndroid::quit(); }
};

// A deployment whose service is a loopback port that nothing listens on.
struct ClosedDeployment {
    QTemporaryDir folder;
    ClosedDeployment() {
        write_deployment(folder.path(), u"https://127.0.0.1:%1"_qs.arg(closed_port()),
                         TestCa::get().ca_pem);
    }
};

struct Time {
    ManualClock clock;
};

// The order of the bases matters: TestApp takes the folder, the phone and the clock, so they must
// be built before it and destroyed after it.
struct PhoneApp : Phone, Time, ClosedDeployment, test::TestApp<> {
    PhoneApp() : TestApp(folder.path(), {}, static_cast<Phone*>(this), &clock) {
        main->start();
        main->shell().show();
        QVERIFY(QTest::qWaitForWindowExposed(&main->shell()));
    }
};

} // namespace

class QuitTest : public QObject {
    Q_OBJECT

private slots:
    void the_app_quits_when_its_user_answers_quit_data() {
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("desktop window closed") << QStringList{u"close"_qs};
        QTest::newRow("desktop back key") << QStringList{u"back"_qs};
        QTest::newRow("simulated phone, Escape after a close that does nothing")
            << QStringList{u"phone"_qs, u"--simulate-android"_qs};
    }
    void the_app_quits_when_its_user_answers_quit() {
        QFETCH(QStringList, asked);
        QTemporaryDir data;
        const ClosedDeployment deployment;
        QProcess app;
        // The scenario word goes first and any further words go last, so the phone row runs "phone
        // --data <dir> --deployment <dir> --simulate-android".
        app.start(QStringLiteral(QUIT_DRIVER),
                  QStringList{asked.value(0), u"--data"_qs, data.path(), u"--deployment"_qs,
                              deployment.folder.path()} +
                      asked.mid(1));
        QVERIFY(app.waitForStarted());
        if (!app.waitForFinished(30000)) {
            // The process is killed and waited for before QFAIL returns, so that app is not
            // destroyed while still running.
            app.kill();
            app.waitForFinished();
            QFAIL("the app did not end");
        }
        const QByteArray errors = app.readAllStandardError();
        // The exit code means something only after a normal exit, so the status is checked first.
        QVERIFY2(app.exitStatus() == QProcess::NormalExit, errors.constData());
        QVERIFY2(app.exitCode() == 0, errors.constData());
        // Told in time to stop the notifications and save the drafts.
        QCOMPARE(app.readAllStandardOutput().trimmed(), QByteArray("exiting"));
    }

    void escape_is_the_simulated_phones_back_key() {
        PhoneApp app;
        Main& m = *app.main;
        QCOMPARE(m.view(), u"auth"_qs);
        m.go(Views::AUTH);
        QLineEdit* account = m.shell().page->findChild<QLineEdit*>();
        QVERIFY(account);
        account->setFocus();
        // The key goes to the focused text field, so Escape has to act as back even while the user
        // is typing.
        QTest::keyClick(account, Qt::Key_Escape);
        QCOMPARE(dialog_texts(m), (QStringList{u"退出Zorvik"_qs, u"确定退出Zorvik？"_qs}));
        // A second press more than 200 ms later cancels the question, as back does.
        app.clock.advance(250);
        QTest::keyClick(m.shell().dialog, Qt::Key_Escape);
        QTRY_VERIFY(dialog_texts(m).isEmpty());
        QVERIFY(!app.quit_requested);
        QCOMPARE(app.calls.filter(u"hide_keyboard"_qs).size(), 2);
    }

    void closing_the_simulated_phones_window_does_nothing() {
        PhoneApp app;
        // close() returns false when the window refuses the close event.
        QVERIFY(!app.main->shell().close());
        QVERIFY(app.main->shell().isVisible());
        QVERIFY(dialog_texts(*app.main).isEmpty());
        QVERIFY(!app.quit_requested);
    }
};

QTEST_MAIN(QuitTest)
#include "quit_test.moc"
