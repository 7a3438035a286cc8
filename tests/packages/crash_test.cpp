/*
 * Checks what a package operation leaves on disk when its process is killed halfway, and how the
 * next start settles it. A test publishes versions on the server in this process, brings the app
 * to a known state, then lets a helper program repeat one operation on the same folders and die at
 * a named point. Afterwards it opens the folders again with `app.start()` and compares record,
 * files and status. The manager here must be closed while the helper runs, which `crash` sees to.
 */
#include "fixtures.h"
#include "support/server_test.h"
#include "support/wait.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace fixture;

namespace {

const SigningKey& signing_key() {
    static const SigningKey key = SigningKey::rsa();
    return key;
}

// What was published, kept so that a test can later work out the file name from the bytes and
// compare the record and the catalog file.
struct Version {
    QByteArray pack;
    QJsonObject entry;
    QByteArray envelope;
};

// Replaces the catalog on the server with one that holds only this version. The marker makes the
// package bytes differ, and so the hash, the file name and the entry. The app does not know of the
// version until it refreshes.
Version publish(TestServer& server, const QString& id, const QByteArray& marker) {
    Version v;
    v.pack = game_pack(id, marker);
    v.entry = game(id, v.pack);
    v.envelope = signing_key().envelope(catalog_of({v.entry}));
    server.on("GET", "/api/catalog", Answer::json(v.envelope));
    serve_pack(server, v.pack);
    return v;
}

// Comparing with an optional holding an empty string makes a timeout, which has no value, count as
// failure. Nothing is installed if the refresh failed.
bool prepare(App& app, const QString& id) {
    return test::wait_for(app.packs->refresh()) == std::optional(QString()) &&
           test::wait_for(app.packs->install(id), 20000) == std::optional(QString());
}

// Gives for example `chess-`, the 64 hex digits of the package's SHA-256, then `.pck`, so two
// versions can lie side by side.
QString file_of(const Version& v, const QString& id) {
    return id + u'-' + QString::fromLatin1(sha256_hex(v.pack)) + u".pck"_qs;
}

} // namespace

class CrashTest : public test::ServerTest {
    Q_OBJECT

