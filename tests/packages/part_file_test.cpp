/*
 * Drives PartFile through its ways to end: finished, discarded, dropped and failed. Bodies of many
 * megabytes are added in chunks, so that writing goes on long enough to overlap with the
 * background sync, and the file on disk is then compared with the bytes that went in.
 */
#include "packages/part_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray random_bytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same words on each run. The generator fills 32-bit words, hence
    // size / 4.
    QRandomGenerator gen(11);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A download's part file over many writeback steps, with its data synced in
// the background while it grows.
class PartFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void a_file_of_many_steps_holds_every_byte_and_its_digest() {
        const QByteArray body = random_bytes(40 * 1024 * 1024 + 12345);
        const QString path = dir.filePath(u"many.part"_qs);
        PartFile part(path);
        QVERIFY(part.open());
        // 40 MiB make 640 chunks of 64 KiB, and mid() cuts the 641st to the remaining 12345 bytes,
        // so the last add is a partial one.
        for (qint64 at = 0; at < body.size(); at += 65536)
            QVERIFY(part.add(body.mid(at, 65536)));
        QVERIFY(part.finish());
        QCOMPARE(part.written(), body.size());
        QCOMPARE(part.sha256(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
        QVERIFY(read_all(path) == body);
    }

    void a_file_given_up_midway_is_removed_or_left_whole_on_disk() {
        const QByteArray body = random_bytes(24 * 1024 * 1024);
        const QString discarded = dir.filePath(u"discarded.part"_qs);
        {
            PartFile part(discarded);
            QVERIFY(part.open());
            for (qint64 at = 0; at < body.size(); at += 1 << 20)
                QVERIFY(part.add(body.mid(at, 1 << 20)));
            // A background sync is likely still running here.
            part.discard();
            // Checked while part still exists, so the removal has to be done by discard() and not
            // by the destructor.
            QVERIFY(!QFile::exists(discarded));
        }
        // Dropped without finish or discard: it closes once the sync is over.
        const QString dropped = dir.filePath(u"dropped.part"_qs);
        {
            PartFile part(dropped);
            QVERIFY(part.open());
            for (qint64 at = 0; at < body.size(); at += 1 << 20)
                QVERIFY(part.add(body.mid(at, 1 << 20)));
        }
        // Read only after the scope above has ended, when the destructor has run.
        QVERIFY(read_all(dropped) == body);
    }

    void a_file_that_cannot_take_bytes_says_so() {
        // On Linux this device opens normally but refuses writes as if the disk were full.
        PartFile part(u"/dev/full"_qs);
        QVERIFY(part.open());
        bool taken = true;
        // The failure may surface later than the add that caused it, so up to four are tried.
        // finish() must fail afterwards too.
        for (int i = 0; i < 4 && taken; ++i)
            taken = part.add(random_bytes(1 << 20));
        QVERIFY(!taken);
        QVERIFY(!part.finish());
    }
};

QTEST_GUILESS_MAIN(PartFileTest)
#include "part_file_test.moc"
