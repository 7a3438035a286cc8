/*
 * Paints the panel in layers: a blue rounded shape, then the art clipped to that shape.
 */
#include "art_card.h"

#include "palette.h"
#include "rounded_picture.h"

#include <QPainter>
#include <QPainterPath>

ArtCard::ArtCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("art_card"));
}

void ArtCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), RADIUS, RADIUS);
    painter.fillPath(shape, Palette::BLUE);
    painter.setClipPath(shape);
    const qreal ratio = devicePixelRatioF();
    // The cover is made in device pixels to stay sharp: a 300 x 100 panel at ratio 2 asks for 600
    // x 200.
    QPixmap art = RoundedPicture::cover(
        RoundedPicture::load(QStringLiteral(":/platform/assets/card_art.webp")),
        (QSizeF(size()) * ratio).toSize());
    art.setDevicePixelRatio(ratio);
    painter.drawPixmap(rect(), art);
}
