/*
 * Shows a picture cropped to fill the widget with rounded corners. A picture is set directly or
 * loaded from a file; painting passes it through rounded, which uses cover for the crop. File
 * loads, crops and rounded results share QPixmapCache under separate key prefixes, and an evicted
 * entry is simply made again.
 */
#include "rounded_picture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>

// Clicks pass through to the widget underneath.
RoundedPicture::RoundedPicture(QWidget* parent, double corner) : QWidget(parent), corner_(corner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RoundedPicture::set_picture(const QPixmap& picture) {
    picture_ = picture;
    source_.clear();
    update();
}

void RoundedPicture::set_corner(double corner) {
    corner_ = corner;
    update();
}

void RoundedPicture::show_file(const QString& path) {
    picture_ = load(path);
    source_ = path;
    update();
}

// The cache key is the path alone, so a path should stand for one unchanging picture. A failed
// read is not cached and is tried again on the next call.
QPixmap RoundedPicture::load(const QString& path) {
    const QString key = QStringLiteral("file:") + path;
    QPixmap out;
    if (QPixmapCache::find(key, &out))
        return out;
    // The format is named by the suffix and nothing else is tried, so no
    // other image plugin is loaded just to be asked about the file.
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    out = QPixmap::fromImage(reader.read());
    if (!out.isNull())
        QPixmapCache::insert(key, out);
    return out;
}

// Scales until both sides are covered, then cuts the middle out: 200 x 100 into 50 x 50 becomes
// 100 x 50, copied from x = 25.
QPixmap RoundedPicture::cover(const QPixmap& picture, QSize size) {
    if (picture.isNull() || size.isEmpty())
        return {};
    const QString key = QStringLiteral("cover:%1:%2x%3")
                            .arg(picture.cacheKey())
                            .arg(size.width())
                            .arg(size.height());
    QPixmap out;
    if (QPixmapCache::find(key, &out))
        return out;
    const QPixmap scaled =
        picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    out = scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2,
                      size.width(), size.height());
    QPixmapCache::insert(key, out);
    return out;
}

QPixmap RoundedPicture::rounded(const QPixmap& picture, QSize size, qreal radius) {
    if (picture.isNull() || size.isEmpty())
        return {};
    // The radius enters the key in hundredths, so 12.5 becomes 1250.
    const QString key = QStringLiteral("rounded:%1:%2x%3:%4")
                            .arg(picture.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(qRound(radius * 100));
    QPixmap out;
    if (QPixmapCache::find(key, &out))
        return out;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved from. Filling a rounded
        // rectangle with the picture as brush gives smooth edges.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(cover(picture, size)));
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    }
    out = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, out);
    return out;
}

void RoundedPicture::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    // The rounded picture is made once per picture, size and corner and then
    // only copied: avatars repeat on every row and every render.
    const qreal ratio = devicePixelRatioF();
    // Works in device pixels: a 40 x 40 widget at ratio 2 needs 80 x 80, and a corner of 0.25, a
    // fraction of the shorter side, gives radius 20. Setting the ratio on the result then draws it
    // at 40 x 40 again.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    QPixmap shown = rounded(picture_, pixels, corner_ * std::min(width(), height()) * ratio);
    shown.setDevicePixelRatio(ratio);
    QPainter(this).drawPixmap(0, 0, shown);
}
