/*
 * Runs a refresh, an install and a cover request against a test server without TLS and checks that
 * each ends without a request reaching it. The refresh leaves the catalog empty, so the signed
 * envelope is handed to accept directly, which gives the other two steps a known game to work on.
 */
#include "fixtures.h"
#include "support/wait.h"

#include <QTest>

using namespace fixture;

// The package manager fetches nothing from a service that does not speak
// https, as the service client sends it no action.
class PlainHttpTest : public QObject {
    Q_OBJECT

private slots:
    void catalog_packages_and_covers_are_never_fetched_over_plain_http() {
        TestServer plain(TestServer::Certificate::PlainHttp);
        QVERIFY(plain.listen());
        const SigningKey key = SigningKey::rsa();
        const QString id = fresh_id();
        const QByteArray pack = game_pack(id);
        QJsonObject entry = game(id, pack);
        entry[u"cover"_qs] = QJsonObject{{u"sha256"_qs, QString::fromLatin1(sha256_hex("cover"))},
                                         {u"url"_qs, u"/packages/cover.webp"_qs}};
        const QJsonObject catalog = catalog_of({entry});
        serve_catalog(plain, key, catalog);
        serve_pack(plain, pack);
        plain.on("GET", "/packages/cover.webp", Answer{.body = "cover"});
        App app(plain.base_url(), key.public_pem());

        QCOMPARE(test::wait_for(app.packs->refresh()).value(), u"目录暂时无法更新"_qs);
        QVERIFY(app.packs->catalog.isEmpty());
        // As if the catalog had been cached before.
        QVERIFY(app.packs->accept(QString::fromUtf8(key.envelope(catalog))));
        // Without a catalog entry install would answer 游戏与平台版本不兼容; this text shows that it got as
        // far as the download.
        QCOMPARE(test::wait_for(app.packs->install(id)).value(), u"下载已取消或游戏包校验失败"_qs);
        QCOMPARE(app.game_files(), QStringList());
        QCOMPARE(app.packs->status(id), u"下载"_qs);
        QObject picture;
        bool shown = false;
        app.packs->show_cover(&picture, entry, [&shown](const QPixmap&) { shown = true; });
        // Once no waiter is left the cover request has ended, so the checks below see its outcome.
        QTRY_VERIFY(app.packs->cover_waiters.isEmpty());
        QVERIFY(app.packs->covers.isEmpty());
        QVERIFY(!shown);

        QCOMPARE(plain.log().size(), 0);
    }
};

QTEST_MAIN(PlainHttpTest)
#include "plain_http_test.moc"
