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
#include <QWidget>

namespace {

constexpr TransferLimits COVER_LIMITS{12'000, 2'097'152};

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > COVER_LIMITS.max_bytes)
        return {};
    return file.readAll();
}

// Only a file under the service's /packages/ path, whatever dot segments or
// escapes the rest of the address holds.
bool under_packages(const QString& url, const QString& endpoint) {
    const QString prefix = endpoint + QStringLiteral("/packages/");
    if (endpoint.isEmpty() || !url.startsWith(prefix))
        return false;
    const QString rest = QUrl::fromPercentEncoding(url.mid(prefix.size()).toUtf8());
    const QStringList segments = rest.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString& segment : segments)
        if (segment == u"." || segment == u"..")
            return false;
    return true;
}

void show(QWidget* target, const QPixmap& picture) {
    target->setProperty("picture", QVariant::fromValue(picture));
}

} // namespace

QImage CoverRules::decode_webp(const QByteArray& bytes) {
    // The RIFF container's own mark, so that no other decoder is ever tried.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WEBP")
        return {};
    return QImage::fromData(bytes, "WEBP");
}

QString CoverRules::fetch_url(QString url, const QString& endpoint) {
    if (url.startsWith(QStringLiteral("/packages/")))
        url.prepend(endpoint);
    return under_packages(url, endpoint) ? url : QString();
}

void Packages::show_cover(QWidget* target, QJsonObject game) {
    const QJsonValue cover = game.value(QStringLiteral("cover"));
    if (!target || !cover.isObject())
        return;
    const QString sha = cover[QStringLiteral("sha256")].toString();
    if (!Sha256::is_digest(sha) || !net)
        return;
    const QString url =
        CoverRules::fetch_url(cover[QStringLiteral("url")].toString(), net->endpoint);
    if (url.isEmpty())
        return;
    if (covers.contains(sha))
        return show(target, covers.value(sha));
    if (cover_waiters.contains(sha)) {
        cover_waiters[sha].append(target);
        return;
    }
    cover_waiters.insert(sha, {target});
    load_cover(sha, url);
}

QCoro::Task<> Packages::load_cover(QString sha, QString url) {
    QPointer<Packages> self = this;
    const QString dir = env_.data_path(QStringLiteral("covers"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(sha + QStringLiteral(".webp"));

    QFuture<QByteArray> reading = off_thread<QByteArray>([path, sha] {
        QByteArray bytes = read_file(path);
        return Sha256::of(bytes) == sha ? bytes : QByteArray();
    });
    const QByteArray stored = co_await reading;
    if (!self)
        co_return;
    const bool on_disk = !stored.isEmpty();
    QByteArray bytes = stored;
    if (!on_disk) {
        const TransferResult result = co_await fetch(url, COVER_LIMITS);
        if (!self)
            co_return;
        if (result.ok && result.status == 200)
            bytes = result.body;
    }
    QImage image;
    if (!bytes.isEmpty()) {
        QFuture<QImage> decoding = off_thread<QImage>([bytes, sha, on_disk] {
            if (!on_disk && Sha256::of(bytes) != sha)
                return QImage();
            return CoverRules::decode_webp(bytes);
        });
        image = co_await decoding;
    }
    if (!self)
        co_return;
    const QList<QPointer<QWidget>> waiting = cover_waiters.take(sha);
    if (image.isNull())
        co_return;
    const QPixmap picture = QPixmap::fromImage(image);
    covers.insert(sha, picture);
    if (!on_disk) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    for (const QPointer<QWidget>& target : waiting)
        if (target)
            show(target, picture);
}
