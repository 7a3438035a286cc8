/*
 * Takes signed game packages through publishing, installing, activating and restarting, and checks
 * the registry, the package files and the Qt resource tree after the steps. activate() mounts a
 * package for the running process, and a mounted package is not exchanged before the next start. A
 * failed load blocks the game until then, when the start-up pass falls back to the previous
 * package or leaves none active. Status texts and returned messages are compared literally, with
 * an empty string meaning success.
 */
#include "fixtures.h"
#include "support/server_test.h"
#include "support/wait.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace fixture;

namespace {

// Made once and shared by the whole process, so the key the app is set up with is the one that
// signs the catalogs.
const SigningKey& signing_key() {
    static const SigningKey key = SigningKey::ec();
    return key;
}

const QString LOAD_FAILED = u"游戏包加载失败，重启后恢复"_qs;
const QString RESTART_READY = u"更新已就绪，重启后继续加入房间"_qs;

// Returns a marker text for a resource that cannot be opened, which keeps a missing file apart
// from an empty one.
QString read_resource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : u"<none>"_qs;
}

// Publishes `pack` as the only game of the catalog and installs it.
QJsonObject publish_and_install(TestServer& server, App& app, const QString& id,
                                const QByteArray& pack) {
    const QJsonObject entry = game(id, pack);
    serve_catalog(server, signing_key(), catalog_of({entry}));
    serve_pack(server, pack);
    // The outer optional is empty when the wait runs out, and the string inside holds an error
    // message. Only a present, empty string counts as success; otherwise the caller gets an empty
    // object, which the tests check for.
    if (test::wait_for(app.packs->refresh()) != std::optional(QString()))
        return {};
    if (test::wait_for(app.packs->install(id), 20000) != std::optional(QString()))
        return {};
    return entry;
}

} // namespace

class ActivationTest : public test::ServerTest {
    Q_OBJECT

private slots:
    void activate_mounts_the_package_and_proves_its_entry_scene() {
        App app(*server, signing_key());
        // Mounted resources belong to the process and outlast app.restart(), so each test works
        // under an id of its own.
        const QString id = fresh_id();
        const QJsonObject entry = publish_and_install(*server, app, id, game_pack(id, "first"));
        QVERIFY(!entry.isEmpty());

        QCOMPARE(app.packs->activate(id), QString());
        // The mounted map holds the hash of the package in use, which is how a newer install can
        // be told from the one already loaded.
        QCOMPARE(app.packs->mounted.value(id), entry.value(u"sha256"_qs).toString());
        QCOMPARE(app.packs->active_rules.value(id), QJsonValue(u"r1"_qs));
        QCOMPARE(read_resource(u":/games/"_qs + id + u"/marker.txt"_qs), u"first"_qs);
        // The trying flag marks an activation in progress. It has to be back to false after a
        // success, or the next start would take the package for one that failed.
        QCOMPARE(app.packs->registry.get(id, u"trying"_qs), QVariant(false));
        QCOMPARE(app.packs->status(id), u"进入"_qs);

        QQmlComponent scene(&app.packs->engine(), QUrl(u"qrc:/games/"_qs + id + u"/entry.qml"_qs));
        std::unique_ptr<QObject> instance(scene.create());
        QVERIFY(instance);
        QCOMPARE(instance->property("marker").toString(), u"first"_qs);

        // Once mounted, a second activation writes nothing.
        const QByteArray registry = read_file(app.path(u"packages.cfg"_qs));
        // With the file gone, a save by the second activation would show as a new file. The saved
        // bytes go back afterwards, because the restart reads the registry from disk.
        QVERIFY(QFile::remove(app.path(u"packages.cfg"_qs)));
        QCOMPARE(app.packs->activate(id), QString());
        QVERIFY(!QFile::exists(app.path(u"packages.cfg"_qs)));
        QVERIFY(write_file(app.path(u"packages.cfg"_qs), registry));

        app.restart();
        QVERIFY(app.packs->registry.has_section(id));
        QCOMPARE(app.packs->installed(id), entry);
    }

    void a_newer_install_takes_effect_at_the_next_start() {
        App app(*server, signing_key());
        const QString id = fresh_id();
        const QByteArray pack_a = game_pack(id, "A");
        const QByteArray pack_b = game_pack(id, "B");
        const QJsonObject a = publish_and_install(*server, app, id, pack_a);
        QCOMPARE(app.packs->activate(id), QString());
        const QJsonObject b = publish_and_install(*server, app, id, pack_b);
        QVERIFY(!b.isEmpty());

        // B is installed while A is mounted. Activating then reports that a restart is needed, and
        // the resource tree still serves A.
        QCOMPARE(app.packs->status(id), u"重启生效"_qs);
        QCOMPARE(app.packs->activate(id), RESTART_READY);
        QCOMPARE(read_resource(u":/games/"_qs + id + u"/marker.txt"_qs), u"A"_qs);
        const QString file_a = id + u'-' + a.value(u"sha256"_qs).toString() + u".pck"_qs;
        // A third install drops A from the record; its file stays while it is mounted.
        const QByteArray pack_c = game_pack(id, "C");
        // The record keeps an active and a previous package. After this install these are C and B,
        // so only the mount still holds on to A's file.
        QVERIFY(!publish_and_install(*server, app, id, pack_c).isEmpty());
        QVERIFY(app.game_files().contains(file_a));
        app.packs->clean_files(id);
        QVERIFY(app.game_files().contains(file_a));

        // The mounted package leaves the record at the next start; what gets
        // mounted then is C, since A's files are still in this test process.
        app.restart();
        app.packs->clean_files(id);
        QVERIFY(!app.game_files().contains(file_a));
        QCOMPARE(app.packs->status(id), u"进入"_qs);
    }

