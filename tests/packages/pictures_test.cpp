/*
 * Checks how portraits (through Network) and game covers (through Packages) are downloaded,
 * verified, shared and cached. A Picture asks for an image by its SHA-256 digest and gets it
 * through a callback; meanwhile it is listed among the waiters of that image, which the tests read
 * directly to see whether work is pending. The test server's log tells how many requests were
 * really made. Portraits need a signed-in app and live in a bounded memory cache, while covers
 * need no token and are also kept on disk.
 */
#include "fixtures.h"
#include "support/server_test.h"
#include "support/wait.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

using namespace fixture;

namespace {

// A stand-in for the kit's rounded picture: it only holds what the loader
// hands back to it.
class Picture : public QObject {
public:
    using QObject::QObject;
    QPixmap picture;
    PictureShare::Show receiver() {
        // The callback holds a bare pointer to this Picture, so the loader must not call it once
        // the Picture is destroyed; destroyed_or_retagged_pictures_are_skipped covers that.
        return [this](const QPixmap& value) { picture = value; };
    }
    bool shows(const QByteArray& encoded) const {
        // Compared as decoded pixels, since the pixmap no longer has the encoded bytes. The null
        // check keeps an undecodable body from matching an empty picture.
        return !picture.isNull() && picture.toImage() == QImage::fromData(encoded);
    }
};

QByteArray encoded_image(int seed, const char* format, int side = 8) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(QRgb(0x102030u * quint32(seed + 1))));
    // The first pixel spells out the seed, so images of different seeds differ even where the fill
    // colours come close: seed 148 gives (148, 0, 7) and seed 300 gives (44, 1, 7).
    image.setPixel(0, 0, qRgb(seed % 256, (seed / 256) % 256, 7));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (QByteArrayView(format) == "WEBP")
        image.save(&buffer, format, 100); // lossless, so the picture compares exactly
    else
        image.save(&buffer, format);
    return buffer.data();
}

void ask_portrait(Network& net, Picture* picture, const QJsonObject& person) {
    net.show_portrait(picture, person, picture->receiver());
}

void ask_cover(Packages& packs, Picture* picture, const QJsonObject& game) {
    packs.show_cover(picture, game, picture->receiver());
}

Answer body_answer(const QByteArray& body) {
    Answer answer;
    answer.body = body;
    return answer;
}

const SigningKey& signing_key() {
    // Made on the first call and then shared, which spares each test an RSA key generation.
    static const SigningKey key = SigningKey::rsa();
    return key;
}

QJsonObject person(qint64 id, const QString& hash) {
    return QJsonObject{{u"id"_qs, id}, {u"avatar"_qs, 2}, {u"avatar_hash"_qs, hash}};
}

QString hash_of(const QByteArray& bytes) {
    return QString::fromLatin1(sha256_hex(bytes));
}

QJsonObject game_with_cover(const QString& sha, const QString& url) {
    QJsonObject entry = game(u"chess"_qs, "pack");
    entry[u"cover"_qs] = QJsonObject{{u"sha256"_qs, sha}, {u"url"_qs, url}};
    return entry;
}

// Holds every thread of the global pool until released, so that work handed
// to the pool waits.
class PoolBlocker {
public:
    // Returns only when as many tasks as the pool has threads have reported in, so no worker is
    // free from then on.
    PoolBlocker() : threads_(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < threads_; ++i)
            QThreadPool::globalInstance()->start([started = started_, gate = gate_] {
                started->release();
                gate->acquire();
            });
        started_->acquire(threads_);
    }
    // Lets the workers go even when a failed check leaves the test early; otherwise they would
    // wait on the gate for good.
    ~PoolBlocker() { release(); }
    void release() {
        gate_->release(threads_);
        // Makes a second release, such as the destructor's after an explicit call, add nothing to
        // the gate.
        threads_ = 0;
    }

private:
    // Shared with the workers, which may still be inside them when this is gone.
    std::shared_ptr<QSemaphore> started_ = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    int threads_;
};

// Lets every answer in flight arrive, for checks that something did not happen.
void settle() {
    test::expect_nothing_more_for(150);
}

} // namespace

class PicturesTest : public test::ServerTest {
    Q_OBJECT