    // Runs the helper on `app`'s folders while this process keeps serving;
    // true when it died of the kill at `point`.
    bool crash(App& app, const QString& operation, const QString& id, const QString& point) {
        // Closes the manager before the network it uses, so that only the helper works on the
        // folders. The caller has to call `app.start()` before using `app.packs` again.
        app.packs.reset();
        app.net.reset();
        QProcess helper;
        // Starts from the current environment so the helper still finds what this process finds;
        // the offscreen platform lets its `QGuiApplication` run without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ZORVIK_CRASH_AT"_qs, point);
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        env.insert(u"QML_DISABLE_DISK_CACHE"_qs, u"1"_qs);
        helper.setProcessEnvironment(env);
        // Connected before the start, so a helper that ends quickly is not missed.
        QSignalSpy finished(&helper, &QProcess::finished);
        helper.start(QStringLiteral(CRASH_HELPER),
                     {app.data.path(), app.deployment.path(), operation, id});
        // A helper that never starts emits no `finished` either, and is reported as a failure here
        // after 60 seconds.
        if (!finished.wait(60000))
            return false;
        // A normal exit means the point was not reached, and the answer the helper printed tells
        // why.
        if (helper.exitStatus() != QProcess::CrashExit)
            qWarning("helper answered: %s", helper.readAllStandardOutput().constData());
        return helper.exitStatus() == QProcess::CrashExit;
    }

private slots:
    // The rows follow the order of writes: download to `.part`, rename to the final name, write
    // the registry to its `.tmp`, rename that. The record turns to the new version only with the
    // last rename; a crash before it leaves the old version installed.
    void a_crash_during_install_leaves_a_state_the_next_start_settles_data() {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("recorded"); // "old" or "new" after the next start
        QTest::addColumn<bool>("new_file");
        QTest::addColumn<bool>("part_file");
        QTest::addColumn<bool>("stray_tmp");
        QTest::newRow("download complete, not renamed")
            << u"install.downloaded"_qs << u"old"_qs << false << true << false;
        QTest::newRow("renamed, not recorded")
            << u"install.renamed"_qs << u"old"_qs << true << false << false;
        QTest::newRow("registry written to its .tmp")
            << u"save.written"_qs << u"old"_qs << true << false << true;
        QTest::newRow("recorded, not cleaned")
            << u"save.renamed"_qs << u"new"_qs << true << false << false;
    }
    void a_crash_during_install_leaves_a_state_the_next_start_settles() {
        QFETCH(QString, point);
        QFETCH(QString, recorded);
        QFETCH(bool, new_file);
        QFETCH(bool, part_file);
        QFETCH(bool, stray_tmp);
        App app(*server, signing_key());
        const QString id = u"chess"_qs;
        const Version one = publish(*server, id, "one");
        QVERIFY(prepare(app, id));
        const Version two = publish(*server, id, "two");
        // The helper installs from the catalog saved on disk, so version two must be fetched into
        // it before the crash.
        QVERIFY(test::wait_for(app.packs->refresh()) == std::optional(QString()));

        QVERIFY(crash(app, u"install"_qs, id, point));
        const QStringList files = app.game_files();
        // The file of the old version has to survive in every row, since the record may still
        // point to it.
        QVERIFY(files.contains(file_of(one, id)));
        QCOMPARE(files.contains(file_of(two, id)), new_file);
        QCOMPARE(files.contains(file_of(two, id) + u".part"_qs), part_file);
        QCOMPARE(QFile::exists(app.path(u"packages.cfg.tmp"_qs)), stray_tmp);

        app.start();
        const Version& expected = recorded == u"new" ? two : one;
        QCOMPARE(app.packs->installed(id), expected.entry);
        QCOMPARE(app.packs->status(id), recorded == u"new" ? u"进入"_qs : u"更新"_qs);

        // The next install finishes the job and leaves only what the record needs.
        server->clear_log();
        QCOMPARE(test::wait_for(app.packs->install(id), 20000), std::optional(QString()));
        // With the new version recorded nothing is fetched again. Otherwise one download is
        // expected, even in the rows where the finished file was already renamed but not yet
        // recorded.
        QCOMPARE(server->log_for("/packages/" + sha256_hex(two.pack) + ".pck").size(),
                 recorded == u"new" ? 0 : 1);
        QCOMPARE(app.packs->installed(id), two.entry);
        QVERIFY(!QFile::exists(app.path(u"packages.cfg.tmp"_qs)));
        QVERIFY(!app.game_files().contains(file_of(two, id) + u".part"_qs));
        app.packs->clean_files(id);
        // Version one may remain beside version two, but no other name may.
        for (const QString& name : app.game_files())
            QVERIFY2(name == file_of(one, id) || name == file_of(two, id), qPrintable(name));
    }

    // Activation saves twice: `#1` sets the trying flag and `#2` clears it. The next start rolls
    // back exactly when the flag is set in the registry on disk. At `save.written#1` it has not
    // got there yet, so version two stays; at `save.written#2` the cleared flag is only in the
    // `.tmp`, so version one returns.
    void a_crash_during_activate_leaves_a_state_the_next_start_settles_data() {
        QTest::addColumn<QString>("point");
        QTest::addColumn<bool>("rolled_back");
        QTest::newRow("trying flag written to its .tmp") << u"save.written#1"_qs << false;
        QTest::newRow("trying flag saved") << u"activate.trying"_qs << true;
        QTest::newRow("mounted, flag not cleared") << u"activate.mounted"_qs << true;
        QTest::newRow("cleared flag written to its .tmp") << u"save.written#2"_qs << true;
        QTest::newRow("cleared flag saved") << u"save.renamed#2"_qs << false;
    }
    void a_crash_during_activate_leaves_a_state_the_next_start_settles() {
        QFETCH(QString, point);
        QFETCH(bool, rolled_back);
        App app(*server, signing_key());
        const QString id = u"chess"_qs;
        const Version one = publish(*server, id, "one");
        QVERIFY(prepare(app, id));
        const Version two = publish(*server, id, "two");
        // The second install makes version two the active one and keeps version one as `previous`,
        // which is what a rollback needs.
        QVERIFY(prepare(app, id));

        QVERIFY(crash(app, u"activate"_qs, id, point));
        app.start();
        if (rolled_back) {
            QCOMPARE(app.packs->installed(id), one.entry);
            // Both keys go with the rollback, so version one is left with nothing to fall back to
            // and no trial pending.
            QVERIFY(!app.packs->registry.has_key(id, u"previous"_qs));
            QVERIFY(!app.packs->registry.has_key(id, u"trying"_qs));
        } else {
            QCOMPARE(app.packs->installed(id), two.entry);
            QCOMPARE(app.packs->installed(id, u"previous"_qs), one.entry);
            QVERIFY(!app.packs->registry.get_bool(id, u"trying"_qs));
        }
        // Nothing of the interrupted run is left to trip the next one.
        app.restart();
        // A second start must not roll back again.
        QCOMPARE(app.packs->installed(id), rolled_back ? one.entry : two.entry);
    }

