#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

// The checks that show_portrait applies to a person's hash and to the bytes a
// download brings, and the address it asks, as plain functions.
namespace PortraitRules {

// 64 hexadecimal digits, either case.
bool is_hex_digest(const QString& text);
// The picture when `body` has the digest `key` and is a PNG image; a null image otherwise.
QImage checked_png(const QByteArray& body, const QString& key);
// Where the portrait of `user` with the hash `key` is served.
QUrl url(const QString& endpoint, qint64 user, const QString& key);

} // namespace PortraitRules