    void a_damaged_file_fails_blocks_and_falls_back_after_a_restart() {
        App app(*server, signing_key());
        const QString id = fresh_id();
        const QJsonObject first = publish_and_install(*server, app, id, game_pack(id, "one"));
        const QJsonObject second = publish_and_install(*server, app, id, game_pack(id, "two"));
        QVERIFY(!second.isEmpty());
        const QString path = app.packs->path_for(second);
        QByteArray bytes = read_file(path);
        // Flipping the lowest bit of the last byte keeps the file's length, so a check of the size
        // alone would not notice the damage.
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
        QVERIFY(write_file(path, bytes));

        QCOMPARE(app.packs->activate(id), LOAD_FAILED);
        // A blocked game refuses both activation and installation with a request to restart, and
        // nothing of the damaged package can be read from the resource tree.
        QVERIFY(app.packs->blocked.contains(id));
        QVERIFY(!app.packs->mounted.contains(id));
        QCOMPARE(app.packs->status(id), u"需重启"_qs);
        QCOMPARE(app.packs->activate(id), u"请重启Zorvik以恢复游戏"_qs);
        QCOMPARE(test::wait_for(app.packs->install(id)), std::optional(u"请先重启Zorvik"_qs));
        QCOMPARE(read_resource(u":/games/"_qs + id + u"/marker.txt"_qs), u"<none>"_qs);

        app.restart();
        // The rollback uses up the previous entry: "one" is the active package again and the
        // previous key is gone, so there is nothing further back to fall to.
        QCOMPARE(app.packs->installed(id), first);
        QVERIFY(!app.packs->registry.has_key(id, u"previous"_qs));
        QCOMPARE(app.packs->status(id), u"更新"_qs);
        QCOMPARE(app.packs->activate(id), QString());
        QCOMPARE(read_resource(u":/games/"_qs + id + u"/marker.txt"_qs), u"one"_qs);
    }

