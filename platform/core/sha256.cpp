/*
 * Feeds bytes to an OpenSSL digest context that each object owns from construction to destruction.
 * The static helpers run the same sequence of add() calls closed by one hex(), over a buffer or a
 * file.
 */
#include "sha256.h"

#include "hex.h"

#include <QFile>

#include <openssl/evp.h>

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr);
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(ctx_);
}

void Sha256::add(const char* data, qsizetype size) {
    // Once hex() has run the context is finished, so later bytes are ignored.
    if (hex_.isEmpty() && size > 0)
        EVP_DigestUpdate(ctx_, data, size_t(size));
}

QString Sha256::hex() {
    // The context can be finalized only once; the stored text serves repeated calls.
    if (hex_.isEmpty()) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx_, digest, &length);
        hex_ = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    }
    return hex_;
}

QString Sha256::of(const QByteArray& bytes) {
    return of(bytes.constData(), bytes.size());
}

QString Sha256::of(const char* data, qsizetype size) {
    Sha256 hash;
    hash.add(data, size);
    return hash.hex();
}

QString Sha256::of_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Sha256 hash;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        // A failed read gives an empty text, not the digest of the part read so far.
        if (n < 0)
            return {};
        if (n == 0)
            break;
        hash.add(buffer.constData(), n);
    }
    return hash.hex();
}

bool Sha256::is_digest(const QString& text) {
    return Hex::is_hex(text, 64);
}
