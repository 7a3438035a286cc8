/*
 * Starts this same program again as a child process, because a package that cannot be built ends
 * its process through qFatal and would take the test run with it. main has two roles: with
 * --build-pack it builds one package and prints its size, otherwise it runs the tests, which judge
 * the child by its output and the way it ended.
 */
#include "fixtures.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>

namespace {

// Runs this program as a test that only builds its package, with `rcc` as the
// fixture's rcc (the build's own when empty).
struct Child {
    QString output;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
};

Child build_pack_in_child(const QString& rcc) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!rcc.isEmpty())
        env.insert(u"ZORVIK_TEST_RCC"_qs, rcc);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"--build-pack"_qs});
    // When the child cannot start or runs too long, status and code keep their defaults, CrashExit
    // and -1, so the result cannot pass for a success. The 120 s here outlast the 60 s that
    // build_pack gives rcc, which lets the child report that timeout itself.
    if (!child.waitForFinished(120000))
        return {child.errorString()};
    return {QString::fromLocal8Bit(child.readAll()), child.exitStatus(), child.exitCode()};
}

} // namespace

class FixtureTest : public QObject {
    Q_OBJECT

private slots:
    void a_package_that_cannot_be_built_ends_the_test_with_the_reason_data() {
        QTest::addColumn<QString>("rcc");
        QTest::addColumn<QString>("reason");
        QTest::newRow("rcc unreachable") << u"/nonexistent/rcc"_qs << u"/nonexistent/rcc: "_qs;
        QTest::newRow("rcc fails") << u"/bin/false"_qs << u"/bin/false failed (exit code 1)"_qs;
    }
    void a_package_that_cannot_be_built_ends_the_test_with_the_reason() {
        QFETCH(QString, rcc);
        QFETCH(QString, reason);
        const Child child = build_pack_in_child(rcc);
        QVERIFY2(child.output.contains(u"build_pack: cannot make the test package: "_qs + reason),
                 qPrintable(child.output));
        QVERIFY2(!child.output.contains(u"built "_qs), qPrintable(child.output));
        // qFatal normally aborts, which shows as CrashExit; a plain non-zero exit code is accepted
        // as well.
        QVERIFY(child.status == QProcess::CrashExit || child.code != 0);
    }

    void the_builds_rcc_makes_the_package() {
        const Child child = build_pack_in_child({});
        QCOMPARE(child.status, QProcess::NormalExit);
        QCOMPARE(child.code, 0);
        QVERIFY2(child.output.contains(u"built "_qs), qPrintable(child.output));
        QVERIFY2(!child.output.contains(u"built 0 bytes"_qs), qPrintable(child.output));
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--build-pack") == 0) {
        const QByteArray pack = fixture::game_pack(fixture::fresh_id());
        std::printf("built %lld bytes\n", static_cast<long long>(pack.size()));
        return 0;
    }
    FixtureTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "fixture_test.moc"
