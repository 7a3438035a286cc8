/*
 * Runs installer downloads end to end against a local service and a local mirror. Each test builds
 * an Update (or, in one case, an App alone), describes a release as JSON, and then checks the
 * returned message, the files on disk and the servers' request logs. An empty message means
 * success, so most checks compare with QString(). download() waits for the answer, while start()
 * lets the transfer run so that a test can interfere with it. initTestCase() has to run first,
 * because the mirror's certificate verifies only with the default TLS configuration set there.
 */
#include "fixtures.h"
#include "packages/update_worker.h"
#include "support/server_test.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>

using namespace fixture;

// QTest::addColumn and QFETCH carry values in a QVariant, which needs these types declared. The
// macro specialises a template in the global namespace, so it has to stay outside the anonymous
// one below.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Answer::Framing)

namespace {

// These texts are compared for equality with what download_update returns, so a change of wording
// there must be repeated here.
const QString BUSY = u"安装包正在下载"_qs;
const QString INCOMPLETE = u"更新目录缺少有效的安装包校验信息"_qs;
const QString CANCELLED = u"下载已取消"_qs;
const QString FAILED = u"安装包下载或校验失败，请重试"_qs;
const QString COPY_FAILED = u"无法保存安装包，请检查存储空间"_qs;

// Serves both as the path registered on the service and as the tail of apk_url. It must stay under
// /downloads/, since a release with a URL outside that folder is refused as incomplete.
const QByteArray SERVICE_PATH = "/downloads/zorvik-15.apk";
// The fixed part of a mirror URL. With the mirror's address in front it is what mirror.txt holds;
// mirror_path() appends the version folder and file name.
const QByteArray MIRROR_BASE_PATH = "/zorvik/zorvik-online/releases/download/";

// The key is generated on the first call and shared by every App built here, so the cost of making
// an RSA key is paid once per run.
const SigningKey& signing_key() {
    static const SigningKey key = SigningKey::rsa();
    return key;
}

// An installer-sized stand-in: a few hundred KiB of bytes that differ everywhere.
QByteArray installer(char seed = 'a', int size = 400'000) {
    // Leaving the bytes uninitialized is fine because the loop writes each one.
    QByteArray bytes(size, Qt::Uninitialized);
    // i * 31 alone would repeat every 256 bytes once cut down to a char. Adding i >> 8 moves each
    // block on by one: byte 0 is 'a', and byte 256 is 'a' + 7936 + 1, which wraps to 'b'. A
    // different seed gives other bytes of the same length, which is how a wrong digest with a
    // right size is made.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 31 + (i >> 8));
    return bytes;
}

Answer body(const QByteArray& bytes, Answer::Framing framing = Answer::Framing::Length) {
    Answer answer;
    answer.body = bytes;
    answer.framing = framing;
    return answer;
}

// Stretches a transfer so that a test can act in the middle of it: 400,000 bytes in pieces of 4096
// make 98 pieces, at 50 ms each nearly 5 seconds.
Answer dripping(const QByteArray& bytes) {
    Answer slow = body(bytes);
    slow.drip_bytes = 4096;
    slow.drip_every_ms = 50;
    return slow;
}

// Runs detached: the caller drops the returned task and the coroutine goes on by itself. Both
// parameters are taken by value so that they live in the coroutine's frame, and the shared pointer
// keeps the result valid even when the test function has already returned.
QCoro::Task<> answer_into(QCoro::Task<QString> task, std::shared_ptr<std::optional<QString>> out) {
    *out = co_await std::move(task);
}

// One app with its package manager, the service (the test class's server)
// and a public mirror whose certificate only the system store trusts.
struct Update {
    TestServer& service;
    // Declared before app, so it is destroyed after it, and an app that is still downloading never
    // outlives the mirror it talks to.
    TestServer mirror{TestServer::Certificate::ForeignCa};
    App app;
    QByteArray apk = installer();

