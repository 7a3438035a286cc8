/*
 * Makes the test server's certificates in memory with OpenSSL and passes them to Qt as PEM text.
 * Two self-signed CAs are made: the first signs a certificate for the local names and one for a
 * wrong host, the second signs another for the local names, which has no chain to the first CA.
 * The three server certificates share one key, so a server can change certificate and keep its
 * key. A failure to make a key or to sign ends the program through qFatal.
 */
#include "support/test_server.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr long one_day_s = 24 * 60 * 60;

// Holds null when the generation fails; make_test_ca() checks for that.
Key make_key() {
    return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
}

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Some values are worked out from these certificates: "hash" from the subject's public key,
    // "keyid:always" from the issuer's key identifier. Both must be in place before the call.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext() stores a copy, so this one is freed on success and failure alike.
    X509_EXTENSION_free(ext);
    return ok;
}

// Serials must differ between certificates of one issuer; 127 random bits make a repeat
// practically impossible without keeping a counter.
void set_random_serial(X509* cert) {
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    bytes[0] &= 0x7f; // keeps the serial positive
    BIGNUM* serial = BN_bin2bn(bytes, sizeof bytes, nullptr);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert));
    BN_free(serial);
}

// A certificate for `common_name` with `key`; self-signed when `issuer` is null.
Cert make_cert(const char* common_name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key,
               const char* subject_alt_names) {
    Cert cert(X509_new(), &X509_free);
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    set_random_serial(cert.get());
    // Starts a day in the past, so that a clock running somewhat behind still finds it valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -one_day_s);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30 * one_day_s);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Zorvik tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // A self-signed certificate is its own signer, so its subject must be filled in before it is
    // copied as the issuer name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    X509_set_pubkey(cert.get(), key);

    // Needs the public key set above. On a CA it is also what the authority identifier of the
    // certificates it signs refers to.
    bool ok = add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // `subject_alt_names` is read in this branch only, so a CA may pass null.
    if (issuer) {
        ok = ok && add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        ok = ok && add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        ok = ok && add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        ok = ok && add_extension(cert.get(), signer, NID_subject_alt_name, subject_alt_names);
    } else {
        ok = ok && add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last, since the signature covers the fields and extensions set before it.
    // X509_sign() returns the signature's size, and 0 on failure.
    if (!ok || X509_sign(cert.get(), issuer ? issuer_key : key, EVP_sha256()) == 0)
        qFatal("test CA: cannot make the certificate for %s", common_name);
    return cert;
}

template <typename Write> QByteArray to_pem(Write write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    write(bio.get());
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // `data` points into the BIO's own buffer, so the bytes are copied before the BIO is freed on
    // return.
    return QByteArray(data, size);
}

QByteArray cert_pem(X509* cert) {
    return to_pem([cert](BIO* bio) { PEM_write_bio_X509(bio, cert); });
}

QByteArray key_pem(EVP_PKEY* key) {
    return to_pem([key](BIO* bio) {
        // No cipher and no passphrase, so QSslKey can read the key without one.
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

QSslCertificate to_qt(X509* cert) {
    return QSslCertificate(cert_pem(cert), QSsl::Pem);
}

TestCa make_test_ca() {
    Key ca_key = make_key();
    Key foreign_key = make_key();
    Key server_key = make_key();
    if (!ca_key || !foreign_key || !server_key)
        qFatal("test CA: cannot make keys");
    const char* local_names = "DNS:localhost,IP:127.0.0.1";
    Cert ca = make_cert("Zorvik test CA", ca_key.get(), nullptr, nullptr, nullptr);
    Cert foreign_ca = make_cert("Foreign test CA", foreign_key.get(), nullptr, nullptr, nullptr);
    Cert server = make_cert("localhost", server_key.get(), ca.get(), ca_key.get(), local_names);
    Cert wrong_host =
        make_cert("wrong.example", server_key.get(), ca.get(), ca_key.get(), "DNS:wrong.example");
    Cert foreign =
        make_cert("localhost", server_key.get(), foreign_ca.get(), foreign_key.get(), local_names);

    // Takes Qt objects and PEM bytes only; the OpenSSL objects above are freed on return.
    TestCa result;
    result.ca_pem = cert_pem(ca.get());
    result.ca = QSslCertificate(result.ca_pem, QSsl::Pem);
    result.server_key = QSslKey(key_pem(server_key.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    result.server = to_qt(server.get());
    result.wrong_host = to_qt(wrong_host.get());
    result.foreign = to_qt(foreign.get());
    result.foreign_ca_pem = cert_pem(foreign_ca.get());
    if (result.ca.isNull() || result.server_key.isNull() || result.server.isNull())
        qFatal("test CA: Qt cannot read the certificates");
    return result;
}

} // namespace

const TestCa& TestCa::get() {
    // Shared by the whole process: the CA a client is told to trust must come from the same run of
    // make_test_ca() as the certificate a server presents.
    static const TestCa ca = make_test_ca();
    return ca;
}
