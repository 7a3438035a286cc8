#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

// What show_portrait asks for a person's hash and accepts from the download,
// as plain functions (the hash itself must pass Sha256::is_digest).
namespace PortraitRules {

// Where the portrait of `user` with the hash `key` is served.
QUrl url(const QString& endpoint, qint64 user, const QString& key);
// The picture when `body` has the digest `key` and is a PNG image; a null image otherwise.
QImage checked_png(const QByteArray& body, const QString& key);

} // namespace PortraitRules
