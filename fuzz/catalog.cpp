// The signed catalog: envelopes as they may arrive from the service or sit in
// catalog.json, and catalogs signed with this target's own key so that the
// fuzzer reaches the entry rules behind the signature. A signed catalog must
// be accepted exactly when every game entry is well formed, as the rules
// below state them independently of the verifier.
#include "packages/catalog_verifier.h"
#include "packages/packages.h"
#include "support/check.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cmath>
#include <memory>

namespace {

// Both globals are set once in LLVMFuzzerInitialize and shared by every input; the verifier is
// loaded with the public half of this key, which is what makes the output of sign() verifiable.
EVP_PKEY* signing_key = nullptr;
CatalogVerifier* verifier = nullptr;

// Signs with ECDSA over SHA-256 in two calls: the first, without a buffer, only asks for the
// largest possible length, the second signs. Any OpenSSL failure gives an empty array.
QByteArray sign(const QByteArray& payload) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, signing_key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(payload.constData()),
                       size_t(payload.size())) != 1)
        return {};
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(payload.constData()),
                       size_t(payload.size())) != 1)
        return {};
    // A DER signature varies in length, for P-256 at most 72 bytes and often 70 or 71, so the
    // unused tail has to go.
    signature.resize(qsizetype(length));
    return signature;
}

// The catalog's rules for one game, written from their description.
qint64 integer_value(const QJsonValue& v) {
    // A missing value or a string such as "5" counts as 0, which the minimum of 1 for size and
    // version_code then refuses.
    if (!v.isDouble())
        return 0;
    const double d = std::trunc(v.toDouble());
    // Clamped before the cast, because converting a double outside the qint64 range is undefined.
    // 1e19 becomes the maximum: too large as a size, yet valid as a version_code.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

// Fields of the wrong type read as an empty string or 0 and so fail: "chess_2" is a good id,
// "2chess" and "Chess" are not.
bool well_formed(const QJsonObject& game) {
    const std::string id = game.value(u"id"_qs).toString().toStdString();
    if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0])))
        return false;
    for (char c : id)
        if (!(std::islower(static_cast<unsigned char>(c)) ||
              std::isdigit(static_cast<unsigned char>(c)) || c == '_') ||
            static_cast<unsigned char>(c) >= 0x80)
            return false;
    const std::string sha = game.value(u"sha256"_qs).toString().toStdString();
    // Counting both UTF-8 bytes and UTF-16 units rules out non-ASCII text: 62 ASCII characters and
    // one "é" make 64 bytes but only 63 units.
    if (sha.size() != 64 || game.value(u"sha256"_qs).toString().size() != 64)
        return false;
    for (char c : sha)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    const qint64 size = integer_value(game.value(u"size"_qs));
    // The upper bound is 128 MiB, itself allowed.
    if (size < 1 || size > 134217728)
        return false;
    if (integer_value(game.value(u"version_code"_qs)) < 1)
        return false;
    // Only presence counts for these four keys; a null or a value of any type passes.
    for (const char16_t* key :
         {u"rules_version", u"engine_version", u"min_platform", u"bridge_api_version"})
        if (!game.contains(QString::fromUtf16(key)))
            return false;
    return true;
}

// Whether the payload should verify, given that its signature is good.
bool acceptable(const QByteArray& payload, QJsonObject& catalog) {
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    // Payloads that do not parse give a null document, which is no object, and so end here too.
    if (!doc.isObject() || !doc.object().value(u"games"_qs).isArray())
        return false;
    // Filled in before the games are examined, so the caller may use it only when the result is
    // true. An empty games array is acceptable.
    catalog = doc.object();
    for (const QJsonValue& game : catalog.value(u"games"_qs).toArray())
        if (!game.isObject() || !well_formed(game.toObject()))
            return false;
    return true;
}

// Holds each accepted game against both the verifier's own rule and the independent one, then
// checks the lookup by id.
void check_accepted(const QJsonObject& catalog) {
    const QJsonArray games = catalog.value(u"games"_qs).toArray();
    for (const QJsonValue& value : games) {
        const QJsonObject game = value.toObject();
        FUZZ_CHECK(Packages::valid_game(game) && well_formed(game),
                   QStringLiteral("an accepted catalog holds a malformed game"));
        // The result is not used; the call only runs the function on fuzzed values of any type.
        Packages::compatible(game);
        const QString id = game.value(u"id"_qs).toString();
        const QJsonObject found = Packages::entry(id, catalog);
        QJsonObject first;
        for (const QJsonValue& other : games)
            if (other.toObject().value(u"id"_qs).toString() == id) {
                // Ids may repeat within a catalog, so for a second game with the same id the
                // lookup must still return the first.
                first = other.toObject();
                break;
            }
        FUZZ_CHECK(found == first, QStringLiteral("entry() is not the first game of its id"));
    }
}

} // namespace

// libFuzzer calls this once before the first input. The key is new in every process, but inputs
// hold only payloads, signed as they run, so a saved input can still be replayed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    signing_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), signing_key);
    char* pem = nullptr;
    // The pointer refers to memory owned by the BIO, so the bytes are copied into a QByteArray
    // before bio goes out of scope.
    const long length = BIO_get_mem_data(bio.get(), &pem);
    verifier = new CatalogVerifier;
    if (!signing_key || !verifier->load_key(QByteArray(pem, length)))
        std::abort();
    return 0;
}

// The first byte picks the path and the rest is the content. Bit 0 selects signing, bit 1 an extra
// member, bit 2 indented JSON: mode 7 is signed with all variations, mode 1 signed and compact.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Script script(data, size);
    const uint8_t mode = script.byte();
    const QByteArray rest = script.rest();
    if (mode % 2 == 0) {
        // An envelope as it arrives: without this target's signature it must not verify.
        const QJsonObject catalog = verifier->verify(QString::fromUtf8(rest));
        if (!catalog.isEmpty())
            check_accepted(catalog);
        return 0;
    }
    // The signature covers the raw bytes, not their base64 text; base64 lets payloads that are not
    // valid UTF-8 travel in a JSON string.
    QJsonObject envelope{{u"payload"_qs, QString::fromLatin1(rest.toBase64())},
                         {u"signature"_qs, QString::fromLatin1(sign(rest).toBase64())}};
    // Neither an unknown member nor whitespace in the envelope enters the expected result, so the
    // verifier has to ignore both.
    if (mode & 2)
        envelope.insert(u"note"_qs, QJsonArray{1, u"x"_qs});
    const QJsonDocument::JsonFormat format =
        mode & 4 ? QJsonDocument::Indented : QJsonDocument::Compact;
    const QString raw = QString::fromUtf8(QJsonDocument(envelope).toJson(format));

    const QJsonObject got = verifier->verify(raw);
    QJsonObject expected;
    const bool should_accept = acceptable(rest, expected);
    // Together the two checks give "exactly when": a non-empty result implies well-formed games,
    // and well-formed games imply a result equal to the parsed payload.
    FUZZ_CHECK(got.isEmpty() || should_accept,
               QStringLiteral("accepted a catalog with a malformed game or no games array"));
    // An accepted catalog with no keys at all cannot exist: it has "games".
    FUZZ_CHECK(!should_accept || got == expected,
               QStringLiteral("refused a signed catalog whose games are all well formed"));
    if (!got.isEmpty())
        check_accepted(got);
    return 0;
}
