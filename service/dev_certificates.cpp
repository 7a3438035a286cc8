/*
 * Makes P-256 keys, X.509 certificates and SHA-256 signatures with OpenSSL, exchanging byte arrays
 * so that no OpenSSL handle leaves this code. The public functions parse the PEM they are given,
 * work on key, certificate and BIO handles that unique_ptr frees on every return path, and write
 * PEM back through a memory BIO. make_ca and make_server both take an unsigned body from
 * start_certificate, then set the issuer, add the extensions and sign last. A failure they detect
 * gives an empty result.
 */
#include "dev_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace DevCertificates {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// BIO_get_mem_data only lends a pointer into the BIO's own buffer, so the bytes are copied before
// the caller's BIO is freed.
QByteArray drain(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(length));
}

// The BIO reads from `pem` in place, so `pem` must outlive it. Text that does not parse gives a
// null Key, which each caller tests.
Key read_key(const QByteArray& pem) {
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    return Key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
               EVP_PKEY_free);
}

Certificate read_certificate(const QByteArray& pem) {
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    return Certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr,
                       X509_free);
}

// No cipher is passed, so the private key is written unencrypted and the result is as secret as
// the key.
QByteArray key_pem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return drain(bio.get());
}

QByteArray certificate_pem(X509* certificate) {
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        return {};
    return drain(bio.get());
}

// The context lets a text value refer to the certificates: "hash" is computed from the subject's
// key, "keyid:always" is taken from the issuer. X509_add_ext stores a copy, so the extension is
// freed here whether or not it was added.
bool add_extension(X509* certificate, X509* issuer, int nid, const QByteArray& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData());
    if (!extension)
        return false;
    const bool ok = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

// A certificate for `key` named `common_name`, not yet signed.
Certificate start_certificate(EVP_PKEY* key, const QString& common_name, long days) {
    Certificate certificate(X509_new(), X509_free);
    if (!certificate)
        return certificate;
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // A first byte of 0xff becomes 0x7f, so the serial stays below 2^127 and its DER form fits in
    // 16 bytes without a leading zero.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // X.509 counts versions from zero: 2 means v3, the version that has extensions.
    X509_set_version(certificate.get(), 2);
    // Valid from an hour ago, so a client whose clock runs a little behind accepts the certificate
    // at once.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    // Counted from now, not from notBefore: 3650 days are 315,360,000 seconds, which fits even a
    // 32-bit long.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), days * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    const QByteArray cn = common_name.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    return certificate;
}

} // namespace

QByteArray make_key() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    return key ? key_pem(key.get()) : QByteArray();
}

QByteArray public_key_pem(const QByteArray& pem) {
    Key key = read_key(pem);
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1)
        return {};
    return drain(bio.get());
}

Pair make_ca(const QString& common_name) {
    const QByteArray pem = make_key();
    Key key = read_key(pem);
    if (!key)
        return {};
    Certificate certificate = start_certificate(key.get(), common_name, 3650);
    if (!certificate)
        return {};
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    // Signing comes last because the signature covers the extensions. pathlen:0 lets this CA sign
    // end certificates but no further CA below it. The subject key identifier is what
    // "keyid:always" in make_server later refers to.
    const bool ok =
        add_extension(certificate.get(), certificate.get(), NID_basic_constraints,
                      "critical,CA:TRUE,pathlen:0") &&
        add_extension(certificate.get(), certificate.get(), NID_key_usage,
                      "critical,keyCertSign,cRLSign") &&
        add_extension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash") &&
        X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0;
    if (!ok)
        return {};
    return {pem, certificate_pem(certificate.get())};
}

Pair make_server(const Pair& ca, const QStringList& dns_names, const QStringList& ip_addresses) {
    Key ca_key = read_key(ca.key_pem);
    Certificate ca_certificate = read_certificate(ca.certificate_pem);
    const QByteArray pem = make_key();
    Key key = read_key(pem);
    if (!ca_key || !ca_certificate || !key)
        return {};
    const QString common_name = dns_names.isEmpty() ? ip_addresses.value(0) : dns_names.first();
    Certificate certificate = start_certificate(key.get(), common_name, 825);
    if (!certificate)
        return {};
    // Verifiers find the CA by this name, so it must equal the CA certificate's subject.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(ca_certificate.get()));
    QStringList names;
    for (const QString& dns : dns_names)
        names << QStringLiteral("DNS:") + dns;
    for (const QString& ip : ip_addresses)
        names << QStringLiteral("IP:") + ip;
    X509* issuer = ca_certificate.get();
    const bool ok =
        add_extension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE") &&
        add_extension(certificate.get(), issuer, NID_key_usage, "critical,digitalSignature") &&
        add_extension(certificate.get(), issuer, NID_ext_key_usage, "serverAuth") &&
        add_extension(certificate.get(), issuer, NID_subject_alt_name, names.join(u',').toUtf8()) &&
        add_extension(certificate.get(), issuer, NID_authority_key_identifier, "keyid:always") &&
        X509_sign(certificate.get(), ca_key.get(), EVP_sha256()) > 0;
    if (!ok)
        return {};
    return {pem, certificate_pem(certificate.get())};
}

QByteArray sign(const QByteArray& pem, const QByteArray& data) {
    Key key = read_key(pem);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return {};
    size_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    // Without an output buffer this call only reports the largest possible signature size; the
    // second call signs.
    if (EVP_DigestSign(context.get(), nullptr, &length, bytes, size_t(data.size())) != 1)
        return {};
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       bytes, size_t(data.size())) != 1)
        return {};
    // An ECDSA signature in DER varies in length: for P-256 the buffer has 72 bytes, and a
    // signature of 70 leaves two to cut off.
    signature.truncate(qsizetype(length));
    return signature;
}

} // namespace DevCertificates