    void a_failed_activation_without_a_previous_package_shows_download_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("no entry scene") << 0;
        QTest::newRow("entry scene that does not compile") << 1;
        QTest::newRow("not a resource file") << 2;
        QTest::newRow("files of another game") << 3;
        QTest::newRow("the app's trust files") << 4;
    }
    // Each kind spoils the package in a different way, but the hash in the catalog is taken from
    // the spoiled bytes. The installation therefore succeeds and the failure comes from
    // activate().
    void a_failed_activation_without_a_previous_package_shows_download() {
        QFETCH(int, kind);
        App app(*server, signing_key());
        const QString id = fresh_id();
        const QString victim = fresh_id("victim");
        const QString games = u"games/"_qs + id + u'/';
        QMap<QString, QByteArray> files{{games + u"marker.txt"_qs, "bad"}};
        switch (kind) {
        case 0:
            break;
        case 1:
            // A property name without a value is a QML syntax error, so the scene is present but
            // cannot be compiled.
            files[games + u"entry.qml"_qs] = "import QtQuick\nItem { nonsense: }\n";
            break;
        case 3:
        case 4:
            // Kinds 3 and 4 get a valid entry scene, which leaves the path outside the game's own
            // folder as the reason for the refusal.
            files[games + u"entry.qml"_qs] = "import QtQuick\nItem {}\n";
            if (kind == 3)
                files[u"games/"_qs + victim + u"/entry.qml"_qs] = "import QtQuick\nItem {}\n";
            else
                files[u"platform/trust/ca.txt"_qs] = "forged";
            break;
        }
        const QByteArray pack = kind == 2 ? QByteArray("not a pack at all") : build_pack(files);
        QVERIFY(!pack.isEmpty());
        // Read before the activation, so that the comparison below shows whether the package
        // managed to cover the app's own file.
        const QByteArray ca_before = read_file(u":/platform/trust/ca.txt"_qs);
        QVERIFY(!publish_and_install(*server, app, id, pack).isEmpty());

        QCOMPARE(app.packs->activate(id), LOAD_FAILED);
        QVERIFY(app.packs->blocked.contains(id));
        QCOMPARE(read_file(u":/platform/trust/ca.txt"_qs), ca_before);
        QVERIFY(!QFile::exists(u":/games/"_qs + victim + u"/entry.qml"_qs));
        if (kind >= 3) // refused before mounting: nothing of it is in the tree
            QVERIFY(!QFile::exists(u":/games/"_qs + id + u"/marker.txt"_qs));

        app.restart();
        // With no previous package to return to, the active entry becomes empty while the game's
        // section stays in the registry.
        QCOMPARE(app.packs->registry.get_string(id, u"active"_qs), QString());
        QVERIFY(app.packs->registry.has_section(id));
        QCOMPARE(app.packs->status(id), u"下载"_qs);
        QCOMPARE(app.packs->activate(id), u"请先安装兼容版本"_qs);
    }

    void an_incompatible_install_is_not_activated() {
        App app(*server, signing_key());
        const QString id = fresh_id();
        QVERIFY(!publish_and_install(*server, app, id, game_pack(id)).isEmpty());
        QCOMPARE(app.packs->activate(u"never_installed"_qs), u"请先安装兼容版本"_qs);
        // The stored envelope is what counts; rewrite it to one with a newer platform.
        QJsonObject entry = game(id, game_pack(id));
        entry[u"min_platform"_qs] = 15;
        // The envelope is signed with the key the app accepts, so the refusal comes from the
        // platform number and not from the signature.
        app.packs->registry.set(id, u"active"_qs,
                                QString::fromUtf8(signing_key().envelope(catalog_of({entry}))));
        QCOMPARE(app.packs->activate(id), u"请先安装兼容版本"_qs);
        // The compatibility check comes before the trying flag is written, so a refused package
        // cannot trigger a rollback at the next start.
        QVERIFY(!app.packs->registry.has_key(id, u"trying"_qs));
    }

    void a_trying_flag_that_cannot_be_saved_mounts_nothing() {
        App app(*server, signing_key());
        const QString id = fresh_id();
        QVERIFY(!publish_and_install(*server, app, id, game_pack(id)).isEmpty());
        // A directory in the place of the temporary file makes saving the registry fail.
        QVERIFY(QDir().mkpath(app.path(u"packages.cfg.tmp"_qs)));
        QCOMPARE(app.packs->activate(id), u"无法保存加载记录"_qs);
        // The flag must be on disk before anything is mounted, since it is what a later start
        // would go by after a crash. A failure to save it is no load failure, so the game is not
        // blocked.
        QVERIFY(!app.packs->mounted.contains(id));
        QVERIFY(!app.packs->blocked.contains(id));
        QVERIFY(!QFile::exists(u":/games/"_qs + id + u"/marker.txt"_qs));
    }

    void the_start_up_pass_purges_before_it_rolls_back() {
        App app(*server, signing_key());
        const QString id = fresh_id();
        const QJsonObject entry = publish_and_install(*server, app, id, game_pack(id));
        // The second install provides a previous package. A rollback would have something to
        // restore, so an empty record after the restart shows that the purge won.
        QVERIFY(!publish_and_install(*server, app, id, game_pack(id, "v2")).isEmpty());
        QCOMPARE(app.packs->activate(id), QString());
        // The package is mounted, so clearing only marks the game for the next start: its files
        // are still there and a new install is refused.
        app.packs->clear_game(id);
        QCOMPARE(app.packs->status(id), u"待清理"_qs);
        QCOMPARE(test::wait_for(app.packs->install(id)), std::optional(u"请先重启Zorvik"_qs));
        QVERIFY(!app.game_files().isEmpty());
        // Sets the trying flag by hand, so that the same start finds both a purge and a rollback
        // to do.
        app.packs->registry.set(id, u"trying"_qs, true);
        QVERIFY(app.packs->save());

        app.restart();
        QVERIFY(!app.packs->registry.has_section(id));
        QVERIFY(app.game_files().isEmpty());
        QCOMPARE(app.packs->status(id), u"下载"_qs);
        Q_UNUSED(entry);
    }

    void a_blocked_game_is_purged_at_the_next_start() {
        App app(*server, signing_key());
        const QString id = fresh_id();
        // The package has no entry scene, so its activation fails and blocks the game.
        QVERIFY(!publish_and_install(*server, app, id,
                                     build_pack({{u"games/"_qs + id + u"/x.txt"_qs, "x"}}))
                     .isEmpty());
        QCOMPARE(app.packs->activate(id), LOAD_FAILED);
        app.packs->clear_game(id);
        // Clearing a blocked game leaves a purge mark in the registry; the section and the files
        // go at the restart.
        QCOMPARE(app.packs->registry.get_bool(id, u"purge"_qs), true);
        app.restart();
        QVERIFY(!app.packs->registry.has_section(id));
        QVERIFY(app.game_files().isEmpty());
    }
};

QTEST_MAIN(ActivationTest)
#include "activation_test.moc"
