#include "catalog_verifier.h"

#include "core/protocol/reader.h"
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
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr qint64 MAX_PACKAGE_BYTES = 134'217'728;

// Standard Base64 through OpenSSL, which decodes a 2 MiB payload several
// times faster than QByteArray::fromBase64; anything malformed gives "".
QByteArray from_base64(QByteArrayView text) {
    if (text.isEmpty() || text.size() % 4 != 0 || text.size() > INT_MAX / 2)
        return {};
    QByteArray bytes(text.size() / 4 * 3, Qt::Uninitialized);
    const int size =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (size < 0)
        return {};
    const int padding = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    bytes.resize(size - padding);
    return bytes;
}

// True when every byte is printable ASCII other than a backslash: text that a
// JSON string holds as itself. Eight bytes at a time, as a 2 MiB payload is
// checked on every verification that is not remembered.
bool plain_text(QByteArrayView text) {
    constexpr quint64 ONES = 0x0101010101010101ULL;
    constexpr quint64 HIGHS = 0x8080808080808080ULL;
    // Non-zero when some byte of `w` is below `n` (n <= 128).
    auto below = [](quint64 w, quint64 n) { return (w - ONES * n) & ~w & HIGHS; };
    auto equal = [&](quint64 w, quint64 c) { return below(w ^ (ONES * c), 1); };
    const char* p = text.data();
    qsizetype i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        if ((w & HIGHS) | below(w, 0x20) | equal(w, 0x7f) | equal(w, '\\'))
            return false;
    }
    for (; i < text.size(); ++i)
        if (const auto c = static_cast<unsigned char>(p[i]); c < 0x20 || c >= 0x7f || c == '\\')
            return false;
    return true;
}

struct EnvelopeTexts {
    QByteArrayView payload;
    QByteArrayView signature;
};

// The texts of `payload` and `signature` when `json` is one flat object
// whose keys and values are all plain strings (see plain_text), each key
// once: the form the service writes. The bytes are then exactly the texts
// that a JSON parser would give. Anything else is left to the parser.
std::optional<EnvelopeTexts> plain_envelope(QByteArrayView json) {
    const char* s = json.data();
    const qsizetype n = json.size();
    qsizetype i = 0;
    auto skip_space = [&] {
        while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
    };
    auto take = [&](char c) {
        skip_space();
        if (i >= n || s[i] != c)
            return false;
        ++i;
        return true;
    };
    auto string = [&](QByteArrayView& out) {
        if (!take('"'))
            return false;
        const void* end = std::memchr(s + i, '"', size_t(n - i));
        if (!end)
            return false;
        out = QByteArrayView(s + i, static_cast<const char*>(end) - (s + i));
        i += out.size() + 1;
        return plain_text(out);
    };
    EnvelopeTexts texts;
    bool has_payload = false, has_signature = false;
    if (!take('{'))
        return std::nullopt;
    skip_space();
    if (i < n && s[i] == '}') {
        ++i;
    } else {
        do {
            QByteArrayView key, value;
            if (!string(key) || !take(':') || !string(value))
                return std::nullopt;
            bool* seen = key == "payload"     ? &has_payload
                         : key == "signature" ? &has_signature
                                              : nullptr;
            if (seen && *seen)
                return std::nullopt;
            if (seen) {
                *seen = true;
                (key == "payload" ? texts.payload : texts.signature) = value;
            }
        } while (take(','));
        if (!take('}'))
            return std::nullopt;
    }
    skip_space();
    if (i != n)
        return std::nullopt;
    return texts;
}

} // namespace

// The catalog's numbers are numbers: a text is no size or version.
qint64 CatalogVerifier::integer_of(const QJsonValue& value) {
    return value.isDouble() ? Protocol::integer_or(value) : 0;
}

CatalogVerifier::~CatalogVerifier() {
    EVP_PKEY_free(key_);
}