    // The app exists before mirror.txt is written, so these tests count on the file being
    // consulted when a download starts and not when the manager is built. One test below rewrites
    // it later for the same reason.
    explicit Update(TestServer& server) : service(server), app(server, signing_key()) {
        if (!mirror.listen())
            qFatal("mirror does not listen");
        write_file(app.deployment.filePath(u"platform/trust/mirror.txt"_qs),
                   mirror_base().toUtf8() + "\n");
        service.on("GET", SERVICE_PATH, body(apk));
    }
    QString mirror_base() const {
        return mirror.base_url() + QString::fromLatin1(MIRROR_BASE_PATH);
    }
    // For version 1.2.0 this gives the base path followed by v1.2.0/zorvik-online.apk. The version
    // is inserted unchecked, so tests can also form paths for odd versions such as "+1.2".
    QByteArray mirror_path(const QString& version = u"1.2.0"_qs) const {
        return MIRROR_BASE_PATH + "v" + version.toUtf8() + "/zorvik-online.apk";
    }
    QString mirror_url(const QString& version = u"1.2.0"_qs) const {
        return mirror.base_url() + QString::fromUtf8(mirror_path(version));
    }
    // Digest and size always come from the good installer in apk, whatever the servers were told
    // to send. A test therefore spoils the answer, not the description, to provoke a failed
    // verification. With no mirror URL the key is left out altogether and just the service remains
    // as a source.
    QJsonObject release(const QString& gitee = {}, const QString& version = u"1.2.0"_qs) const {
        QJsonObject r{{u"version_code"_qs, 15},
                      {u"version_name"_qs, version},
                      {u"apk_url"_qs, app.endpoint + QString::fromLatin1(SERVICE_PATH)},
                      {u"apk_sha256"_qs, QString::fromLatin1(sha256_hex(apk))},
                      {u"apk_size"_qs, apk.size()},
                      {u"changelog"_qs, u"修复"_qs}};
        if (!gitee.isEmpty())
            r[u"apk_gitee_url"_qs] = gitee;
        return r;
    }
    QJsonObject mirrored() const { return release(mirror_url()); }
    // The default destination, and the one whose intact content is reused without a request.
    QString update_file() const { return app.path(u"platform-update.apk"_qs); }
    // Holds the bytes while a transfer runs; it must be gone after success, failure and cancel
    // alike.
    QString part_file() const { return app.path(u"platform-update.part"_qs); }

    // An answer that does not come within 30 seconds turns into "<timed out>", which equals none
    // of the expected messages, so the comparison in the test fails and prints it.
    QString download(const QJsonObject& r, const QString& destination = {}) {
        return test::wait_for(app.packs->download_update(r, destination.isEmpty() ? update_file()
                                                                                  : destination),
                              30000)
            .value_or(u"<timed out>"_qs);
    }
    // Starts a download without waiting; its answer lands in the result.
    std::shared_ptr<std::optional<QString>> start(const QJsonObject& r) {
        auto out = std::make_shared<std::optional<QString>>();
        answer_into(app.packs->download_update(r, update_file()), out);
        return out;
    }
    // Whether the transfer has taken in some bytes within a few seconds.
    bool receiving() {
        // Spins the event loop, which the transfer needs in order to progress.
        return QTest::qWaitFor(
            [this] {
                // The request object exists only while a transfer is under way, so it has to be
                // tested before received() is called on it.
                return app.packs->update_request && app.packs->update_request->received() > 0;
            },
            10000);
    }
    // QVERIFY returns only from this helper: a failed check is recorded, but the calling test
    // carries on with its next line. It also dereferences app.packs, so it must not be called once
    // the manager has been reset.
    void expect_idle() const {
        QVERIFY(!app.packs->updating);
        QVERIFY(!app.packs->update_request);
        QVERIFY(!QFile::exists(part_file()));
    }
};

} // namespace

