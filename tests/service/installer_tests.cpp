/*
 * Runs the publish command against a service harness and checks what comes out at the far end: the
 * catalog behind /api/catalog, the file at its download address, and the copy that the app's own
 * Packages code fetches. A test that needs a mirror sets mirror_base in service.cfg first, then
 * calls publish(), which puts an .apk and a .json side by side and runs the command on them.
 * Accepted builds are compared with the generated bytes; refused ones must give a nonzero exit
 * code.
 */
#include "service_test.h"

#include "core/clock.h"
#include "core/simulated_android.h"
#include "network/network.h"
#include "packages/packages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QCoroTask>

namespace {

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened reads as empty bytes, just as an empty file does, so a comparison
// of before and after needs no existence check.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Sets mirror_base in service.cfg; the publish command reads it when it runs.
bool set_mirror_base(ServiceHarness& service, const QString& base) {
    const QString path = service.dir() + QStringLiteral("/service.cfg");
    QString text = QString::fromUtf8(read(path));
    // The pattern starts with the newline, so it matches the key at the start of a line and not as
    // the tail of a longer key; the replacement puts that newline back.
    const QRegularExpression line(QStringLiteral("\\nmirror_base=[^\\n]*"));
    const QString setting = QStringLiteral("\nmirror_base=\"%1\"").arg(base);
    // An existing setting is replaced in place, so repeated calls do not pile up lines. Otherwise
    // the key goes right below the [service] header, which keeps it in that section.
    if (text.contains(line))
        text.replace(line, setting);
    else
        text.replace(QStringLiteral("[service]"), QStringLiteral("[service]") + setting);
    return write(path, text.toUtf8());
}

// The decoded catalog that the service signs and serves.
QJsonObject served_catalog(ServiceHarness& service) {
    const ServiceReply reply = service.get(QStringLiteral("/api/catalog"));
    return QJsonDocument::fromJson(
               QByteArray::fromBase64(
                   reply.json.value(QStringLiteral("payload")).toString().toLatin1()))
        .object();
}

QByteArray installer_bytes(int size = 200'000) {
    QByteArray bytes(size, Qt::Uninitialized);
    // i * 7 repeats every 256 bytes, and i >> 9 shifts the pattern by one every 512: byte 0 is 0,
    // byte 512 is 3584 + 1, which leaves 1 in a char. Neighbouring 512-byte blocks therefore
    // differ, and swapping two of them would change the hash.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + (i >> 9));
    return bytes;
}

// Lets a plain test function wait for a coroutine. The result stays empty when the timeout passes
// first, so comparing with std::optional(QString()) tells a task that finished with an empty
// string from one that did not finish in time.
template <typename T> std::optional<T> wait_for(QCoro::Task<T> task, int timeout_ms = 20000) {
    std::optional<T> result;
    // The lambda captures nothing and takes the task by value: parameters move into the coroutine
    // frame and survive a suspension, while captures would die with the lambda.
    auto runner = [](QCoro::Task<T> t, std::optional<T>* out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    };
    runner(std::move(task), &result);
    spin_until([&] { return result.has_value(); }, timeout_ms);
    return result;
}

} // namespace

class InstallerTests : public ServiceTest {
    Q_OBJECT

    QTemporaryDir source;

    // Publishes `bytes` as an installer with `metadata`; the command's result.
    CommandResult publish(const QByteArray& bytes, const QJsonObject& metadata,
                          const QString& name = QStringLiteral("app")) {
        // The command gets only the .apk path, so the metadata goes beside it under the same stem.
        // A second publish under one name overwrites the first pair.
        write(source.filePath(name + QStringLiteral(".apk")), bytes);
        write(source.filePath(name + QStringLiteral(".json")), json(metadata));
        return service->command({QStringLiteral("publish"), service->dir(),
                                 source.filePath(name + QStringLiteral(".apk"))});
    }

