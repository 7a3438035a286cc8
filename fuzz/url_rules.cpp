// The addresses the app may fetch for what a catalog or a snapshot names: a
// cover's url must lead to a file under the service's /packages/ path on the
// service itself, and a portrait's hash must make exactly
// /api/avatars/<id>/<hash>. Both are judged by the request line that Qt's
// HTTP client really sends for the URL (fragment dropped, dot segments
// resolved), not by the text the rule looked at.
#include "core/sha256.h"
#include "network/portrait_rules.h"
#include "packages/cover_rules.h"
#include "support/check.h"

#include <QUrl>

namespace {

const QString ENDPOINTS[] = {u"https://127.0.0.1:8443"_qs, u"https://zorvik.example"_qs,
                             u"https://[::1]:9000"_qs, u"https://zorvik.example/base"_qs};

// The path and query of the request line for `url`, as QHttpNetworkRequest writes it.
QByteArray request_target(QUrl url) {
    QUrl::FormattingOptions format = QUrl::RemoveFragment | QUrl::RemoveUserInfo |
                                     QUrl::FullyEncoded | QUrl::RemoveScheme |
                                     QUrl::RemoveAuthority;
    if (url.path().isEmpty())
        url.setPath(u"/"_qs);
    else
        format |= QUrl::NormalizePathSegments;
    return url.toEncoded(format);
}

bool same_origin(const QUrl& url, const QUrl& endpoint) {
    return url.scheme() == endpoint.scheme() && url.host() == endpoint.host() &&
           url.port(443) == endpoint.port(443) && url.userInfo().isEmpty();
}

bool has_dot_segment(const QByteArray& path) {
    for (const QByteArray& segment : QByteArray::fromPercentEncoding(path).split('/'))
        if (segment == "." || segment == "..")
            return true;
    return false;
}

void check_cover(const QString& endpoint, const QString& raw) {
    const QUrl address = CoverRules::fetch_url(raw, endpoint);
    if (!address.isValid())
        return;
    // show_cover hands the address on as text, and the download reads it back.
    const QUrl url(address.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!url.isValid())
        return; // such a request never starts
    const QUrl base(endpoint);
    FUZZ_CHECK(same_origin(url, base),
               QStringLiteral("cover url %1 leaves the service: %2").arg(raw, url.toString()));
    const QByteArray target = request_target(url);
    const QByteArray path =
        target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    const QByteArray prefix = base.path(QUrl::FullyEncoded).toUtf8() + "/packages/";
    FUZZ_CHECK(path.startsWith(prefix) && !has_dot_segment(path),
               QStringLiteral("cover url %1 requests %2").arg(raw, QString::fromLatin1(target)));
}

bool hex_digest(const QString& text) {
    if (text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x80 && std::isxdigit(static_cast<unsigned char>(c.unicode()));
    });
}

void check_portrait(const QString& endpoint, const QString& hash, qint64 user) {
    const bool accepted = Sha256::is_digest(hash); // what show_portrait asks of a hash
    FUZZ_CHECK(accepted == hex_digest(hash),
               QStringLiteral("portrait hash %1 judged %2").arg(hash).arg(accepted));
    if (!accepted)
        return;
    const QUrl url = PortraitRules::url(endpoint, user, hash);
    const QUrl base(endpoint);
    FUZZ_CHECK(url.isValid() && same_origin(url, base),
               QStringLiteral("portrait url %1 leaves the service").arg(url.toString()));
    const QByteArray want = base.path(QUrl::FullyEncoded).toUtf8() + "/api/avatars/" +
                            QByteArray::number(user) + '/' + hash.toLatin1();
    FUZZ_CHECK(request_target(url) == want,
               QStringLiteral("portrait request %1").arg(QString::fromLatin1(request_target(url))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Script script(data, size);
    const uint8_t mode = script.byte();
    const QString& endpoint = ENDPOINTS[mode % std::size(ENDPOINTS)];
    if (mode & 0x80) {
        const qint64 user = qint64(script.word(8));
        check_portrait(endpoint, QString::fromUtf8(script.rest()), user);
        return 0;
    }
    QByteArray raw = script.rest();
    // Half of the time the url is absolute on the endpoint, as a catalog may write it.
    if (mode & 0x40)
        raw.prepend(endpoint.toUtf8());
    check_cover(endpoint, QString::fromUtf8(raw));
    return 0;
}
