/*
 * Checks how deployment files are read and how the command line is parsed. The Deployment tests
 * write an overlay into a temporary folder and then read it back by bare file name, so an
 * overlay's files must lie under platform/trust below the folder given to the constructor. The
 * AppOptions tests look at the parsed fields and at error, which stays empty when the arguments
 * are accepted.
 */
#include "app/app_options.h"
#include "core/deployment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class DeploymentTest : public QObject {
    Q_OBJECT

    static void write(const QString& path, const QByteArray& bytes) {
        // QFile does not create missing folders, so the parents come first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void built_in_files_are_read_without_an_overlay() {
        const Deployment built_in;
        QVERIFY(built_in.read(u"endpoint.txt"_qs).trimmed().startsWith("https://"));
        QVERIFY(!built_in.read(u"ca.txt"_qs).isEmpty());
        QVERIFY(built_in.read(u"missing.txt"_qs).isEmpty());
    }

    void an_overlay_file_takes_the_place_of_the_built_in_one() {
        QTemporaryDir dir;
        write(dir.filePath(u"platform/trust/endpoint.txt"_qs), "https://play.example:9443\n");
        const Deployment overlay(dir.path());
        QCOMPARE(overlay.read(u"endpoint.txt"_qs), QByteArray("https://play.example:9443\n"));
        // Files the overlay does not have still come from the app.
        QCOMPARE(overlay.read(u"mirror.txt"_qs), Deployment().read(u"mirror.txt"_qs));
    }

    void names_cannot_reach_outside_the_trust_folder_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << u"../secret.txt"_qs;
        QTest::newRow("nested") << u"sub/ca.txt"_qs;
        QTest::newRow("backslash") << u"..\\secret.txt"_qs;
        QTest::newRow("hidden") << u".ca.txt"_qs;
        QTest::newRow("empty") << QString();
    }
    void names_cannot_reach_outside_the_trust_folder() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // Each planted file lies where a careless join would lead: "../secret.txt" from
        // platform/trust lands on platform/secret.txt. An empty answer therefore means the name
        // was refused, not that nothing was there.
        write(dir.filePath(u"platform/secret.txt"_qs), "secret");
        write(dir.filePath(u"platform/trust/sub/ca.txt"_qs), "nested");
        write(dir.filePath(u"platform/trust/.ca.txt"_qs), "hidden");
        QVERIFY(Deployment(dir.path()).read(name).isEmpty());
    }

    void the_command_line_names_data_and_deployment_folders() {
        const AppOptions options =
            AppOptions::parse({u"zorvik"_qs, u"--data"_qs, u"/tmp/second"_qs, u"--deployment"_qs,
                               u"rel/dir"_qs, u"--simulate-android"_qs});
        QVERIFY(options.error.isEmpty());
        QCOMPARE(options.data_dir, u"/tmp/second"_qs);
        // The relative folder comes back absolute, resolved against the directory the process was
        // started in.
        QCOMPARE(options.deployment_dir, QDir(u"rel/dir"_qs).absolutePath());
        QVERIFY(options.simulate_android);
    }

    void the_command_line_refuses_what_it_does_not_know_data() {
        QTest::addColumn<QStringList>("arguments");
        // The option stands last, so no value follows it.
        QTest::newRow("missing folder") << QStringList{u"zorvik"_qs, u"--data"_qs};
        QTest::newRow("unknown option") << QStringList{u"zorvik"_qs, u"--fast"_qs};
    }
    void the_command_line_refuses_what_it_does_not_know() {
        QFETCH(QStringList, arguments);
        QVERIFY(!AppOptions::parse(arguments).error.isEmpty());
    }

    void without_data_the_users_app_folder_is_used() {
        const AppOptions options = AppOptions::parse({u"zorvik"_qs});
        // An absent --data is no error; a default folder is filled in.
        QVERIFY(options.error.isEmpty());
        QVERIFY(!options.data_dir.isEmpty());
    }
};

QTEST_GUILESS_MAIN(DeploymentTest)
#include "deployment_test.moc"
