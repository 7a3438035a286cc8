#include "app/app_options.h"
#include "app/app_window.h"
#include "main/main.h"
#include "support/test_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// The app's window as the executable makes and ends it.
class AppWindowTest : public QObject {
    Q_OBJECT

private slots:
    // A kept session makes the app ask for its state at once. Closing the app
    // before the answer comes ends that request, and the controller acts on
    // the ended request: the window it draws into must still be whole then.
    void the_controller_goes_while_its_window_is_whole() {
        QTemporaryDir dir;
        QTcpServer silent; // takes connections and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const test::DeploymentFolder deployment(u"https://127.0.0.1:%1"_qs.arg(silent.serverPort()),
                                                TestCa::get().ca_pem);
        QVERIFY(QDir().mkpath(dir.filePath(u"data"_qs)));
        QFile session(dir.filePath(u"data/session.cfg"_qs));
        QVERIFY(session.open(QIODevice::WriteOnly));
        session.write("[account]\ntoken=\"kept\"\n");
        session.close();

        AppOptions options;
        options.data_dir = dir.filePath(u"data"_qs);
        options.deployment_dir = deployment.folder.path();
        auto app = std::make_unique<AppWindow>(options);
        QMainWindow* window = &app->window();
        window->show();
        QVERIFY(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 10'000));
        bool window_whole = false;
        QObject::connect(&app->controller(), &QObject::destroyed,
                         [&] { window_whole = qobject_cast<QMainWindow*>(window) != nullptr; });
        app.reset();
        QVERIFY(window_whole);
    }
};

QTEST_MAIN(AppWindowTest)
#include "window_test.moc"