class UpdateTest : public test::ServerTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The mirror's CA joins the system's roots for this process, as a
        // public CA would be there on a phone; ca.txt does not list it.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // setCaCertificates replaces the whole list, hence the system's roots are repeated in
        // front of the added one.
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                                 QSslCertificate::fromData(TestCa::get().foreign_ca_pem));
        // Reaches only connections that take the default configuration from here on, which is why
        // it happens before the first test.
        QSslConfiguration::setDefaultConfiguration(config);
    }

    void the_mirror_named_by_the_catalog_delivers_the_installer() {
        Update u(*server);
        u.mirror.on("GET", u.mirror_path(), body(u.apk));
        QCOMPARE(u.download(u.mirrored()), QString());
        QCOMPARE(read_file(u.update_file()), u.apk);
        QCOMPARE(u.mirror.log_for(u.mirror_path()).size(), 1);
        // The mirror is a public host, so the request to it must not carry the app's credentials.
        QVERIFY(u.mirror.log_for(u.mirror_path())[0].header("authorization").isEmpty());
        QVERIFY(server->log_for(SERVICE_PATH).isEmpty());
        u.expect_idle();
    }

    void an_intact_installer_file_is_used_again_without_network() {
        Update u(*server);
        // The log count tells a fetch from a reuse. It stays at 1 over the second call, rises to 2
        // for another destination and to 3 once the kept file has been cut to 100 bytes.
        QCOMPARE(u.download(u.release()), QString());
        QCOMPARE(server->log_for(SERVICE_PATH).size(), 1);
        QCOMPARE(u.download(u.release()), QString());
        QCOMPARE(server->log_for(SERVICE_PATH).size(), 1);
        QVERIFY(!u.app.packs->updating);

        // Any other destination is fetched anew, and so is a damaged installer file.
        const QString chosen = u.app.path(u"chosen.apk"_qs);
        QCOMPARE(u.download(u.release(), chosen), QString());
        QCOMPARE(read_file(chosen), u.apk);
        QCOMPARE(server->log_for(SERVICE_PATH).size(), 2);
        QVERIFY(write_file(u.update_file(), u.apk.left(100)));
        QCOMPARE(u.download(u.release()), QString());
        QCOMPARE(server->log_for(SERVICE_PATH).size(), 3);
        QCOMPARE(read_file(u.update_file()), u.apk);
        u.expect_idle();
    }

    // A digest written in capitals names the same bytes: the download and the
    // reuse of the file both verify against it.
    void a_digest_in_capitals_verifies_the_installer() {
        Update u(*server);
        QJsonObject r = u.release();
        r[u"apk_sha256"_qs] = r.value(u"apk_sha256"_qs).toString().toUpper();
        QCOMPARE(u.download(r), QString());
        QCOMPARE(read_file(u.update_file()), u.apk);
        QCOMPARE(u.download(r), QString());
        QCOMPARE(server->log_for(SERVICE_PATH).size(), 1);
        u.expect_idle();
    }

    // The mirror is used only if the catalog's URL equals the one built from mirror.txt and
    // version_name. "$1.2.1" names a well-formed URL of another release while version_name stays
    // 1.2.0, so it is passed over. "+1.2" pins down that a sign still counts as numeric, whereas
    // "..." has no number in it at all.
    void only_the_exact_mirror_url_of_a_numeric_version_is_tried_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("gitee"); // "$" stands for the expected URL
        QTest::addColumn<bool>("mirror_used");
        QTest::newRow("expected URL") << u"1.2.0"_qs << u"$"_qs << true;
        QTest::newRow("signed number") << u"+1.2"_qs << u"$"_qs << true;
        QTest::newRow("one character differs") << u"1.2.0"_qs << u"$x"_qs << false;
        QTest::newRow("other release") << u"1.2.0"_qs << u"$1.2.1"_qs << false;
        QTest::newRow("letter in version_name") << u"1.2.0b"_qs << u"$"_qs << false;
        QTest::newRow("dots only") << u"..."_qs << u"$"_qs << false;
        QTest::newRow("no mirror URL") << u"1.2.0"_qs << QString() << false;
    }
    void only_the_exact_mirror_url_of_a_numeric_version_is_tried() {
        QFETCH(QString, version);
        QFETCH(QString, gitee);
        QFETCH(bool, mirror_used);
        Update u(*server);
        // Registered for the release's own version even in the rows that expect no use of the
        // mirror, so a wrongly accepted URL would really be served.
        u.mirror.on("GET", u.mirror_path(version), body(u.apk));
        QString url = gitee;
        if (gitee == u"$")
            url = u.mirror_url(version);
        else if (gitee == u"$x")
            url = u.mirror_url(version).replace(u"online"_qs, u"onlina"_qs);
        else if (gitee.startsWith(u'$'))
            url = u.mirror_url(gitee.mid(1));
        QCOMPARE(u.download(u.release(url, version)), QString());
        // Counts the whole log and not one path, so that a request to a mistaken mirror URL shows
        // up too.
        QCOMPARE(u.mirror.log().size(), mirror_used ? 1 : 0);
        QCOMPARE(server->log_for(SERVICE_PATH).size(), mirror_used ? 0 : 1);
        QCOMPARE(read_file(u.update_file()), u.apk);
    }

    // Each row spoils one thing. installer() yields the same bytes as Update::apk, so the chopped
    // and extended bodies are 399,999 and 400,001 bytes against a promised 400,000, and 'z' keeps
    // the length but changes the digest. The last row sends the right bytes from a host whose
    // certificate must not be accepted.
    void a_mirror_that_fails_leaves_the_service_to_deliver_data() {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("system_trusted"); // the mirror presents a system-store certificate
        QTest::newRow("wrong digest") << body(installer('z')) << true;
        QTest::newRow("one byte short") << body(installer().chopped(1)) << true;
        QTest::newRow("one byte over") << body(installer() + 'x') << true;
        QTest::newRow("status 404") << Answer::json("{}", 404) << true;
        QTest::newRow("certificate only ca.txt trusts") << body(installer()) << false;
    }
    void a_mirror_that_fails_leaves_the_service_to_deliver() {
        QFETCH(Answer, answer);
        QFETCH(bool, system_trusted);
        Update u(*server);
        TestServer app_ca_mirror; // signed by the CA of ca.txt, which the system store lacks
        QVERIFY(app_ca_mirror.listen());
        TestServer& mirror = system_trusted ? u.mirror : app_ca_mirror;
        // mirror.txt has to name the other server as well. Otherwise its URL would not match and
        // would be skipped before the certificate came into play, and the row would pass without
        // testing it.
        if (!system_trusted)
            write_file(u.app.deployment.filePath(u"platform/trust/mirror.txt"_qs),
                       mirror.base_url().toUtf8() + MIRROR_BASE_PATH);
        mirror.on("GET", u.mirror_path(), answer);
        const QString url = mirror.base_url() + QString::fromUtf8(u.mirror_path());
        QCOMPARE(u.download(u.release(url)), QString());
        // An untrusted certificate ends the TLS handshake before any HTTP request is sent, so
        // there is no log entry to expect in that row.
        if (system_trusted)
            QCOMPARE(mirror.log_for(u.mirror_path()).size(), 1);
        QCOMPARE(server->log_for(SERVICE_PATH).size(), 1);
        QCOMPARE(read_file(u.update_file()), u.apk);
        u.expect_idle();
    }

    void the_mirror_may_redirect_six_times_but_not_seven_data() {
        QTest::addColumn<int>("hops");
        QTest::newRow("six") << 6;
        QTest::newRow("seven") << 7;
    }
    // Builds a chain from the mirror path over /hop/1, /hop/2 and so on, with the installer at the
    // last hop. With six hops the seventh request gets the body. With seven, /hop/6 answers with
    // one more redirect that is not followed, so the mirror again sees seven requests and the
    // service delivers.
    void the_mirror_may_redirect_six_times_but_not_seven() {
        QFETCH(int, hops);
        Update u(*server);
        for (int i = 0; i < hops; ++i) {
            const QByteArray from = i == 0 ? u.mirror_path() : "/hop/" + QByteArray::number(i);
            // Relative and absolute targets alike.
            const QByteArray to = "/hop/" + QByteArray::number(i + 1);
            // Even steps redirect to a bare path and odd ones to a full URL, so both forms occur
            // in each chain.
            u.mirror.on("GET", from,
                        Answer::redirect(i % 2 ? u.mirror.base_url().toUtf8() + to : to));
        }
        u.mirror.on("GET", "/hop/" + QByteArray::number(hops), body(u.apk));
        QCOMPARE(u.download(u.mirrored()), QString());
        QCOMPARE(u.mirror.log().size(), 7); // the first request and six redirects
        QCOMPARE(server->log_for(SERVICE_PATH).size(), hops == 6 ? 0 : 1);
        QCOMPARE(read_file(u.update_file()), u.apk);
    }

    // One mirror never answers, the other keeps sending. The second row shows that the limit
    // covers the whole transfer: a mere inactivity timeout would never fire with data arriving
    // every 20 ms.
    void a_mirror_over_its_total_time_leaves_the_service_to_deliver_data() {
        QTest::addColumn<Answer>("answer");
        Answer silent;
        silent.hang = true;
        Answer slow = body(installer());
        slow.drip_bytes = 1000;
        slow.drip_every_ms = 20; // never silent for long, but 8 s in all
        QTest::newRow("silent") << silent;
        QTest::newRow("busy but slow") << slow;
    }
    void a_mirror_over_its_total_time_leaves_the_service_to_deliver() {
        QFETCH(Answer, answer);
        Update u(*server);
        // Shortened so that the test stays quick; it must remain well below the 8 seconds the slow
        // body needs.
        u.app.packs->update_timeout_ms = 800;
        u.mirror.on("GET", u.mirror_path(), answer);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(u.download(u.mirrored()), QString());
        // Five seconds lies between the 800 ms limit and the 8 seconds of the slow body, so
        // passing means the transfer was cut off and not waited out.
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(server->log_for(SERVICE_PATH).size(), 1);
        QCOMPARE(read_file(u.update_file()), u.apk);
        u.expect_idle();
    }

    // Unlike the mirror, the service must deliver at the address given. The redirect target holds
    // the right installer, so following it would succeed and be noticed.
    void the_service_may_not_redirect() {
        Update u(*server);
        server->on("GET", SERVICE_PATH, Answer::redirect("/downloads/elsewhere.apk"));
        server->on("GET", "/downloads/elsewhere.apk", body(u.apk));
        QCOMPARE(u.download(u.release()), FAILED);
        QVERIFY(server->log_for("/downloads/elsewhere.apk").isEmpty());
        QVERIFY(!QFile::exists(u.update_file()));
        u.expect_idle();
    }

    // The framing decides how an excess can be detected. A Content-Length announces 400,001 bytes
    // up front, while chunked and close-delimited bodies give no total, so the surplus shows only
    // as the bytes are counted.
    void a_body_one_byte_over_apk_size_fails_data() {
        QTest::addColumn<Answer::Framing>("framing");
        QTest::newRow("length") << Answer::Framing::Length;
        QTest::newRow("chunked") << Answer::Framing::Chunked;
        QTest::newRow("close-delimited") << Answer::Framing::Close;
    }
    void a_body_one_byte_over_apk_size_fails() {
        QFETCH(Answer::Framing, framing);
        Update u(*server);
        server->on("GET", SERVICE_PATH, body(u.apk + 'x', framing));
        QCOMPARE(u.download(u.release()), FAILED);
        QVERIFY(!QFile::exists(u.update_file()));
        u.expect_idle();
        // Exactly apk_size bytes in the same framing are accepted.
        server->on("GET", SERVICE_PATH, body(u.apk, framing));
        QCOMPARE(u.download(u.release()), QString());
    }

    // Each row breaks one field of an otherwise valid release. An undefined value stands for
    // leaving the key out. The last size is one above 256 * 1024 * 1024 = 268,435,456, the largest
    // accepted value.
    void a_release_without_a_full_installer_description_is_refused_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("url outside /downloads/")
            << u"apk_url"_qs << QJsonValue(u"https://127.0.0.1:1/packages/a.apk"_qs);
        QTest::newRow("url of another host")
            << u"apk_url"_qs << QJsonValue(u"https://example.com/downloads/a.apk"_qs);
        QTest::newRow("63 digits") << u"apk_sha256"_qs << QJsonValue(QString(63, u'a'));
        QTest::newRow("not hexadecimal") << u"apk_sha256"_qs << QJsonValue(QString(64, u'g'));
        QTest::newRow("size 0") << u"apk_size"_qs << QJsonValue(0);
        QTest::newRow("size missing") << u"apk_size"_qs << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("size 256 MiB + 1") << u"apk_size"_qs << QJsonValue(268'435'457);
    }
    void a_release_without_a_full_installer_description_is_refused() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        Update u(*server);
        QJsonObject r = u.release();
        if (value.isUndefined())
            r.remove(key);
        else
            r[key] = value;
        QCOMPARE(u.download(r), INCOMPLETE);
        // The refusal has to come before any network use, so the whole log must be empty, not just
        // the installer's path.
        QVERIFY(server->log().isEmpty());
        QVERIFY(!u.app.packs->updating);
    }

    void the_largest_installer_size_is_accepted() {
        Update u(*server);
        QJsonObject r = u.release();
        // Exactly the limit. The answer tells the two outcomes apart: INCOMPLETE would mean the
        // description was refused, while FAILED means it was accepted and the 400,000 bytes that
        // came did not match it.
        r[u"apk_size"_qs] = 268'435'456;
        // Accepted, so fetched: the body is then far too short.
        QCOMPARE(u.download(r), FAILED);
        QCOMPARE(server->log_for(SERVICE_PATH).size(), 1);
    }

    void a_second_call_while_one_runs_is_refused_and_cancel_answers_at_once() {
        Update u(*server);
        u.mirror.on("GET", u.mirror_path(), dripping(u.apk));
        const auto first = u.start(u.mirrored());
        QVERIFY(u.receiving());
        QVERIFY(u.app.packs->updating);
        const qint64 seen = u.app.packs->update_request->received();
        // Strictly between nothing and everything, which proves that the calls below really meet a
        // transfer in progress.
        QVERIFY(seen > 0 && seen < u.apk.size());

        // The manager runs one download at a time whatever the destination, so both the same file
        // and another one are refused, and the refusals must leave the first download untouched.
        QCOMPARE(u.download(u.mirrored()), BUSY);
        QCOMPARE(u.download(u.release(), u.app.path(u"chosen.apk"_qs)), BUSY);
        QVERIFY(!first->has_value());
        QVERIFY(u.app.packs->update_request);

        u.app.packs->cancel_update();
        // No event loop runs between the cancel and this check, so cancel_update() itself has to
        // deliver the answer and clean up before it returns.
        QCOMPARE(*first, std::optional(CANCELLED));
        u.expect_idle();
        // The service is not tried after a cancel, and nothing is left behind later.
        test::expect_nothing_more_for(300);
        QVERIFY(server->log_for(SERVICE_PATH).isEmpty());
        QVERIFY(!QFile::exists(u.part_file()));
        QVERIFY(!QFile::exists(u.update_file()));

        // Nothing runs now: cancelling again does nothing, and a new download works.
        u.app.packs->cancel_update();
        QCOMPARE(u.download(u.release()), QString());
        QCOMPARE(read_file(u.update_file()), u.apk);
    }

    void closing_the_manager_answers_a_running_download() {
        Update u(*server);
        server->on("GET", SERVICE_PATH, dripping(u.apk));
        const auto answer = u.start(u.release());
        QVERIFY(u.receiving());
        // Destroys the manager in mid-transfer. The waiting caller must have its answer by the
        // time reset() returns, since nothing is left afterwards to give one. expect_idle() cannot
        // be used here because packs is now null.
        u.app.packs.reset();
        QCOMPARE(*answer, std::optional(CANCELLED));
        QVERIFY(!QFile::exists(u.part_file()));
    }

    void the_installer_is_copied_to_a_chosen_file() {
        Update u(*server);
        QVERIFY(write_file(u.update_file(), "old installer"));
        const QString chosen = u.app.path(u"saved/zorvik-15.apk"_qs);
        // At 1,000,000 bytes against 400,000, overwriting without truncation would leave 600,000
        // old bytes at the end.
        QVERIFY(write_file(chosen, QByteArray(1'000'000, 'o'))); // longer: must be replaced whole
        QCOMPARE(u.download(u.release(), chosen), QString());
        QCOMPARE(read_file(chosen), u.apk);
        // A download to a chosen file leaves the kept installer alone, even though its content is
        // not the one described.
        QCOMPARE(read_file(u.update_file()), QByteArray("old installer"));
        u.expect_idle();
    }

    // The three rows are a path taken by a directory, a path whose parent does not exist and is
    // not created, and the very file the transfer writes to. All are relative to the app's data
    // folder.
    void a_chosen_file_that_cannot_be_written_is_reported_data() {
        QTest::addColumn<QString>("destination");
        QTest::newRow("a folder") << u"folder"_qs;
        QTest::newRow("in a missing folder") << u"missing/zorvik.apk"_qs;
        QTest::newRow("the download's own file") << u"platform-update.part"_qs;
    }
    void a_chosen_file_that_cannot_be_written_is_reported() {
        QFETCH(QString, destination);
        Update u(*server);
        QVERIFY(QDir().mkpath(u.app.path(u"folder"_qs)));
        QCOMPARE(u.download(u.release(), u.app.path(destination)), COPY_FAILED);
        // A failed save must not have removed or replaced the folder that stood in the way.
        QVERIFY(QFileInfo(u.app.path(u"folder"_qs)).isDir());
        QVERIFY(!QFile::exists(u.update_file()));
        u.expect_idle();
    }

    // The rename is the dividing line: before it the old file is still complete, after it the new
    // one is. No point may leave a mixture or a missing file.
    void a_crash_leaves_the_old_installer_or_the_new_one_data() {
        QTest::addColumn<QString>("point");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("during the download") << u"mid-download"_qs << false;
        QTest::newRow("verified, before the rename") << u"before-rename"_qs << false;
        QTest::newRow("just after the rename") << u"after-rename"_qs << true;
    }
    void a_crash_leaves_the_old_installer_or_the_new_one() {
        QFETCH(QString, point);
        QFETCH(bool, replaced);
        Update u(*server);
        // Differs from the new installer in both length and content, so the comparison after the
        // crash shows clearly which one is on disk.
        const QByteArray old = installer('o', 300'000);
        QVERIFY(write_file(u.update_file(), old));
        // Shuts this process's app down first, because the helper works on the same data folder.
        u.app.packs.reset();
        u.app.net.reset();

        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ZORVIK_CRASH_AT"_qs, point);
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        helper.setProcessEnvironment(env);
        // Created before the start so that an early exit is not missed. Waiting on the spy keeps
        // the event loop turning, whereas QProcess::waitForFinished would block this thread while
        // the helper asks the service for the installer.
        QSignalSpy finished(&helper, &QProcess::finished);
        helper.start(QStringLiteral(UPDATE_CRASH_HELPER),
                     {u.app.data.path(), u.app.deployment.path(),
                      QString::fromUtf8(QJsonDocument(u.release()).toJson())});
        QVERIFY(finished.wait(60000));
        // A normal exit would mean the helper never reached the crash point, so the row would
        // prove nothing; its output is shown as the failure message.
        QVERIFY2(helper.exitStatus() == QProcess::CrashExit, helper.readAllStandardOutput());
        QCOMPARE(read_file(u.update_file()), replaced ? u.apk : old);

        // The next run finishes the job: the new installer, fetched again only when needed.
        server->clear_log();
        u.app.start();
        QCOMPARE(u.download(u.release()), QString());
        QCOMPARE(read_file(u.update_file()), u.apk);
        // After the rename the file already matches the release and is reused, so no request is
        // made. In the other rows the old installer fails verification and one fetch follows.
        QCOMPARE(server->log_for(SERVICE_PATH).size(), replaced ? 0 : 1);
        u.expect_idle();
    }

    // The release is complete and its URL belongs to the app's own endpoint, so it passes the
    // description check and ends in FAILED, not INCOMPLETE. The empty log shows that the refusal
    // came before a request was sent.
    void a_service_address_without_tls_is_never_fetched() {
        TestServer plain(TestServer::Certificate::PlainHttp);
        QVERIFY(plain.listen());
        App app(plain, signing_key());
        const QByteArray apk = installer();
        plain.on("GET", SERVICE_PATH, body(apk));
        const QJsonObject r{{u"apk_url"_qs, plain.base_url() + QString::fromLatin1(SERVICE_PATH)},
                            {u"apk_sha256"_qs, QString::fromLatin1(sha256_hex(apk))},
                            {u"apk_size"_qs, apk.size()}};
        QCOMPARE(test::wait_for(app.packs->download_update(r, app.packs->UPDATE_FILE)),
                 std::optional(FAILED));
        QVERIFY(plain.log().isEmpty());
    }
};

QTEST_MAIN(UpdateTest)
#include "update_test.moc"