    static QJsonObject release_metadata(qint64 code = 15) {
        return {{QStringLiteral("version_code"), code},
                {QStringLiteral("version_name"), QStringLiteral("1.2.0")},
                {QStringLiteral("changelog"), QStringLiteral("修复了若干问题")}};
    }

private slots:
    // The two mirror rows differ in the final slash alone and expect the same address, so
    // publishing has to supply the slash when it is absent.
    void a_published_installer_is_announced_with_the_release_fields_data() {
        QTest::addColumn<QString>("mirror_base");
        QTest::newRow("without a mirror") << QString();
        QTest::newRow("with a mirror")
            << QStringLiteral("https://gitee.example/zorvik/zorvik-online/releases/download/");
        QTest::newRow("mirror without its last slash")
            << QStringLiteral("https://gitee.example/zorvik/zorvik-online/releases/download");
    }
    void a_published_installer_is_announced_with_the_release_fields() {
        QFETCH(QString, mirror_base);
        QVERIFY(set_mirror_base(*service, mirror_base));
        const QByteArray bytes = installer_bytes();
        const CommandResult result = publish(bytes, release_metadata());
        QVERIFY2(result.exit_code == 0, result.err.constData());

        QJsonObject catalog = served_catalog(*service);
        QVERIFY(catalog.value(QStringLiteral("games")).isArray());
        // games is checked on its own and taken out, so the remaining keys can be compared as an
        // exact list: an extra field fails just as an absent one does.
        catalog.remove(QStringLiteral("games"));
        QStringList expected{QStringLiteral("apk_sha256"),   QStringLiteral("apk_size"),
                             QStringLiteral("apk_url"),      QStringLiteral("changelog"),
                             QStringLiteral("version_code"), QStringLiteral("version_name")};
        if (!mirror_base.isEmpty())
            expected << QStringLiteral("apk_gitee_url");
        // QJsonObject::keys() returns sorted keys, so the expected list, with apk_gitee_url
        // appended last, has to be sorted too.
        expected.sort();
        QCOMPARE(catalog.keys(), expected);
        QCOMPARE(catalog.value(QStringLiteral("version_code")), QJsonValue(15));
        QCOMPARE(catalog.value(QStringLiteral("version_name")), QJsonValue(u"1.2.0"_qs));
        QCOMPARE(catalog.value(QStringLiteral("apk_sha256")).toString(), sha256(bytes));
        QCOMPARE(catalog.value(QStringLiteral("apk_size")).toInteger(), bytes.size());
        QCOMPARE(catalog.value(QStringLiteral("changelog")).toString(), u"修复了若干问题"_qs);
        if (!mirror_base.isEmpty())
            QCOMPARE(catalog.value(QStringLiteral("apk_gitee_url")).toString(),
                     u"https://gitee.example/zorvik/zorvik-online/releases/download/"
                     u"v1.2.0/zorvik-online.apk"_qs);

        const QString url = catalog.value(QStringLiteral("apk_url")).toString();
        const QString prefix = service->endpoint() + QStringLiteral("/downloads/");
        QVERIFY2(url.startsWith(prefix), qPrintable(url));
        const ServiceReply file = service->get(url.mid(service->endpoint().size()));
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body, bytes);
        QCOMPARE(file.header("Content-Length"), QByteArray::number(bytes.size()));
    }

    void the_app_downloads_a_published_installer_and_checks_it() {
        // The mirror that the catalog names does not answer: the app falls back to the service.
        const QString mirror = QStringLiteral("https://127.0.0.1:1/zorvik/releases/download/");
        QVERIFY(set_mirror_base(*service, mirror));
        // The same address goes into the catalog through service.cfg and into the deployment's
        // mirror.txt, so that the address the app expects can equal the one it is served.
        QVERIFY(write(service->deployment_dir() + QStringLiteral("/platform/trust/mirror.txt"),
                      mirror.toUtf8()));
        const QByteArray bytes = installer_bytes(1'500'000);
        const CommandResult result = publish(bytes, release_metadata());
        QVERIFY2(result.exit_code == 0, result.err.constData());

        QTemporaryDir data;
        SimulatedAndroid os;
        SystemClock clock;
        // env is given the addresses of os and clock and the path of data, so all three are
        // declared before it and outlive net and packs.
        const Environment env{Deployment(service->deployment_dir()), data.path(), &os, &clock};
        QObject root;
        Network net(env);
        net.attach(&root);
        Packages packs(env);
        packs.attach(&root);
        packs.setup(&net);
        // The refresh has to come first: the steps below read packs.catalog, both for the mirror
        // address and as the argument of download_update().
        QCOMPARE(wait_for(packs.refresh()), std::optional(QString()));
        QCOMPARE(packs.expected_mirror_url(packs.catalog),
                 packs.catalog.value(QStringLiteral("apk_gitee_url")).toString());
        QCOMPARE(wait_for(packs.download_update(packs.catalog, packs.UPDATE_FILE)),
                 std::optional(QString()));
        QCOMPARE(read(packs.UPDATE_FILE), bytes);
    }

    void installer_metadata_the_app_could_not_use_is_refused_data() {
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<QByteArray>("bytes");
        QJsonObject zero = release_metadata();
        zero[QStringLiteral("version_code")] = 0;
        QJsonObject unnamed = release_metadata();
        unnamed.remove(QStringLiteral("version_name"));
        QJsonObject own_mirror = release_metadata();
        own_mirror[QStringLiteral("apk_gitee_url")] = QStringLiteral("https://elsewhere/x.apk");
        QTest::newRow("version_code 0") << zero << installer_bytes();
        QTest::newRow("no version_name") << unnamed << installer_bytes();
        QTest::newRow("a mirror address of its own") << own_mirror << installer_bytes();
        QTest::newRow("an empty installer") << release_metadata() << QByteArray();
    }
    void installer_metadata_the_app_could_not_use_is_refused() {
        QFETCH(QJsonObject, metadata);
        QFETCH(QByteArray, bytes);
        // Taken before the command, to show that a refusal leaves the catalog file as it was. If
        // there is no such file yet, both reads give empty bytes and the comparison still holds.
        const QByteArray before = read(service->dir() + QStringLiteral("/catalog.json"));
        const CommandResult result = publish(bytes, metadata);
        QVERIFY(result.exit_code != 0);
        QVERIFY(!result.err.isEmpty());
        QCOMPARE(read(service->dir() + QStringLiteral("/catalog.json")), before);
        QVERIFY(!served_catalog(*service).contains(QStringLiteral("apk_url")));
    }

    void a_mirror_base_that_is_not_https_is_refused() {
        QVERIFY(
            set_mirror_base(*service, QStringLiteral("http://gitee.example/releases/download/")));
        const CommandResult result = publish(installer_bytes(), release_metadata());
        QVERIFY(result.exit_code != 0);
        QVERIFY2(result.err.contains("mirror_base"), result.err.constData());
    }

    void the_newest_build_stays_announced() {
        const QByteArray newer = installer_bytes(100'000);
        // The higher version_code goes in first, so the order of publishing and the order of
        // versions disagree. Publishing 15 after 16 still ends with exit code 0, but the catalog
        // keeps 16 and its hash.
        QCOMPARE(publish(newer, release_metadata(16), QStringLiteral("newer")).exit_code, 0);
        QCOMPARE(publish(installer_bytes(90'000), release_metadata(15), QStringLiteral("older"))
                     .exit_code,
                 0);
        const QJsonObject catalog = served_catalog(*service);
        QCOMPARE(catalog.value(QStringLiteral("version_code")).toInteger(), 16);
        QCOMPARE(catalog.value(QStringLiteral("apk_sha256")).toString(), sha256(newer));
    }
};

QTEST_MAIN(InstallerTests)
#include "installer_tests.moc"
