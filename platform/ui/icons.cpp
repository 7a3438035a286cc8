/*
 * Turns the SVG icons in the app's resources into pixmaps. Plain and tinted icons share one path:
 * look in the pixmap cache, else render, recolour if a tint is given, and store. Padding works on
 * a finished pixmap and is not cached.
 */
#include "icons.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace Icons {

namespace {

// Holds every input that changes the pixels; one left out would let two different icons share an
// entry.
QString cache_key(const QString& name, QSize box, const QColor& tint, qreal ratio) {
    return QStringLiteral("icon:%1:%2x%3:%4:%5")
        .arg(name)
        .arg(box.width())
        .arg(box.height())
        .arg(tint.isValid() ? tint.name(QColor::HexArgb) : QStringLiteral("-"))
        .arg(ratio);
}

QImage render(const QString& name, QSize box, qreal ratio) {
    QSvgRenderer renderer(path(name));
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty())
        size = box;
    // Fits the icon inside the box without distortion: a 24 x 12 icon in an 18 x 18 box becomes 18
    // x 9, or 36 x 18 pixels at ratio 2.
    size.scale(box, Qt::KeepAspectRatio);
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    // Set after painting, so that the renderer fills the image in raw pixels.
    image.setDevicePixelRatio(ratio);
    return image;
}

// Paints the icon's shape in the tint, whatever colour the icon is drawn in:
// multiplying would leave a blue icon blue under a white tint.
void recolor(QImage& image, const QColor& tint) {
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
}

QPixmap cached(const QString& name, QSize box, const QColor& tint, qreal ratio) {
    const QString key = cache_key(name, box, tint, ratio);
    QPixmap out;
    if (QPixmapCache::find(key, &out))
        return out;
    QImage image = render(name, box, ratio);
    if (tint.isValid())
        recolor(image, tint);
    out = QPixmap::fromImage(image);
    QPixmapCache::insert(key, out);
    return out;
}

} // namespace

QString path(const QString& name) {
    return QStringLiteral(":/platform/assets/icons/%1.svg").arg(name);
}

QPixmap plain(const QString& name, QSize box, qreal ratio) {
    return cached(name, box, QColor(), ratio);
}

QPixmap tinted(const QString& name, QSize box, const QColor& tint, qreal ratio) {
    return cached(name, box, tint, ratio);
}

QPixmap padded(const QPixmap& icon, int extra) {
    const qreal ratio = icon.devicePixelRatio();
    // The extra space is in logical units and lands on the right: at ratio 2, an extra of 8 widens
    // a 36 pixel icon to 52.
    QPixmap out(QSize(icon.width() + int(extra * ratio), icon.height()));
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawPixmap(0, 0, icon);
    return out;
}

} // namespace Icons
