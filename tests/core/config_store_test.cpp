/*
 * Checks ConfigStore, an ordered store of sections and keys kept in a text file, and the atomic
 * write that replaces such a file. Most tests set values, encode or save them, read them into a
 * second store and compare the two, so writer and reader are held to the same rules. Others feed
 * in damaged bytes by hand and check which values survive and when the whole file is refused. A
 * long random run compares the store with a simple model after each step. The rest cover size
 * limits, failed saves and file permissions.
 */
#include "core/atomic_file.h"
#include "core/config_store.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// One temporary folder serves all tests and all rows, so a file stays until it is overwritten or
// removed. Tests that depend on a missing or fresh file must use their own name or remove it
// first.
class ConfigStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Returns the nine permission bits, or -1 when stat fails, which equals no mode that a test
    // expects.
    static int mode_of(const QString& file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 0777)
                                                                       : -1;
    }
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

    // Creates or truncates the file without ConfigStore, so tests can store bytes that the store
    // itself would not write. The file is closed on return.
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
        // A null string goes in. The later comparison looks at length and code units, so a merely
        // empty string may come back.
        QTest::newRow("empty") << QString();
        QTest::newRow("tabs and escapes") << QStringLiteral("\t\\n is not a newline");
        // left(5) cuts the NUL off the literal, and the row adds its own at both ends: 7 code
        // units, with NUL first and last.
        QTest::newRow("NUL") << QString(QChar(0)) + u"after\0"_qs.left(5) + QChar(0);
        QTest::newRow("control characters") << QStringLiteral("\x01\x1b[0m\x7f\x0b\x0c");
        // An unpaired surrogate has no UTF-8 form. These rows come back unchanged only if the
        // writer escapes the code unit instead of converting it.
        QTest::newRow("lone high surrogate") << QString(QChar(0xd83d)) + u"x"_qs;
        QTest::newRow("lone low surrogate at the end") << u"x"_qs + QChar(0xdc00);
        QTest::newRow("surrogates in the wrong order")
            << QString(QChar(0xde00)) + QString(QChar(0xd83d));
        QTest::newRow("emoji") << QStringLiteral("好\U0001F600!");
        // The text holds a real backslash followed by u0041. It must come back as those six
        // characters and not as the letter A.
        QTest::newRow("escape lookalike") << QStringLiteral("\\u0041 \\u");
        QTest::newRow("line separators") << QStringLiteral("a\u2028b\u0085c");
    }
    void texts_round_trip_byte_for_byte() {
        QFETCH(QString, value);
        ConfigStore store;
        QVERIFY(store.set(QStringLiteral("s"), QStringLiteral("k"), value));
        QVERIFY(store.save(path("rt.cfg")));
        ConfigStore loaded;
        QVERIFY(loaded.load(path("rt.cfg")));
        // The type is checked apart from the text, as numbers and booleans share the same file and
        // a text must not turn into one.
        QCOMPARE(loaded.get(QStringLiteral("s"), QStringLiteral("k")).typeId(),
                 int(QMetaType::QString));
        const QString back = loaded.get_string(QStringLiteral("s"), QStringLiteral("k"));
        // The size comes first because std::equal reads as many units from value as back has.
        QCOMPARE(back.size(), value.size());
        QVERIFY(std::equal(back.begin(), back.end(), value.begin()));
    }

    void a_broken_unicode_escape_drops_only_its_value_data() {
        // The literals include their own quotes, so each is a complete value apart from the broken
        // escape.
        QTest::addColumn<QByteArray>("literal");
        QTest::newRow("three digits") << QByteArray("\"\\u004\"");
        QTest::newRow("not hex") << QByteArray("\"\\u00g1\"");
        // A general number parser would take +041 as a valid hexadecimal number, so the reader has
        // to insist on four hex digits.
        QTest::newRow("sign") << QByteArray("\"\\u+041\"");
        QTest::newRow("cut off") << QByteArray("\"\\u\"");
    }
    void a_broken_unicode_escape_drops_only_its_value() {
        QFETCH(QByteArray, literal);
        ConfigStore store;
        store.decode("[s]\nbad=" + literal + "\ngood=\"\\u0041\"\n");
        QVERIFY(!store.has_key(u"s"_qs, u"bad"_qs));
        QCOMPARE(store.get_string(u"s"_qs, u"good"_qs), u"A"_qs);
    }

    void typed_values_keep_their_type() {
        ConfigStore store;
        store.set(QStringLiteral("a"), QStringLiteral("n"), -42);
        // This is 2^53 + 1, the first whole number a double cannot hold. A detour through double
        // would give back 9007199254740992.
        store.set(QStringLiteral("a"), QStringLiteral("big"), Q_INT64_C(9007199254740993));
        store.set(QStringLiteral("a"), QStringLiteral("yes"), true);
        store.set(QStringLiteral("a"), QStringLiteral("no"), false);
        store.set(QStringLiteral("a"), QStringLiteral("digits"), QStringLiteral("123"));
        ConfigStore loaded;
        loaded.decode(store.encode());
        // An int goes in and a qint64 comes back, as the file does not record the width of a
        // number.
        QCOMPARE(loaded.get(QStringLiteral("a"), QStringLiteral("n")), QVariant(qint64(-42)));
        QCOMPARE(loaded.get_int(QStringLiteral("a"), QStringLiteral("big")),
                 Q_INT64_C(9007199254740993));
        QCOMPARE(loaded.get(QStringLiteral("a"), QStringLiteral("yes")), QVariant(true));
        QCOMPARE(loaded.get(QStringLiteral("a"), QStringLiteral("no")), QVariant(false));
        QCOMPARE(loaded.get(QStringLiteral("a"), QStringLiteral("digits")),
                 QVariant(QStringLiteral("123")));
        // The text "123" is not converted to a number, so get_int returns the fallback.
        QCOMPARE(loaded.get_int(QStringLiteral("a"), QStringLiteral("digits"), 7), 7);
    }

    void writes_the_documented_text_form() {
        ConfigStore store;
        store.set(QStringLiteral("account"), QStringLiteral("token"), QStringLiteral("a\"b"));
        store.set(QStringLiteral("feedback"), QStringLiteral("sound"), false);
        // A blank line separates sections but does not follow the last one, and quotes inside a
        // text get a backslash.
        QCOMPARE(store.encode(),
                 QByteArray("[account]\ntoken=\"a\\\"b\"\n\n[feedback]\nsound=false\n"));
        // What a line cannot carry as UTF-8 goes as a \u escape of its code unit.
        ConfigStore escaped;
        // The NUL, the lone surrogate and the control character are escaped, while the Chinese
        // character stays as plain UTF-8.
        escaped.set(u"s"_qs, u"k"_qs, u"a"_qs + QChar(0) + QChar(0xd800) + u"\x1b好"_qs);
        QCOMPARE(escaped.encode(), QByteArray("[s]\nk=\"a\\u0000\\ud800\\u001b好\"\n"));
    }

    void sections_and_keys_keep_their_order_and_can_be_erased() {
        ConfigStore store;
        // The names are out of alphabetical order on purpose, so a container that sorts them would
        // fail the comparison below.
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
        // An erased section behaves like one that was never set, and get returns the fallback.
        QCOMPARE(store.get(QStringLiteral("zeta"), QStringLiteral("k"), 5), QVariant(5));
        store.clear();
        QVERIFY(store.sections().isEmpty());
    }

    void refuses_names_and_values_the_file_cannot_hold_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // Written as a=b=1, the line could not be told apart from key a with the value b=1. The
        // rows below follow the same idea: a name is refused when its line would read as something
        // else, such as a header, a comment or two lines.
        QTest::newRow("key with =") << u"s"_qs << u"a=b"_qs << QVariant(1);
        QTest::newRow("key with newline") << u"s"_qs << u"a\nb"_qs << QVariant(1);
        QTest::newRow("empty key") << u"s"_qs << QString() << QVariant(1);
        QTest::newRow("key starting with [") << u"s"_qs << u"[x]"_qs << QVariant(1);
        QTest::newRow("key starting with ;") << u"s"_qs << u";x"_qs << QVariant(1);
        QTest::newRow("key starting with #") << u"s"_qs << u"#x"_qs << QVariant(1);
        QTest::newRow("key with NUL") << u"s"_qs << u"a"_qs + QChar(0) << QVariant(1);
        QTest::newRow("key with tab") << u"s"_qs << u"a\tb"_qs << QVariant(1);
        QTest::newRow("key with lone surrogate")
            << u"s"_qs << u"a"_qs + QChar(0xd800) << QVariant(1);
        QTest::newRow("key with outer space") << u"s"_qs << u" k"_qs << QVariant(1);
        QTest::newRow("key with ideographic space") << u"s"_qs << u"k\u3000"_qs << QVariant(1);
        // Put into a header unchanged, this name would end the line early and open a second
        // section called b.
        QTest::newRow("section with newline") << u"a\n[b]"_qs << u"k"_qs << QVariant(1);
        QTest::newRow("section with NUL") << u"a"_qs + QChar(0) << u"k"_qs << QVariant(1);
        QTest::newRow("section with lone surrogate")
            << QString(QChar(0xdfff)) << u"k"_qs << QVariant(1);
        QTest::newRow("section with outer space") << u"a "_qs << u"k"_qs << QVariant(1);
        // Text, whole numbers and booleans are accepted elsewhere in these tests. A real number or
        // a list is refused, not rounded or turned into text.
        QTest::newRow("real number") << u"s"_qs << u"k"_qs << QVariant(1.5);
        QTest::newRow("list") << u"s"_qs << u"k"_qs << QVariant(QStringList{u"x"_qs});
    }
    void refuses_names_and_values_the_file_cannot_hold() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        ConfigStore store;
        QVERIFY(!store.set(section, key, value));
        // A refused set must also leave no empty section behind.
        QVERIFY(store.sections().isEmpty());
    }

    void names_the_file_can_hold_read_back_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // The header line becomes [a]b[c], so the name has to end at the last bracket and not the
        // first. In the key, brackets are harmless because it does not start with one.
        QTest::newRow("brackets inside") << u"a]b[c"_qs << u"k[0]"_qs;
        // A section may start with a semicolon because its line starts with a bracket. A key may
        // hold comment marks further in, just not at its start.
        QTest::newRow("comment marks inside") << u";s"_qs << u"a;b#c"_qs;
        QTest::newRow("spaces inside") << u"my section"_qs << u"my key"_qs;
        QTest::newRow("quotes") << u"\"s\""_qs << u"\"k\""_qs;
        QTest::newRow("chinese and emoji") << u"好友"_qs << u"草稿\U0001F600"_qs;
        // The empty section is written as a header with nothing between its brackets, whereas an
        // empty key is refused.
        QTest::newRow("empty section") << QString() << u"k"_qs;
    }
    void names_the_file_can_hold_read_back() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        ConfigStore store;
        QVERIFY(store.set(section, key, u"v"_qs));
        ConfigStore loaded;
        loaded.decode(store.encode());
        QCOMPARE(loaded.sections(), QStringList{section});
        QCOMPARE(loaded.keys(section), QStringList{key});
        QCOMPARE(loaded.get_string(section, key), u"v"_qs);
    }

    // set, erase and save/load against a plain model of what the store
    // should hold; every accepted change must read back from the file.
    void random_changes_read_back_from_the_file() {
        // A fixed seed repeats the same steps on each run, so a failing step number can be
        // reproduced.
        QRandomGenerator random(20261230);
        // Mixes plain letters with the marks of the file syntax, control characters and two halves
        // of a surrogate pair. D83D followed by DE00 is one valid character, while either alone
        // makes a name unusable.
        const QList<QChar> alphabet = {
            u'a',        u'b',          u'=',          u'[',          u']',  u';',  u'#',
            u'"',        u'\\',         u' ',          u'\n',         u'\r', u'\t', QChar(0),
            QChar(0x7f), QChar(0xd83d), QChar(0xde00), QChar(0x597d), u'u',  u'0'};
        // bounded excludes its limit, hence the + 1: the length runs from 0 to longest, and empty
        // names occur too.
        auto text = [&](int longest) {
            QString out;
            const int length = int(random.bounded(longest + 1));
            for (int i = 0; i < length; ++i)
                out += alphabet[random.bounded(alphabet.size())];
            return out;
        };
        using Model = QList<std::pair<QString, QList<std::pair<QString, QVariant>>>>;
        // Lists of pairs instead of maps, so comparing two models also compares the order of
        // sections and keys.
        Model model;
        // New sections and keys go to the end and an existing key keeps its place, the order the
        // store must follow.
        auto model_set = [&](const QString& section, const QString& key, const QVariant& value) {
            auto s = std::find_if(model.begin(), model.end(),
                                  [&](const auto& e) { return e.first == section; });
            if (s == model.end())
                s = model.insert(model.end(), {section, {}});
            auto k = std::find_if(s->second.begin(), s->second.end(),
                                  [&](const auto& e) { return e.first == key; });
            if (k == s->second.end())
                s->second.append({key, value});
            else
                k->second = value;
        };
        // Rebuilds a model through the public getters, so the store is judged by what callers can
        // see.
        auto as_model = [](const ConfigStore& store) {
            Model out;
            for (const QString& section : store.sections()) {
                out.append({section, {}});
                for (const QString& key : store.keys(section))
                    out.back().second.append({key, store.get(section, key)});
            }
            return out;
        };
        const QString file = path("random.cfg");
        ConfigStore store;
        int accepted = 0;
        for (int step = 0; step < 3000; ++step) {
            // Two thirds of the sections are s0 to s3 and half the keys k0 to k5. Names this few
            // repeat often, so steps overwrite and erase entries that exist.
            const QString section =
                random.bounded(3) == 0 ? text(3) : u"s%1"_qs.arg(random.bounded(4));
            const QString key = random.bounded(2) == 0 ? text(4) : u"k%1"_qs.arg(random.bounded(6));
            switch (random.bounded(10)) {
            case 0:
                store.erase_section(section);
                model.removeIf([&](const auto& e) { return e.first == section; });
                break;
            case 1:
                store.erase_key(section, key);
                // Removing the last key leaves the section in the model. The store must keep its
                // emptied section as well, and a save and load must bring it back.
                for (auto& e : model)
                    if (e.first == section)
                        e.second.removeIf([&](const auto& k) { return k.first == key; });
                break;
            case 2: {
                QVERIFY(store.save(file));
                ConfigStore loaded;
                QVERIFY(loaded.load(file));
                QVERIFY(as_model(loaded) == model);
                // Later steps go on with the loaded store, so a flaw that loading leaves behind
                // has a chance to show.
                store = loaded;
                break;
            }
            default: {
                QVariant value;
                switch (random.bounded(3)) {
                case 0:
                    value = text(12);
                    break;
                case 1:
                    // The cast covers the full signed 64-bit range, negative numbers included.
                    value = qint64(random.generate64());
                    break;
                default:
                    value = random.bounded(2) == 1;
                }
                const bool holds =
                    ConfigStore::holds_section(section) && ConfigStore::holds_key(key);
                // The values made here are all of kinds the store can hold, so the names alone
                // decide. The answer of set must agree with the two static checks.
                QCOMPARE(store.set(section, key, value), holds);
                // A refused change leaves the model as it was. The comparison after the switch
                // then fails if the store changed anyway.
                if (holds) {
                    model_set(section, key, value);
                    ++accepted;
                }
            }
            }
            QVERIFY2(as_model(store) == model, qPrintable(u"step %1"_qs.arg(step)));
        }
        // About 7 of 10 steps are sets, some 2,100 in all. This bound catches a run where nearly
        // all of them are refused and the test proves little.
        QVERIFY(accepted > 500);
        QVERIFY(store.save(file));
        ConfigStore last;
        QVERIFY(last.load(file));
        QVERIFY(as_model(last) == model);
    }

    void a_missing_file_loads_empty_without_error() {
        ConfigStore store;
        store.set(QStringLiteral("old"), QStringLiteral("k"), 1);
        // A file that does not exist counts as an empty store and not as an error, and what the
        // store held before is dropped.
        QVERIFY(store.load(path("absent.cfg")));
        QVERIFY(store.sections().isEmpty());
    }

    void a_damaged_file_loads_as_far_as_it_is_readable() {
        // Holds one fault per line: a text without its end, a number with a letter, a missing key,
        // a line without =, and a header without its bracket. Each must cost no more than the
        // lines that depend on it.
        write(path("damaged.cfg"), "[account]\ntoken=\"abc\"\nbroken=\"no end\nnumber=12x\n"
                                   "=3\nstray line\n[prefs\nkey=1\n[ok]\nx=true\n");
        ConfigStore store;
        QVERIFY(store.load(path("damaged.cfg")));
        QCOMPARE(store.get_string(QStringLiteral("account"), QStringLiteral("token")),
                 QStringLiteral("abc"));
        QVERIFY(!store.has_key(QStringLiteral("account"), QStringLiteral("broken")));
        QVERIFY(!store.has_key(QStringLiteral("account"), QStringLiteral("number")));
        // The key after the broken header belongs to a section whose name was lost. It must not
        // slip into account, the last section that was read.
        QVERIFY(!store.has_key(QStringLiteral("account"), QStringLiteral("key")));
        QCOMPARE(store.get(QStringLiteral("ok"), QStringLiteral("x")), QVariant(true));
    }

    void truncated_and_garbage_files_do_not_crash_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("loads");
        // The second column separates two kinds of damage. Broken syntax in valid UTF-8 still
        // loads, while bytes that are not valid UTF-8 make load fail for the whole file.
        QTest::newRow("cut inside a text") << QByteArray("[account]\ntoken=\"abc") << true;
        QTest::newRow("cut inside an escape") << QByteArray("[a]\nk=\"x\\") << true;
        QTest::newRow("cut inside a header") << QByteArray("[acc") << true;
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe[a]\nk=1", 10) << false;
        QTest::newRow("invalid utf-8") << QByteArray("[a]\nk=\"\xc3\x28\"\n") << false;
        // E5 A5 are the first two of the three bytes of a Chinese character, so the file ends in
        // the middle of it.
        QTest::newRow("cut inside a character at the end")
            << QByteArray("[a]\nk=\"\xe5\xa5") << false;
        // The line k=1 before the stray byte is complete, yet nothing of the file may be kept.
        QTest::newRow("a lone lead byte at the end") << QByteArray("[a]\nk=1\n\xc3") << false;
        QTest::newRow("only separators") << QByteArray("=\n=\n[]\n]\n[") << true;
    }
    void truncated_and_garbage_files_do_not_crash() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, loads);
        write(path("garbage.cfg"), bytes);
        ConfigStore store;
        QCOMPARE(store.load(path("garbage.cfg")), loads);
        // Whatever was kept must be a real value, with no key left that has none.
        for (const QString& section : store.sections())
            for (const QString& key : store.keys(section))
                QVERIFY(store.get(section, key).isValid());
        if (!loads)
            QVERIFY(store.sections().isEmpty());
    }

    void a_file_over_the_bound_is_refused_rather_than_read() {
        QFile file(path("huge.cfg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize sets the length without writing the content here, one byte past the limit.
        QVERIFY(file.resize(ConfigStore::DEFAULT_MAX_BYTES + 1));
        file.close();
        ConfigStore store;
        QVERIFY(!store.load(path("huge.cfg")));
    }

    void what_save_writes_load_accepts() {
        const QString file = path("bounded.cfg");
        // The bound is 64 bytes for both stores. The header takes 4 bytes and the first record 45,
        // so 49 fit.
        ConfigStore small(64);
        QVERIFY(small.set(u"s"_qs, u"k"_qs, QString(40, u'x')));
        QVERIFY(small.save(file));
        ConfigStore loaded(64);
        QVERIFY(loaded.load(file));
        QCOMPARE(loaded.get_string(u"s"_qs, u"k"_qs), QString(40, u'x'));
        // One more record would pass the bound: the save is refused and the
        // old file stays.
        QVERIFY(small.set(u"s"_qs, u"more"_qs, QString(40, u'y')));
        QVERIFY(!small.save(file));
        QVERIFY(loaded.load(file));
        QCOMPARE(loaded.keys(u"s"_qs), QStringList{u"k"_qs});
    }

    void save_reports_failure() {
        ConfigStore store;
        store.set(QStringLiteral("a"), QStringLiteral("k"), 1);
        // The parent folders are missing, and save reports that instead of creating them.
        QVERIFY(!store.save(dir.filePath(QStringLiteral("no/such/folder/x.cfg"))));
    }

    void atomic_save_replaces_the_whole_file_and_leaves_no_temporary() {
        const QString target = path("packages.cfg");
        write(target, "[old]\nk=1\n");
        ConfigStore store;
        store.set(QStringLiteral("new"), QStringLiteral("k"), 2);
        QVERIFY(store.save(target));
        // The temporary is the target name with .tmp added. It must have become the target and not
        // lie beside it.
        QVERIFY(!QFile::exists(target + QStringLiteral(".tmp")));
        ConfigStore loaded;
        QVERIFY(loaded.load(target));
        // The old section is gone, so saving replaces the content and does not merge with it.
        QCOMPARE(loaded.sections(), QStringList({u"new"_qs}));
    }

    // The stores hold the session token and what the user typed: with the
    // usual umask only their owner may read them, also after a file or a
    // stray temporary of 0644 is replaced.
    void a_saved_store_is_readable_by_its_owner_only_data() {
        // Names what exists with mode 0644 before the save: nothing, the target or the temporary.
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("a new file") << QByteArray();
        QTest::newRow("a world-readable file") << QByteArray("target");
        QTest::newRow("a world-readable temporary") << QByteArray("temporary");
    }
    void a_saved_store_is_readable_by_its_owner_only() {
        QFETCH(QByteArray, before);
        // With this mask a file created as 0666 gets 0644, whatever mask the test was started
        // under. The mask belongs to the whole process, so the old one is kept to be restored.
        const mode_t old_mask = ::umask(022);
        const QString target = path("session.cfg");
        // The rows share one target name. A file left by an earlier row would already be 0600, and
        // rewriting it would not make it 0644 again.
        QFile::remove(target);
        QFile::remove(target + QStringLiteral(".tmp"));
        if (before == "target")
            write(target, "[account]\ntoken=\"old\"\n");
        if (before == "temporary")
            write(target + QStringLiteral(".tmp"), "stray");
        // Confirms the starting point, since a file that was already private would prove nothing.
        if (!before.isEmpty())
            QCOMPARE(mode_of(before == "target" ? target : target + u".tmp"_qs), 0644);
        ConfigStore store;
        store.set(QStringLiteral("account"), QStringLiteral("token"), QStringLiteral("secret"));
        // The result is held in a variable so that the mask is restored before the check, as a
        // failed QVERIFY returns at once.
        const bool saved = store.save(target);
        ::umask(old_mask);
        QVERIFY(saved);
        // 0600 lets the owner read and write and gives group and others nothing.
        QCOMPARE(mode_of(target), 0600);
        ConfigStore loaded;
        QVERIFY(loaded.load(target));
        QCOMPARE(loaded.get_string(QStringLiteral("account"), QStringLiteral("token")),
                 QStringLiteral("secret"));
    }

    void atomic_write_keeps_the_old_file_when_the_temporary_cannot_be_written() {
        const QString target = path("keep.cfg");
        write(target, "old");
        // A folder now occupies the temporary's name, so it cannot be opened as a file. The
        // blocker inside keeps it from being removed as an empty folder.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("keep.cfg.tmp/blocker")));
        QVERIFY(!AtomicFile::write(target, "new"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The target must be untouched after the failure, which holds when new content goes to the
        // temporary first.
        QCOMPARE(file.readAll(), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(ConfigStoreTest)
#include "config_store_test.moc"
