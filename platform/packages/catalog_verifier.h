#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

typedef struct evp_pkey_st EVP_PKEY;

// Checks signed catalog envelopes against the catalog signing key: an RSA key
// (PKCS#1 v1.5 signatures) or an elliptic-curve key (DER-encoded ECDSA), both
// over SHA-256 of the payload bytes. Every game entry must be well formed.
class CatalogVerifier {
public:
    CatalogVerifier() = default;
    ~CatalogVerifier();
    CatalogVerifier(const CatalogVerifier&) = delete;
    CatalogVerifier& operator=(const CatalogVerifier&) = delete;

    // False, leaving no key, when `pem` holds no usable public key.
    bool load_key(const QByteArray& pem);
    bool has_key() const { return key_ != nullptr; }

    // The verified catalog, or an empty record.
    QJsonObject verify(const QString& raw) const;
    bool signature_matches(const QByteArray& payload, const QByteArray& signature) const;

    static bool valid_game(const QJsonObject& game);
    static bool valid_id(const QString& id);
    // Integers in the catalog are taken by their value: fractions are cut
    // toward zero, and an absent value or one that is not a number counts as 0.
    static qint64 integer_of(const QJsonValue& value);

private:
    EVP_PKEY* key_ = nullptr;
};
