#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>

typedef struct evp_pkey_st EVP_PKEY;

// Checks signed catalog envelopes against the catalog signing key: an RSA key
// (PKCS#1 v1.5 signatures) or an elliptic-curve key (DER-encoded ECDSA), both
// over SHA-256 of the payload bytes. Every game entry must be well formed.
//
// The same envelope text is checked again and again (every installed
// package is proven by it), so the last few envelopes that verified are
// remembered by their exact text, with their catalog. Envelopes are checked
// as the bytes that arrived; a text is checked as its UTF-8. Only successes are
// remembered; a different text is always checked in full. Not thread-safe.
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
    QJsonObject verify(QByteArrayView raw) const;
    bool signature_matches(QByteArrayView payload, QByteArrayView signature) const;

    static bool valid_game(const QJsonObject& game);
    static bool valid_id(const QString& id);
    // Integers in the catalog are taken by their value: fractions are cut
    // toward zero, and an absent value or one that is not a number counts as 0.
    static qint64 integer_of(const QJsonValue& value);

    static constexpr int REMEMBERED = 4;

private:
    struct Verified {
        QByteArray bytes;
        QString text; // null until the envelope is asked for as a text
        QJsonObject catalog;
    };
    QJsonObject check(QByteArrayView text) const;
    void remember(const QByteArray& bytes, const QString& text, const QJsonObject& catalog) const;
    const Verified* remembered(const QString& raw) const;
    const Verified* remembered(QByteArrayView raw) const;

    EVP_PKEY* key_ = nullptr;
    // Most recently used first.
    mutable QList<Verified> verified_;
};
