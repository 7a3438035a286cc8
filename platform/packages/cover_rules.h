#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

// What show_cover fetches for a catalog's cover and accepts from the
// download, as plain functions.
namespace CoverRules {

// The address a cover request for `url` really goes to (a "/packages/" path
// is taken relative to `endpoint`; dot segments resolved, no fragment), or an
// invalid address unless that is a file under the service's /packages/ path.
QUrl fetch_url(QString url, const QString& endpoint);
// The picture when `bytes` are a WebP image; a null image otherwise.
QImage decode_webp(const QByteArray& bytes);

} // namespace CoverRules