    std::unique_ptr<App> signed_in_app() {
        auto app = std::make_unique<App>(*server, signing_key());
        app->net->set_token(u"tok-1"_qs);
        return app;
    }

private slots:
    void five_pictures_of_one_person_share_one_download() {
        auto app = signed_in_app();
        const QByteArray png = encoded_image(1, "PNG");
        const QString hash = hash_of(png);
        Answer slow = body_answer(png);
        // The delay keeps the first download in flight while the other four pictures ask.
        slow.delay_ms = 100;
        server->on("GET", "/api/avatars/7/" + hash.toLatin1(), slow);
        QObject screen;
        QList<Picture*> pictures;
        for (int i = 0; i < 5; ++i) {
            pictures << new Picture(&screen);
            ask_portrait(*app->net, pictures.last(), person(7, hash));
            // The tag is set during the request itself, before any answer. It later decides
            // whether the picture still wants this image.
            QCOMPARE(pictures.last()->property("portrait_hash").toString(), hash);
        }
        QTRY_VERIFY(std::all_of(pictures.begin(), pictures.end(),
                                [&](Picture* p) { return p->shows(png); }));
        const auto log = server->log_for("/api/avatars/7/" + hash.toLatin1());
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].header("authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(app->net->portrait_waiters.isEmpty());

        // Cached now: a sixth picture shows it at once.
        Picture sixth;
        ask_portrait(*app->net, &sixth, person(7, hash));
        // No event loop runs between the request and this check, so the cached portrait has to be
        // delivered within the call.
        QVERIFY(sixth.shows(png));
        QCOMPARE(server->log_for("/api/avatars/7/" + hash.toLatin1()).size(), 1);
    }

    void a_picture_asking_while_the_portrait_is_checked_joins_its_download() {
        auto app = signed_in_app();
        const QByteArray png = encoded_image(3, "PNG");
        const QString hash = hash_of(png);
        const QByteArray path = "/api/avatars/5/" + hash.toLatin1();
        server->on("GET", path, body_answer(png));
        // Every worker busy: the downloaded bytes wait to be checked.
        PoolBlocker blocker;
        Picture first;
        ask_portrait(*app->net, &first, person(5, hash));
        // Once the request is logged, settle() gives the answer time to arrive. The second picture
        // therefore asks when the download is over but its bytes are still queued behind the
        // blocked workers, a moment when neither the cache nor an open request would stop a second
        // download.
        QTRY_COMPARE(server->log_for(path).size(), 1);
        settle();
        Picture second;
        ask_portrait(*app->net, &second, person(5, hash));
        blocker.release();
        QTRY_VERIFY(first.shows(png) && second.shows(png));
        settle();
        QCOMPARE(server->log_for(path).size(), 1);
        QCOMPARE(app->net->portrait_cache.size(), 1);
    }

    void a_person_without_a_portrait_or_a_signed_out_app_changes_nothing_data() {
        QTest::addColumn<QString>("hash");
        QTest::addColumn<bool>("signed_in");
        const QString good = hash_of("x");
        QTest::newRow("empty hash") << QString() << true;
        QTest::newRow("63 digits") << good.left(63) << true;
        // 63 digits and a z make the right length, so only the character check can turn this one
        // down.
        QTest::newRow("not hex") << good.left(63) + u'z' << true;
        QTest::newRow("signed out") << good << false;
    }
    void a_person_without_a_portrait_or_a_signed_out_app_changes_nothing() {
        QFETCH(QString, hash);
        QFETCH(bool, signed_in);
        App app(*server, signing_key());
        if (signed_in)
            app.net->set_token(u"tok"_qs);
        Picture picture;
        // A value set beforehand shows whether a refused request touches the tag: it must be
        // neither replaced nor cleared.
        picture.setProperty("portrait_hash", u"before"_qs);
        ask_portrait(*app.net, &picture, person(7, hash));
        QCOMPARE(picture.property("portrait_hash").toString(), u"before"_qs);
        QVERIFY(app.net->portrait_waiters.isEmpty());
        settle();
        QVERIFY(server->log_for("/api/avatars/7/" + hash.toLatin1()).isEmpty());
    }

