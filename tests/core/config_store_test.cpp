#include "core/atomic_file.h"
#include "core/config_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class ConfigStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void texts_round_trip_byte_for_byte_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes") << QStringLiteral("say \"hi\"");
        QTest::newRow("backslashes") << QStringLiteral("C:\\games\\\\x\\");
        QTest::newRow("newlines") << QStringLiteral("line one\nline two\r\nend\n");
        QTest::newRow("chinese") << QStringLiteral("好友房：欢迎来玩！");
        QTest::newRow("brackets and equals") << QStringLiteral("[account]\ntoken=\"x\"");
        QTest::newRow("empty") << QString();
        QTest::newRow("tabs and escapes") << QStringLiteral("\t\\n is not a newline");
    }
    void texts_round_trip_byte_for_byte() {
        QFETCH(QString, value);
        ConfigStore store;
        QVERIFY(store.set(QStringLiteral("s"), QStringLiteral("k"), value));
        QVERIFY(store.save(path("rt.cfg")));
        ConfigStore loaded;
        QVERIFY(loaded.load(path("rt.cfg")));
        QCOMPARE(loaded.get(QStringLiteral("s"), QStringLiteral("k")).typeId(),
                 int(QMetaType::QString));
        QCOMPARE(loaded.get_string(QStringLiteral("s"), QStringLiteral("k")).toUtf8(),
                 value.toUtf8());
    }

    void typed_values_keep_their_type() {
        ConfigStore store;
        store.set(QStringLiteral("a"), QStringLiteral("n"), -42);
        store.set(QStringLiteral("a"), QStringLiteral("big"), Q_INT64_C(9007199254740993));
        store.set(QStringLiteral("a"), QStringLiteral("yes"), true);
        store.set(QStringLiteral("a"), QStringLiteral("no"), false);
        store.set(QStringLiteral("a"), QStringLiteral("digits"), QStringLiteral("123"));
        ConfigStore loaded;
        loaded.decode(store.encode());
        QCOMPARE(loaded.get(QStringLiteral("a"), QStringLiteral("n")), QVariant(qint64(-42)));
        QCOMPARE(loaded.get_int(QStringLiteral("a"), QStringLiteral("big")),
                 Q_INT64_C(9007199254740993));
        QCOMPARE(loaded.get(QStringLiteral("a"), QStringLiteral("yes")), QVariant(true));
        QCOMPARE(loaded.get(QStringLiteral("a"), QStringLiteral("no")), QVariant(false));
        QCOMPARE(loaded.get(QStringLiteral("a"), QStringLiteral("digits")),
                 QVariant(QStringLiteral("123")));
        QCOMPARE(loaded.get_int(QStringLiteral("a"), QStringLiteral("digits"), 7), 7);
    }

    void writes_the_documented_text_form() {
        ConfigStore store;
        store.set(QStringLiteral("account"), QStringLiteral("token"), QStringLiteral("a\"b"));
        store.set(QStringLiteral("feedback"), QStringLiteral("sound"), false);
        QCOMPARE(store.encode(),
                 QByteArray("[account]\ntoken=\"a\\\"b\"\n\n[feedback]\nsound=false\n"));
    }

    void sections_and_keys_keep_their_order_and_can_be_erased() {
        ConfigStore store;
        for (const char* name : {"zeta", "alpha", "mid"})
            store.set(QString::fromLatin1(name), QStringLiteral("k"), 1);
        store.set(QStringLiteral("alpha"), QStringLiteral("second"), 2);
        QCOMPARE(store.sections(), QStringList({u"zeta"_qs, u"alpha"_qs, u"mid"_qs}));
        QVERIFY(store.has_section(QStringLiteral("alpha")));
        QVERIFY(store.has_key(QStringLiteral("alpha"), QStringLiteral("second")));
        QVERIFY(!store.has_key(QStringLiteral("alpha"), QStringLiteral("third")));

        store.erase_key(QStringLiteral("alpha"), QStringLiteral("k"));
        QCOMPARE(store.keys(QStringLiteral("alpha")), QStringList({u"second"_qs}));
        store.erase_section(QStringLiteral("zeta"));
        QCOMPARE(store.sections(), QStringList({u"alpha"_qs, u"mid"_qs}));
        QCOMPARE(store.get(QStringLiteral("zeta"), QStringLiteral("k"), 5), QVariant(5));
        store.clear();
        QVERIFY(store.sections().isEmpty());
    }

    void refuses_names_and_values_the_file_cannot_hold_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("key with =") << u"s"_qs << u"a=b"_qs << QVariant(1);
        QTest::newRow("key with newline") << u"s"_qs << u"a\nb"_qs << QVariant(1);
        QTest::newRow("empty key") << u"s"_qs << QString() << QVariant(1);
        QTest::newRow("section with newline") << u"a\n[b]"_qs << u"k"_qs << QVariant(1);
        QTest::newRow("real number") << u"s"_qs << u"k"_qs << QVariant(1.5);
        QTest::newRow("list") << u"s"_qs << u"k"_qs << QVariant(QStringList{u"x"_qs});
    }
    void refuses_names_and_values_the_file_cannot_hold() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        ConfigStore store;
        QVERIFY(!store.set(section, key, value));
        QVERIFY(store.sections().isEmpty());
    }

    void a_missing_file_loads_empty_without_error() {
        ConfigStore store;
        store.set(QStringLiteral("old"), QStringLiteral("k"), 1);
        QVERIFY(store.load(path("absent.cfg")));
        QVERIFY(store.sections().isEmpty());
    }

    void a_damaged_file_loads_as_far_as_it_is_readable() {
        write(path("damaged.cfg"), "[account]\ntoken=\"abc\"\nbroken=\"no end\nnumber=12x\n"
                                   "=3\nstray line\n[prefs\nkey=1\n[ok]\nx=true\n");
        ConfigStore store;
        QVERIFY(store.load(path("damaged.cfg")));
        QCOMPARE(store.get_string(QStringLiteral("account"), QStringLiteral("token")),
                 QStringLiteral("abc"));
        QVERIFY(!store.has_key(QStringLiteral("account"), QStringLiteral("broken")));
        QVERIFY(!store.has_key(QStringLiteral("account"), QStringLiteral("number")));
        QVERIFY(!store.has_key(QStringLiteral("account"), QStringLiteral("key")));
        QCOMPARE(store.get(QStringLiteral("ok"), QStringLiteral("x")), QVariant(true));
    }

    void truncated_and_garbage_files_do_not_crash_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("loads");
        QTest::newRow("cut inside a text") << QByteArray("[account]\ntoken=\"abc") << true;
        QTest::newRow("cut inside an escape") << QByteArray("[a]\nk=\"x\\") << true;
        QTest::newRow("cut inside a header") << QByteArray("[acc") << true;
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe[a]\nk=1", 10) << false;
        QTest::newRow("invalid utf-8") << QByteArray("[a]\nk=\"\xc3\x28\"\n") << false;
        QTest::newRow("only separators") << QByteArray("=\n=\n[]\n]\n[") << true;
    }
    void truncated_and_garbage_files_do_not_crash() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, loads);
        write(path("garbage.cfg"), bytes);
        ConfigStore store;
        QCOMPARE(store.load(path("garbage.cfg")), loads);
        for (const QString& section : store.sections())
            for (const QString& key : store.keys(section))
                QVERIFY(store.get(section, key).isValid());
        if (!loads)
            QVERIFY(store.sections().isEmpty());
    }

    void a_huge_file_is_refused_rather_than_read() {
        QFile file(path("huge.cfg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(ConfigStore::MAX_FILE_BYTES + 1));
        file.close();
        ConfigStore store;
        QVERIFY(!store.load(path("huge.cfg")));
    }

    void save_reports_failure() {
        ConfigStore store;
        store.set(QStringLiteral("a"), QStringLiteral("k"), 1);
        QVERIFY(!store.save(dir.filePath(QStringLiteral("no/such/folder/x.cfg"))));
        QVERIFY(!store.save_atomic(dir.filePath(QStringLiteral("no/such/folder/x.cfg"))));
    }

    void atomic_save_replaces_the_whole_file_and_leaves_no_temporary() {
        const QString target = path("packages.cfg");
        write(target, "[old]\nk=1\n");
        ConfigStore store;
        store.set(QStringLiteral("new"), QStringLiteral("k"), 2);
        QVERIFY(store.save_atomic(target));
        QVERIFY(!QFile::exists(target + QStringLiteral(".tmp")));
        ConfigStore loaded;
        QVERIFY(loaded.load(target));
        QCOMPARE(loaded.sections(), QStringList({u"new"_qs}));
    }

    void atomic_write_keeps_the_old_file_when_the_temporary_cannot_be_written() {
        const QString target = path("keep.cfg");
        write(target, "old");
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("keep.cfg.tmp/blocker")));
        QVERIFY(!AtomicFile::write(target, "new"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(ConfigStoreTest)
#include "config_store_test.moc"