bool CatalogVerifier::load_key(const QByteArray& pem) {
    verified_.clear();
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

bool CatalogVerifier::signature_matches(QByteArrayView payload, QByteArrayView signature) const {
    if (!key_ || signature.isEmpty())
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // For RSA keys the default padding is PKCS#1 v1.5; EC signatures are DER.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(payload.data()),
                            size_t(payload.size())) == 1;
}

QJsonObject CatalogVerifier::verify(const QString& raw) const {
    if (!key_)
        return {};
    if (const Verified* known = remembered(raw))
        return known->catalog;
    const QByteArray text = raw.toUtf8();
    QJsonObject catalog = check(text);
    remember(text, raw, catalog);
    return catalog;
}

QJsonObject CatalogVerifier::verify(QByteArrayView raw) const {
    if (!key_)
        return {};
    if (const Verified* known = remembered(raw))
        return known->catalog;
    QJsonObject catalog = check(raw);
    remember(raw.toByteArray(), QString(), catalog);
    return catalog;
}

void CatalogVerifier::remember(const QByteArray& bytes, const QString& text,
                               const QJsonObject& catalog) const {
    // A verified catalog always holds `games`, so it is never the empty record.
    if (catalog.isEmpty())
        return;
    verified_.prepend({bytes, text, catalog});
    if (verified_.size() > REMEMBERED)
        verified_.removeLast();
}

const CatalogVerifier::Verified* CatalogVerifier::remembered(const QString& raw) const {
    std::optional<QByteArray> bytes;
    for (qsizetype i = 0; i < verified_.size(); ++i) {
        Verified& known = verified_[i];
        if (known.text.isNull() && !bytes)
            bytes = raw.toUtf8();
        // Shared copies of one text are found without comparing their bytes.
        const bool same = known.text.isNull() ? known.bytes == *bytes
                                              : known.text.size() == raw.size() &&
                                                    (known.text.constData() == raw.constData() ||
                                                     known.text == raw);
        if (same) {
            if (known.text.isNull())
                known.text = raw;
            verified_.move(i, 0);
            return &verified_.first();
        }
    }
    return nullptr;
}

const CatalogVerifier::Verified* CatalogVerifier::remembered(QByteArrayView raw) const {
    for (qsizetype i = 0; i < verified_.size(); ++i) {
        if (verified_[i].bytes == raw) {
            verified_.move(i, 0);
            return &verified_.first();
        }
    }
    return nullptr;
}

QJsonObject CatalogVerifier::check(QByteArrayView text) const {
    QByteArray payload, signature;
    if (const std::optional<EnvelopeTexts> plain = plain_envelope(text)) {
        payload = from_base64(plain->payload);
        signature = from_base64(plain->signature);
    } else {
        const QJsonDocument outer = QJsonDocument::fromJson(text.toByteArray());
        if (!outer.isObject())
            return {};
        const QJsonObject envelope = outer.object();
        payload = from_base64(envelope.value(QStringLiteral("payload")).toString().toLatin1());
        signature = from_base64(envelope.value(QStringLiteral("signature")).toString().toLatin1());
    }
    // Nothing of the payload is parsed before its signature holds.
    if (!signature_matches(payload, signature))
        return {};

    const QJsonDocument inner = QJsonDocument::fromJson(payload);
    if (!inner.isObject())
        return {};
    const QJsonObject catalog = inner.object();
    const QJsonValue games = catalog.value(QLatin1StringView("games"));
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
    // Latin-1 keys are compared with the stored keys as they are, without a
    // conversion per lookup (a 2 MiB catalog holds thousands of games).
    using L1 = QLatin1StringView;
    const qint64 size = integer_of(game.value(L1("size")));
    return valid_id(game.value(L1("id")).toString()) &&
           Sha256::is_digest(game.value(L1("sha256")).toString()) && size > 0 &&
           size <= MAX_PACKAGE_BYTES && integer_of(game.value(L1("version_code"))) > 0 &&
           game.contains(L1("rules_version")) && game.contains(L1("engine_version")) &&
           game.contains(L1("min_platform")) && game.contains(L1("bridge_api_version"));
}
