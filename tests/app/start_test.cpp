#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The real executable, started as the start-up benchmark starts it.
class AppStartTest : public QObject {
    Q_OBJECT

private slots:
    void asked_to_it_says_when_its_window_is_painted_and_quits() {
        QTemporaryDir dir;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        env.insert(u"ZORVIK_EXIT_AFTER_FIRST_PAINT"_qs, u"1"_qs);
        // An endpoint nobody answers on: nothing leaves this machine.
        QVERIFY(QDir().mkpath(dir.filePath(u"deployment/platform/trust"_qs)));
        QFile endpoint(dir.filePath(u"deployment/platform/trust/endpoint.txt"_qs));
        QVERIFY(endpoint.open(QIODevice::WriteOnly));
        endpoint.write("https://127.0.0.1:9\n");
        endpoint.close();
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(ZORVIK_APP), {u"--data"_qs, dir.filePath(u"data"_qs),
                                               u"--deployment"_qs, dir.filePath(u"deployment"_qs)});
        QVERIFY(app.waitForFinished(30'000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(app.readAllStandardOutput(), QByteArray("first paint\n"));
    }
};

QTEST_GUILESS_MAIN(AppStartTest)
#include "start_test.moc"
