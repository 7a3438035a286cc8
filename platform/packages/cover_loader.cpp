/*
 * Fetches, checks and decodes the cover pictures of catalog games. show_cover() reads the digest
 * and address from a game's entry and hands cover_share a callable that starts load_cover(). That
 * coroutine uses the stored copy when its SHA-256 matches and downloads the cover otherwise, then
 * decodes it through off_thread and stores a fresh download. CoverRules holds the checks that need
 * no Packages object: which addresses may be fetched and which bytes are decoded.
 */
#include "packages.h"

#include "cover_rules.h"

#include "core/off_thread.h"
#include "core/sha256.h"
#include "network/network.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include <QCoroFuture>

namespace {

constexpr TransferLimits COVER_LIMITS{12'000, 2'097'152};

QByteArray read_file(const QString& path) {
    QFile file(path);
    // An oversized file reads as empty, just like a missing one, so load_cover() goes on to
    // download the cover.
    if (!file.open(QIODevice::ReadOnly) || file.size() > COVER_LIMITS.max_bytes)
        return {};
    return file.readAll();
}

// The address a cover request really goes to: dot segments resolved (escaped
// ones included), no fragment. Invalid unless it is on the service's host and
// under its /packages/ path, with no dot segment hidden behind an escaped slash.
QUrl cover_address(const QString& url, const QString& endpoint) {
    const QString prefix = endpoint + QStringLiteral("/packages/");
    if (endpoint.isEmpty() || !url.startsWith(prefix))
        return {};
    const QUrl service(endpoint, QUrl::StrictMode);
    const QUrl address =
        QUrl(url, QUrl::StrictMode).adjusted(QUrl::NormalizePathSegments | QUrl::RemoveFragment);
    // With path and query removed, this compares scheme, user info, host and port with those of
    // the endpoint.
    if (!address.isValid() || !service.isValid() ||
        address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery) !=
            service.adjusted(QUrl::RemovePath | QUrl::RemoveQuery))
        return {};
    const QString under = service.path(QUrl::FullyEncoded) + QStringLiteral("/packages/");
    const QString path = address.path(QUrl::FullyEncoded);
    // The path is tested again after resolving: "/packages/../x" passes the text prefix above but
    // has become "/x" by now.
    if (!path.startsWith(under))
        return {};
    // Resolving treats %2F as ordinary text, so "a%2F..%2Fb" arrives here whole; decoded and split
    // it gives "a", ".." and "b", and is refused.
    const QString rest = QUrl::fromPercentEncoding(path.mid(under.size()).toUtf8());
    const QStringList segments = rest.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString& segment : segments)
        if (segment == u"." || segment == u"..")
            return {};
    return address;
}

} // namespace

QUrl CoverRules::fetch_url(QString url, const QString& endpoint) {
    if (url.startsWith(QStringLiteral("/packages/")))
        url.prepend(endpoint);
    return cover_address(url, endpoint);
}

QImage CoverRules::decode_webp(const QByteArray& bytes) {
    // The RIFF container's own mark, so that no other decoder is ever tried.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WEBP")
        return {};
    return QImage::fromData(bytes, "WEBP");
}

QCoro::Task<QImage> Packages::load_cover(QString sha, QString url, QString path) {
    // Packages may be destroyed while the coroutine is suspended, so self is tested before a
    // member is used again.
    QPointer<Packages> self = this;
    QFuture<QByteArray> reading = off_thread<QByteArray>([path, sha] {
        QByteArray bytes = read_file(path);
        return Sha256::of(bytes) == sha ? bytes : QByteArray();
    });
    const QByteArray stored = co_await reading;
    if (!self)
        co_return QImage();
    const bool on_disk = !stored.isEmpty();
    QByteArray bytes = stored;
    if (!on_disk) {
        const TransferResult result = co_await self->fetch(url, COVER_LIMITS);
        if (!self || !result.ok || result.status != 200)
            co_return QImage();
        bytes = result.body;
    }
    QFuture<QImage> decoding = off_thread<QImage>([bytes, sha, on_disk] {
        // Stored bytes were hashed when they were read; a download is hashed here, before it is
        // decoded.
        if (!on_disk && Sha256::of(bytes) != sha)
            return QImage();
        return CoverRules::decode_webp(bytes);
    });
    const QImage image = co_await decoding;
    // Only a download that matched its digest and decoded is stored. The rest uses the coroutine's
    // own copies, so self needs no test, and a file that cannot be opened still leaves the image
    // to return.
    if (!image.isNull() && !on_disk) {
        // Written in place: a damaged copy fails its digest at the next read.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    co_return image;
}

void Packages::show_cover(QObject* target, QJsonObject game, PictureShare::Show show) {
    const QJsonValue cover = game.value(QStringLiteral("cover"));
    if (!target || !cover.isObject() || !net)
        return;
    const QString sha = cover[QStringLiteral("sha256")].toString();
    // The digest becomes a file name below, so any other text has to stop here.
    if (!Sha256::is_digest(sha))
        return;
    const QUrl address =
        CoverRules::fetch_url(cover[QStringLiteral("url")].toString(), net->endpoint);
    if (!address.isValid())
        return;
    const QString dir = env_.data_path(QStringLiteral("covers"));
    cover_share.want(
        sha, target, std::move(show), [this, sha, dir, url = address.toString(QUrl::FullyEncoded)] {
            QDir().mkpath(dir);
            return load_cover(sha, url, QDir(dir).filePath(sha + QStringLiteral(".webp")));
        });
}
