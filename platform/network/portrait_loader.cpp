#include "network.h"
#include "portrait_rules.h"

#include "core/clock.h"
#include "core/off_thread.h"
#include "core/sha256.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <QCoroFuture>

#include <memory>

namespace {

constexpr TransferLimits PORTRAIT_LIMITS{12'000, 524'288};
constexpr int PORTRAIT_CACHE_SIZE = 48;
const char* const TAG = "portrait_hash";

void show(QWidget* target, const QPixmap& picture) {
    target->setProperty("picture", QVariant::fromValue(picture));
}

QCoro::Task<> download_portrait(QPointer<Network> net, QString key, qint64 user) {
    const QString sent_token = net->token;
    QNetworkRequest request(PortraitRules::url(net->endpoint, user, key));
    request.setRawHeader("Authorization", "Bearer " + sent_token.toUtf8());
    request.setSslConfiguration(net->tls());
    const bool secure = request.url().scheme() == u"https" && !net->ca.isNull();
    const QByteArray verb = "GET";
    const QByteArray no_body;
    TransferResult result;
    if (secure)
        result = co_await Transfer::run(net->manager(), net->clock(), request, verb, no_body,
                                        PORTRAIT_LIMITS);
    if (!net || net->token != sent_token)
        co_return;
    // The waiters stay listed while the bytes are checked, so that a picture
    // asking meanwhile joins this download instead of starting another one.
    QImage image;
    if (result.ok && result.status == 200) {
        auto decoding = off_thread<QImage>(
            [body = result.body, key] { return PortraitRules::checked_png(body, key); });
        image = co_await decoding;
        if (!net || net->token != sent_token)
            co_return;
    }
    const QList<QPointer<QWidget>> waiting = net->portrait_waiters.take(key);
    if (image.isNull())
        co_return;
    const QPixmap picture = QPixmap::fromImage(image);
    if (net->portrait_cache.size() >= PORTRAIT_CACHE_SIZE)
        net->portrait_cache.removeFirst();
    net->portrait_cache.append({key, picture});
    for (const QPointer<QWidget>& target : waiting)
        if (target && target->property(TAG).toString() == key)
            show(target, picture);
}

} // namespace

bool PortraitRules::is_hex_digest(const QString& text) {
    if (text.size() != 64)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

// Only bytes whose digest is the hash asked for and that carry PNG's own
// signature are decoded, and only as PNG.
QImage PortraitRules::checked_png(const QByteArray& body, const QString& key) {
    if (Sha256::of(body) != key || !body.startsWith("\x89PNG\r\n\x1a\n"))
        return {};
    return QImage::fromData(body, "PNG");
}

QUrl PortraitRules::url(const QString& endpoint, qint64 user, const QString& key) {
    return QUrl(endpoint + QStringLiteral("/api/avatars/") + QString::number(user) + u'/' + key,
                QUrl::StrictMode);
}

void Network::show_portrait(QWidget* target, QJsonObject person) {
    const QString key = person.value(QStringLiteral("avatar_hash")).toString();
    if (!target || !PortraitRules::is_hex_digest(key) || token.isEmpty())
        return;
    target->setProperty(TAG, key);
    for (const auto& [hash, picture] : std::as_const(portrait_cache))
        if (hash == key)
            return show(target, picture);
    if (portrait_waiters.contains(key)) {
        portrait_waiters[key].append(target);
        return;
    }
    portrait_waiters.insert(key, {target});
    download_portrait(this, key, person.value(QStringLiteral("id")).toInteger());
}
