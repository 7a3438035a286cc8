#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The checks that show_cover applies to what a catalog names and a download
// brings, as plain functions.
namespace CoverRules {

// The address to fetch for a cover's `url` (a "/packages/" path is taken
// relative to `endpoint`), or the empty text when it is not a file under the
// service's /packages/ path.
QString fetch_url(QString url, const QString& endpoint);
// The picture when `bytes` are a WebP image; a null image otherwise.
QImage decode_webp(const QByteArray& bytes);

} // namespace CoverRules