    void a_crash_without_a_previous_package_leaves_nothing_active() {
        App app(*server, signing_key());
        const QString id = u"chess"_qs;
        publish(*server, id, "one");
        QVERIFY(prepare(app, id));
        QVERIFY(crash(app, u"activate"_qs, id, u"activate.mounted"_qs));
        app.start();
        // The section stays, but with no previous package its `active` is empty, so the game is
        // offered for download again.
        QVERIFY(app.packs->registry.has_section(id));
        QCOMPARE(app.packs->registry.get_string(id, u"active"_qs), QString());
        QCOMPARE(app.packs->status(id), u"下载"_qs);
    }

    void a_crash_during_refresh_keeps_a_whole_catalog_data() {
        QTest::addColumn<QString>("point");
        QTest::addColumn<bool>("new_catalog");
        QTest::newRow("written to catalog.tmp") << u"refresh.written"_qs << false;
        QTest::newRow("renamed into place") << u"refresh.renamed"_qs << true;
    }
    void a_crash_during_refresh_keeps_a_whole_catalog() {
        QFETCH(QString, point);
        QFETCH(bool, new_catalog);
        App app(*server, signing_key());
        const Version one = publish(*server, u"chess"_qs, "one");
        QVERIFY(test::wait_for(app.packs->refresh()) == std::optional(QString()));
        // Published but not refreshed here, so the disk still holds the first envelope when the
        // helper starts.
        const Version two = publish(*server, u"chess"_qs, "two");

        QVERIFY(crash(app, u"refresh"_qs, u"chess"_qs, point));
        app.start();
        QCOMPARE(Packages::entry(u"chess"_qs, app.packs->catalog),
                 new_catalog ? two.entry : one.entry);
        // Compares every byte: the file is one whole envelope or the other, never a mixture.
        QCOMPARE(read_file(app.path(u"catalog.json"_qs)),
                 new_catalog ? two.envelope : one.envelope);
    }

    void a_half_written_registry_tmp_is_ignored_and_overwritten() {
        App app(*server, signing_key());
        const Version one = publish(*server, u"chess"_qs, "one");
        QVERIFY(prepare(app, u"chess"_qs));
        const QByteArray registry = read_file(app.path(u"packages.cfg"_qs));
        // The first third of a real registry stands for a write that was cut off.
        QVERIFY(write_file(app.path(u"packages.cfg.tmp"_qs), registry.left(registry.size() / 3)));
        app.restart();
        QCOMPARE(app.packs->installed(u"chess"_qs), one.entry);
        QVERIFY(app.packs->save());
        QVERIFY(!QFile::exists(app.path(u"packages.cfg.tmp"_qs)));
        // Nothing was changed in between, so saving must give the same bytes as before, with none
        // taken over from the cut file.
        QCOMPARE(read_file(app.path(u"packages.cfg"_qs)), registry);
    }
};

QTEST_MAIN(CrashTest)
#include "crash_test.moc"
