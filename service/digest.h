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
bool is_hex64(const QString& text);

} // namespace Digest
