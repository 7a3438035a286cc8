/*
 * Fetches a person's portrait and hands it over once its bytes match the requested hash.
 * show_portrait() tags the target and asks the share; if the picture is neither kept nor loading,
 * download_portrait() fetches it with the session token and decodes it through off_thread. The
 * share's check compares the same tag on arrival, so a target tagged anew meanwhile is skipped.
 */
#include "network.h"
#include "portrait_rules.h"

#include "core/clock.h"
#include "core/off_thread.h"
#include "core/protocol/reader.h"
#include "core/sha256.h"

#include <QImage>
#include <QUrl>

#include <QCoroFuture>

namespace {

constexpr TransferLimits PORTRAIT_LIMITS{12'000, 524'288};
const char* const TAG = "portrait_hash";

QCoro::Task<QImage> download_portrait(QPointer<Network> net, QString key, qint64 user) {
    // Kept to compare after the wait: a portrait requested under one token is dropped once the
    // session holds another.
    const QString sent_token = net->token;
    QNetworkRequest request(PortraitRules::url(net->endpoint, user, key));
    request.setRawHeader("Authorization", "Bearer " + sent_token.toUtf8());
    request.setSslConfiguration(net->tls());
    const bool secure = net->secure(request.url());
    const QByteArray verb = "GET";
    const QByteArray no_body;
    TransferResult result;
    if (secure)
        result = co_await net->run(request, verb, no_body, PORTRAIT_LIMITS);
    // `ok` also holds for a complete 404 answer, hence the status check; a URL that secure()
    // refused leaves `ok` false and ends here too.
    if (!net || net->token != sent_token || !result.ok || result.status != 200)
        co_return QImage();
    // The lambda holds its own body and key, so decoding does not need `net` to stay alive.
    auto decoding = off_thread<QImage>(
        [body = result.body, key] { return PortraitRules::checked_png(body, key); });
    co_return co_await decoding;
}

} // namespace

QUrl PortraitRules::url(const QString& endpoint, qint64 user, const QString& key) {
    return QUrl(endpoint + QStringLiteral("/api/avatars/") + QString::number(user) + u'/' + key,
                QUrl::StrictMode);
}

// Only bytes whose digest is the hash asked for and that carry PNG's own
// signature are decoded, and only as PNG.
QImage PortraitRules::checked_png(const QByteArray& body, const QString& key) {
    if (Sha256::of(body) != key || !body.startsWith("\x89PNG\r\n\x1a\n"))
        return {};
    return QImage::fromData(body, "PNG");
}

// Runs from a member initializer of Network, when its QObject base is already complete and can be
// the parent.
PictureShare* Network::make_portraits() {
    return new PictureShare(
        PORTRAIT_CACHE_SIZE,
        [](const QObject& control, const QString& key) {
            return control.property(TAG).toString() == key;
        },
        this);
}

void Network::show_portrait(QObject* target, QJsonObject person, PictureShare::Show show) {
    const QString key = person.value(QStringLiteral("avatar_hash")).toString();
    if (!target || !Sha256::is_digest(key) || token.isEmpty())
        return;
    target->setProperty(TAG, key);
    const qint64 user = Protocol::integer_or(person.value(QStringLiteral("id")));
    portraits.want(key, target, std::move(show), [net = QPointer<Network>(this), key, user] {
        return download_portrait(net, key, user);
    });
}
