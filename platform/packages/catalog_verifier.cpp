#include "catalog_verifier.h"

#include "core/sha256.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {

constexpr qint64 MAX_PACKAGE_BYTES = 134'217'728;

// Standard Base64 through OpenSSL, which decodes a 2 MiB payload several
// times faster than QByteArray::fromBase64; anything malformed gives "".
QByteArray from_base64(const QJsonValue& value) {
    const QByteArray text = value.toString().toLatin1();
    if (text.isEmpty() || text.size() % 4 != 0 || text.size() > INT_MAX / 2)
        return {};
    QByteArray bytes(text.size() / 4 * 3, Qt::Uninitialized);
    const int size =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
    if (size < 0)
        return {};
    const int padding = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    bytes.resize(size - padding);
    return bytes;
}

} // namespace

qint64 CatalogVerifier::integer_of(const QJsonValue& value) {
    if (!value.isDouble())
        return 0;
    return qint64(std::clamp(std::trunc(value.toDouble()), -9.2e18, 9.2e18));
}

CatalogVerifier::~CatalogVerifier() {
    EVP_PKEY_free(key_);
}

bool CatalogVerifier::load_key(const QByteArray& pem) {
    EVP_PKEY_free(key_);
    key_ = nullptr;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  BIO_free);
    if (!bio)
        return false;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    if (!key)
        return false;
    const int type = EVP_PKEY_base_id(key);
    if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC) {
        EVP_PKEY_free(key);
        return false;
    }
    key_ = key;
    return true;
}

bool CatalogVerifier::signature_matches(const QByteArray& payload,
                                        const QByteArray& signature) const {
    if (!key_ || signature.isEmpty())
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // For RSA keys the default padding is PKCS#1 v1.5; EC signatures are DER.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(payload.constData()),
                            size_t(payload.size())) == 1;
}

QJsonObject CatalogVerifier::verify(const QString& raw) const {
    const QJsonDocument outer = QJsonDocument::fromJson(raw.toUtf8());
    if (!outer.isObject())
        return {};
    const QJsonObject envelope = outer.object();
    const QByteArray payload = from_base64(envelope.value(QStringLiteral("payload")));
    const QByteArray signature = from_base64(envelope.value(QStringLiteral("signature")));
    if (!signature_matches(payload, signature))
        return {};

    const QJsonDocument inner = QJsonDocument::fromJson(payload);
    if (!inner.isObject())
        return {};
    const QJsonObject catalog = inner.object();
    const QJsonValue games = catalog.value(QStringLiteral("games"));
    if (!games.isArray())
        return {};
    for (const QJsonValue& game : games.toArray())
        if (!game.isObject() || !valid_game(game.toObject()))
            return {};
    return catalog;
}

bool CatalogVerifier::valid_id(const QString& id) {
    if (id.isEmpty() || (id[0] >= u'0' && id[0] <= u'9'))
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'))
            return false;
    }
    return true;
}

bool CatalogVerifier::valid_game(const QJsonObject& game) {
    const qint64 size = integer_of(game.value(QStringLiteral("size")));
    return valid_id(game.value(QStringLiteral("id")).toString()) &&
           Sha256::is_digest(game.value(QStringLiteral("sha256")).toString()) && size > 0 &&
           size <= MAX_PACKAGE_BYTES &&
           integer_of(game.value(QStringLiteral("version_code"))) > 0 &&
           game.contains(QStringLiteral("rules_version")) &&
           game.contains(QStringLiteral("engine_version")) &&
           game.contains(QStringLiteral("min_platform")) &&
           game.contains(QStringLiteral("bridge_api_version"));
}
