#include "rounded_picture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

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

void RoundedPicture::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    QPixmap shown = cover(picture_, (QSizeF(size()) * ratio).toSize());
    shown.setDevicePixelRatio(ratio);
    const qreal radius = corner_ * std::min(width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(shape);
    painter.drawPixmap(rect(), shown);
}
