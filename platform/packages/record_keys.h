#pragma once

#include <QString>

// Keys of a game's section in packages.cfg, and the catalog entry's digest.
namespace RecordKeys {

inline const QString ACTIVE = QStringLiteral("active");
inline const QString PREVIOUS = QStringLiteral("previous");
inline const QString TRYING = QStringLiteral("trying");
inline const QString PURGE = QStringLiteral("purge");
inline const QString SHA256 = QStringLiteral("sha256");

} // namespace RecordKeys