    void destroyed_or_retagged_pictures_are_skipped() {
        auto app = signed_in_app();
        const QByteArray png = encoded_image(2, "PNG");
        const QString hash = hash_of(png);
        Answer slow = body_answer(png);
        slow.delay_ms = 100;
        server->on("GET", "/api/avatars/9/" + hash.toLatin1(), slow);
        // On the heap, so that it can be destroyed while its request is pending.
        auto* gone = new Picture;
        Picture retagged;
        Picture kept;
        for (Picture* p : {gone, &retagged, &kept})
            ask_portrait(*app->net, p, person(9, hash));
        delete gone;
        // Clearing the tag is how a picture stops wanting its portrait; the late answer no longer
        // matches and must be left out.
        retagged.setProperty("portrait_hash", QString());
        // When kept shows the image, the download has been delivered, so the empty retagged is not
        // merely early.
        QTRY_VERIFY(kept.shows(png));
        QVERIFY(retagged.picture.isNull());
    }

    void the_49th_portrait_evicts_the_first_added() {
        auto app = signed_in_app();
        QList<QString> hashes;
        QList<QByteArray> pngs;
        for (int i = 0; i < 49; ++i) {
            pngs << encoded_image(100 + i, "PNG");
            hashes << hash_of(pngs.last());
            server->on("GET", "/api/avatars/3/" + hashes.last().toLatin1(),
                       body_answer(pngs.last()));
        }
        Picture first;
        // Loaded alone and awaited, so that it is certain to be the oldest entry.
        ask_portrait(*app->net, &first, person(3, hashes[0]));
        QTRY_COMPARE(app->net->portrait_cache.size(), 1);
        // A list, because a Picture can be neither copied nor moved and its callback holds its
        // address, which must stay put as more are added.
        std::list<Picture> pictures;
        for (int i = 1; i < 48; ++i)
            ask_portrait(*app->net, &pictures.emplace_back(), person(3, hashes[i]));
        QTRY_COMPARE(app->net->portrait_cache.size(), 48);
        // The 47 downloads run side by side, so they are added in the order they end.
        const QString second_added = app->net->portrait_cache[1].first;
        Picture again; // showing the first one does not renew it
        ask_portrait(*app->net, &again, person(3, hashes[0]));
        QVERIFY(again.shows(pngs[0]));
        // The cache holds 48 entries, so this one pushes out exactly one. Had the hit above
        // renewed hashes[0], second_added would go instead and the checks below would fail.
        ask_portrait(*app->net, &pictures.emplace_back(), person(3, hashes[48]));
        QTRY_COMPARE(app->net->portrait_cache.last().first, hashes[48]);
        QCOMPARE(app->net->portrait_cache.size(), 48);
        QCOMPARE(app->net->portrait_cache.first().first, second_added);
        for (const auto& [hash, picture] : std::as_const(app->net->portrait_cache))
            QVERIFY(hash != hashes[0]);
    }

