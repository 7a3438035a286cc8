/*
 * Starts the built program as a child process and judges it only from outside, by its exit code,
 * its two output streams and the folder it leaves behind. Each run uses Qt's offscreen platform,
 * so no display is needed. The two tests that open a window work in a temporary folder and set a
 * variable that ends the program after its first paint; the option test leaves that variable out,
 * since those runs must end by themselves.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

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
        // The exit code means something only after a normal exit, so this is checked first.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // The match is exact: any other line on standard output fails the test.
        QCOMPARE(app.readAllStandardOutput(), QByteArray("first paint\n"));
    }

    // The data folder holds the session token: with the usual umask of 022
    // nobody but its owner may look into it.
    void the_data_folder_it_makes_is_its_owners_alone() {
        QTemporaryDir dir;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        env.insert(u"ZORVIK_EXIT_AFTER_FIRST_PAINT"_qs, u"1"_qs);
        QVERIFY(QDir().mkpath(dir.filePath(u"deployment/platform/trust"_qs)));
        QFile endpoint(dir.filePath(u"deployment/platform/trust/endpoint.txt"_qs));
        QVERIFY(endpoint.open(QIODevice::WriteOnly));
        endpoint.write("https://127.0.0.1:9\n");
        endpoint.close();
        app.setProcessEnvironment(env);
        // The child inherits the mask, so it is set just before the start and put back right
        // after. Under 022 a plainly made folder would get 0755, so the 0700 below must come from
        // the program itself.
        const mode_t old_mask = ::umask(022);
        // The parent "home" does not exist either, so the program has to make the whole path.
        app.start(QStringLiteral(ZORVIK_APP), {u"--data"_qs, dir.filePath(u"home/zorvik"_qs),
                                               u"--deployment"_qs, dir.filePath(u"deployment"_qs)});
        ::umask(old_mask);
        QVERIFY(app.waitForFinished(30'000));
        QCOMPARE(app.exitCode(), 0);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(u"home/zorvik"_qs)).constData(), &info), 0);
        // st_mode also holds the file type; the mask leaves the nine permission bits.
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }

    // Each row gives an option, its exit code, and a text to look for on standard output and on
    // standard error.
    void it_answers_help_and_version_and_refuses_what_it_does_not_know_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << u"--help"_qs << 0 << u"--deployment"_qs << QString();
        QTest::newRow("-h") << u"-h"_qs << 0 << u"--simulate-android"_qs << QString();
        QTest::newRow("--version")
            << u"--version"_qs << 0 << QStringLiteral("Zorvik " ZORVIK_VERSION) << QString();
        QTest::newRow("unknown") << u"--colour"_qs << 2 << QString()
                                 << u"unknown option: --colour"_qs;
    }
    void it_answers_help_and_version_and_refuses_what_it_does_not_know() {
        QFETCH(QString, option);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(ZORVIK_APP), {option});
        QVERIFY(app.waitForFinished(30'000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), status);
        const QString printed = QString::fromUtf8(app.readAllStandardOutput());
        const QString complained = QString::fromUtf8(app.readAllStandardError());
        // An empty expectation is the stricter one: that stream must then be empty. So help must
        // not complain, and an unknown option must print nothing on standard output.
        QVERIFY2(out.isEmpty() ? printed.isEmpty() : printed.contains(out), qPrintable(printed));
        QVERIFY2(err.isEmpty() ? complained.isEmpty() : complained.contains(err),
                 qPrintable(complained));
    }
};

// The windows belong to the child process, so a QCoreApplication is enough here.
QTEST_GUILESS_MAIN(AppStartTest)
#include "start_test.moc"
