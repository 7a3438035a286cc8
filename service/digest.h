#pragma once

#include <QByteArray>
#include <QString>

namespace Digest {

// SHA-256 as 64 lower-case hexadecimal digits.
QString sha256_hex(const QByteArray& bytes);
// Streams the file; empty when it cannot be read.
QString sha256_file_hex(const QString& path);
// `bytes` random bytes from the system's secure source, as lower-case hex.
QString random_hex(int bytes);
// Exactly `digits` lower-case hexadecimal digits (tokens, digests, nonces).
bool is_lower_hex(const QString& text, qsizetype digits);

} // namespace Digest
