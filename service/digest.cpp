/*
 * Wraps Sha256, Hex and libsodium's random generator behind small functions that work on Qt
 * strings and byte arrays.
 */
#include "digest.h"

#include "core/hex.h"
#include "core/sha256.h"

#include <sodium.h>

namespace Digest {

QString sha256_hex(const QByteArray& bytes) {
    return Sha256::of(bytes);
}

QString sha256_file_hex(const QString& path) {
    return Sha256::of_file(path);
}

// Each byte gives two digits: 16 bytes make 32 characters.
QString random_hex(int bytes) {
    QByteArray buffer(bytes, Qt::Uninitialized);
    randombytes_buf(buffer.data(), size_t(buffer.size()));
    return QString::fromLatin1(buffer.toHex());
}

bool is_lower_hex(const QString& text, qsizetype digits) {
    return Hex::is_hex(text, digits, Hex::Letters::Lower);
}

} // namespace Digest
