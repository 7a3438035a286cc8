/*
 * Proves that a save killed part way leaves either the whole old store or the whole new one. Each
 * row writes an old store file, runs the helper program on that folder until it is killed, then
 * loads the file again and compares it. The values in store_named() must match what the helper
 * sets, because the two programs share nothing but the names passed as arguments.
 */
#include "core/config_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What each store holds before the crashed save, and what that save sets.
struct Store {
    QString name;
    QString section;
    QString key;
    QVariant old_value;
    QVariant new_value;
};

Store store_named(const QString& name) {
    if (name == u"session")
        return {name, u"account"_qs, u"token"_qs, u"old-token"_qs, u"new-token"_qs};
    if (name == u"preferences")
        return {name, u"feedback"_qs, u"sound"_qs, true, false};
    if (name == u"packages")
        return {name, u"chess"_qs, u"active"_qs, u"old envelope"_qs, u""_qs};
    // Drafts and pending use their own name as the section and start without the key, so the old
    // value is an invalid QVariant, which is also what get() must give after an early kill.
    return {name, name, u"new"_qs, QVariant(), u"new value"_qs};
}

// A store file as the app writes it, with enough records that half of it is
// a damaged file rather than an empty one.
QByteArray old_file(const Store& store) {
    ConfigStore config;
    if (store.old_value.isValid())
        config.set(store.section, store.key, store.old_value);
    for (int i = 0; i < 20; ++i)
        config.set(store.section, u"kept_%1"_qs.arg(i), u"record number %1"_qs.arg(i));
    return config.encode();
}

} // namespace

class StoreCrashTest : public QObject {
    Q_OBJECT

private slots:
    void a_crash_in_the_middle_of_a_save_keeps_a_whole_store_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("saved"); // the new value is in the store afterwards
        // Five stores by three stages make fifteen rows; the new value is expected only once the
        // rename has happened.
        for (const char* store : {"session", "preferences", "drafts", "pending", "packages"}) {
            const QString name = QString::fromLatin1(store);
            QTest::addRow("%s, killed mid-write", store) << name << u"mid-write"_qs << false;
            QTest::addRow("%s, killed before the rename", store)
                << name << u"before-rename"_qs << false;
            QTest::addRow("%s, killed after the rename", store)
                << name << u"after-rename"_qs << true;
        }
    }
    void a_crash_in_the_middle_of_a_save_keeps_a_whole_store() {
        QFETCH(QString, store);
        QFETCH(QString, stage);
        QFETCH(bool, saved);
        const Store s = store_named(store);
        QTemporaryDir data;
        const QString path = data.filePath(store + u".cfg"_qs);
        const QByteArray before = old_file(s);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), before.size());
        }

        QProcess helper;
        helper.start(QStringLiteral(STORE_CRASH_HELPER), {data.path(), store, stage});
        QVERIFY(helper.waitForFinished(30000));
        // A normal exit means the armed stage was not reached, and the helper's output tells how
        // its save ended.
        QVERIFY2(helper.exitStatus() == QProcess::CrashExit, helper.readAllStandardOutput());

        ConfigStore after;
        QVERIFY(after.load(path));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(after.get_string(s.section, u"kept_%1"_qs.arg(i)),
                     u"record number %1"_qs.arg(i));
        QCOMPARE(after.get(s.section, s.key), saved ? s.new_value : s.old_value);
        if (!saved) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Before the rename the store must be untouched byte for byte, not just equal in its
            // records.
            QCOMPARE(file.readAll(), before);
        }
        // Whatever temporary the crash left is replaced by the next save.
        QVERIFY(after.save(path));
        QVERIFY(!QFile::exists(path + u".tmp"_qs));
        // The folder must hold the store file alone, so leftovers under other names fail too.
        QCOMPARE(QDir(data.path()).entryList(QDir::Files), QStringList{store + u".cfg"_qs});
    }
};

QTEST_GUILESS_MAIN(StoreCrashTest)
#include "store_crash_test.moc"