    void a_wrong_or_foreign_body_is_refused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<int>("status");
        const QByteArray png = encoded_image(5, "PNG");
        const QByteArray jpeg = encoded_image(5, "JPEG");
        // Each row breaks one rule and keeps the others. Here the digest fits the body, so only
        // the image kind can be the ground for refusal.
        QTest::newRow("JPEG with its own digest") << jpeg << hash_of(jpeg) << 200;
        QTest::newRow("PNG with another digest") << png << hash_of("other") << 200;
        // The computed digest is in lower case, so an upper-case hash is still requested but does
        // not match.
        QTest::newRow("upper-case hash") << png << hash_of(png).toUpper() << 200;
        QTest::newRow("status 404") << png << hash_of(png) << 404;
        QByteArray big = png;
        // 524288 bytes are exactly 512 KiB, so together with the PNG in front the body is over the
        // limit by the length of that PNG. Its digest is taken from the whole body and does match.
        big.append(QByteArray(524288, '\0'));
        QTest::newRow("over 512 KiB") << big << hash_of(big) << 200;
    }
    void a_wrong_or_foreign_body_is_refused() {
        QFETCH(QByteArray, body);
        QFETCH(QString, hash);
        QFETCH(int, status);
        auto app = signed_in_app();
        Answer answer = body_answer(body);
        answer.status = status;
        server->on("GET", "/api/avatars/4/" + hash.toLatin1(), answer);
        Picture picture;
        ask_portrait(*app->net, &picture, person(4, hash));
        // No waiters left means the request has run its course, also when it failed. Without this
        // wait the empty picture below would prove nothing.
        QTRY_VERIFY(app->net->portrait_waiters.isEmpty());
        settle();
        QVERIFY(picture.picture.isNull());
        QVERIFY(app->net->portrait_cache.isEmpty());
        // Nothing is remembered of a failure: the next request downloads again.
        ask_portrait(*app->net, &picture, person(4, hash));
        QTRY_COMPARE(server->log_for("/api/avatars/4/" + hash.toLatin1()).size(), 2);
    }

    void a_sign_out_during_the_download_caches_nothing() {
        auto app = signed_in_app();
        const QByteArray png = encoded_image(6, "PNG");
        const QString hash = hash_of(png);
        Answer slow = body_answer(png);
        slow.delay_ms = 200;
        server->on("GET", "/api/avatars/8/" + hash.toLatin1(), slow);
        Picture picture;
        ask_portrait(*app->net, &picture, person(8, hash));
        const QByteArray path = "/api/avatars/8/" + hash.toLatin1();
        // The sign-out must come after the request has reached the server, or there would be no
        // download of the old session to drop.
        QTRY_COMPARE(server->log_for(path).size(), 1);
        app->net->set_token(QString());
        app->net->set_token(u"tok-2"_qs);
        Picture newer;
        // Same person and hash as before, yet it must not join the pending download: that one
        // belongs to tok-1 and its result is thrown away, which would leave this picture empty.
        ask_portrait(*app->net, &newer, person(8, hash)); // a download of the new session
        QTRY_VERIFY(newer.shows(png));
        QVERIFY(picture.picture.isNull());
        // The single entry comes from the second download; the first picture stays empty although
        // its hash is now cached.
        QCOMPARE(app->net->portrait_cache.size(), 1);
        QCOMPARE(server->log_for(path).last().header("authorization"), QByteArray("Bearer tok-2"));
    }

    void a_cover_is_fetched_from_the_service_and_kept_data() {
        QTest::addColumn<bool>("absolute");
        QTest::newRow("relative") << false;
        QTest::newRow("absolute") << true;
    }
    void a_cover_is_fetched_from_the_service_and_kept() {
        QFETCH(bool, absolute);
        App app(*server, signing_key()); // no token: covers do not need one
        const QByteArray webp = encoded_image(1, "WEBP");
        const QString sha = hash_of(webp);
        Answer slow = body_answer(webp);
        slow.delay_ms = 100;
        server->on("GET", "/packages/covers/chess.webp", slow);
        const QString path = u"/packages/covers/chess.webp"_qs;
        // Both forms name the same file on the service, so they must lead to the same request and
        // the same file on disk.
        const QJsonObject entry = game_with_cover(sha, absolute ? server->base_url() + path : path);
        Picture one;
        Picture two;
        ask_cover(*app.packs, &one, entry);
        ask_cover(*app.packs, &two, entry);
        QTRY_VERIFY(one.shows(webp) && two.shows(webp));
        const auto log = server->log_for("/packages/covers/chess.webp");
        // The second picture asked during the 100 ms delay and joined the first one's download.
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].header("authorization").isEmpty());
        // The file is named after the digest, not after the URL, and holds the body byte for byte.
        QCOMPARE(read_file(app.path(u"covers/"_qs + sha + u".webp"_qs)), webp);
        QVERIFY(app.packs->cover_waiters.isEmpty());

        // A sign-out keeps the covers; a restart without network reads the disk.
        app.net->set_token(QString());
        Picture three;
        ask_cover(*app.packs, &three, entry);
        // Checked without waiting, so it comes from memory and not from a new download.
        QVERIFY(three.shows(webp));
        // With the server stopped and the memory cache gone with the old Packages, the file in
        // covers/ is the only source left.
        server->stop();
        app.restart();
        Picture four;
        ask_cover(*app.packs, &four, entry);
        QTRY_VERIFY(four.shows(webp));
    }

    void a_replaced_cover_file_is_fetched_again() {
        App app(*server, signing_key());
        const QByteArray webp = encoded_image(2, "WEBP");
        const QString sha = hash_of(webp);
        server->on("GET", "/packages/c.webp", body_answer(webp));
        const QJsonObject entry = game_with_cover(sha, u"/packages/c.webp"_qs);
        const QString file = app.path(u"covers/"_qs + sha + u".webp"_qs);
        // A proper WebP under the expected name but with other content, so nothing short of
        // comparing the digest can tell that it is wrong.
        QVERIFY(write_file(file, encoded_image(3, "WEBP")));
        Picture picture;
        ask_cover(*app.packs, &picture, entry);
        QTRY_VERIFY(picture.shows(webp));
        QCOMPARE(server->log_for("/packages/c.webp").size(), 1);
        // The download has replaced the wrong file, so the next run finds the right bytes.
        QCOMPARE(read_file(file), webp);
    }

    void a_cover_is_requested_at_the_path_that_was_checked() {
        App app(*server, signing_key());
        const QByteArray webp = encoded_image(5, "WEBP");
        const QString sha = hash_of(webp);
        server->on("GET", "/packages/x.webp", body_answer(webp));
        Picture picture;
        ask_cover(*app.packs, &picture,
                  game_with_cover(sha, u"/packages/sub/.%2e/./x.webp?v=2#top"_qs));
        QTRY_VERIFY(picture.shows(webp));
        const auto log = server->log();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].path, QByteArray("/packages/x.webp?v=2"));
    }

    void covers_outside_the_service_or_of_a_wrong_kind_are_ignored_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sha");
        QTest::addColumn<QByteArray>("body");
        // Tells the two kinds of refusal apart: false for a URL or digest turned down before any
        // request, true for a body turned down after its download.
        QTest::addColumn<bool>("requested");
        const QByteArray webp = encoded_image(4, "WEBP");
        const QByteArray png = encoded_image(4, "PNG");
        const QString good = hash_of(webp);
        QTest::newRow("another host")
            << u"https://localhost:1/packages/x.webp"_qs << good << webp << false;
        QTest::newRow("outside /packages/") << u"/api/x.webp"_qs << good << webp << false;
        QTest::newRow("dot segments") << u"/packages/../api/x.webp"_qs << good << webp << false;
        QTest::newRow("escaped dot segments")
            << u"/packages/%2e%2e/api/x.webp"_qs << good << webp << false;
        QTest::newRow("dot segment before a fragment")
            << u"/packages/..#"_qs << good << webp << false;
        QTest::newRow("escaped dot segment before a query")
            << u"/packages/.%2e?x"_qs << good << webp << false;
        QTest::newRow("dot segments behind escaped slashes")
            << u"/packages/a%2f..%2f..%2fapi/x.webp"_qs << good << webp << false;
        QTest::newRow("absolute, dot segment before a fragment")
            << u"<endpoint>/packages/..#x"_qs << good << webp << false;
        QTest::newRow("63-digit sha") << u"/packages/x.webp"_qs << good.left(63) << webp << false;
        QTest::newRow("wrong digest") << u"/packages/x.webp"_qs << hash_of("y") << webp << true;
        QTest::newRow("PNG with its digest")
            << u"/packages/x.webp"_qs << hash_of(png) << png << true;
        QTest::newRow("upper-case sha") << u"/packages/x.webp"_qs << good.toUpper() << webp << true;
    }
    void covers_outside_the_service_or_of_a_wrong_kind_are_ignored() {
        QFETCH(QString, url);
        QFETCH(QString, sha);
        QFETCH(QByteArray, body);
        QFETCH(bool, requested);
        App app(*server, signing_key());
        url.replace(u"<endpoint>"_qs, server->base_url());
        // The same body is served at the places the escaping URLs would resolve to, so a URL let
        // through by mistake would show up in the log and, with its correct digest, in the
        // picture.
        server->on("GET", "/packages/x.webp", body_answer(body));
        server->on("GET", "/api/x.webp", body_answer(body));
        server->on("GET", "/", body_answer(body));
        Picture picture;
        ask_cover(*app.packs, &picture, game_with_cover(sha, url));
        QTRY_VERIFY(app.packs->cover_waiters.isEmpty());
        settle();
        QVERIFY(picture.picture.isNull());
        QCOMPARE(server->log().size(), requested ? 1 : 0);
        // Also holds when the folder was never created. Together with the next check it shows that
        // a refused body is kept neither on disk nor in memory.
        QVERIFY(QDir(app.path(u"covers"_qs)).isEmpty());
        QVERIFY(app.packs->covers.isEmpty());

        // An entry with no cover field at all must not leave a waiter behind.
        Picture no_cover;
        ask_cover(*app.packs, &no_cover, game(u"chess"_qs, "pack"));
        QVERIFY(app.packs->cover_waiters.isEmpty());
    }
};

// QPixmap needs a GUI application object, so the guiless main would not do here.
QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
