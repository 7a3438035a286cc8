/*
 * Renders one box description in two ways: paint draws it directly, while declarations and rule
 * write it as style-sheet text, with css_color spelling the colours. In both, an invalid border
 * colour means no border.
 */
#include "style_box.h"

#include <QPainter>

void StyleBox::paint(QPainter& painter, const QRectF& area) const {
    const bool filled = fill.isValid() && fill.alpha() > 0;
    const bool bordered = border.isValid() && border.alpha() > 0;
    if (!filled && !bordered)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-wide border is drawn on the half-pixel line inside the edge, as a
    // style sheet's border is, so it stays crisp.
    const QRectF shape = bordered ? area.adjusted(0.5, 0.5, -0.5, -0.5) : area;
    // The radius shrinks with the inset rectangle so the corners still match: 12 becomes 11.5, and
    // 0 stays 0 instead of turning negative.
    const qreal r = bordered ? std::max(0.0, radius - 0.5) : radius;
    painter.setPen(bordered ? QPen(border, 1) : Qt::NoPen);
    painter.setBrush(filled ? QBrush(fill) : Qt::NoBrush);
    painter.drawRoundedRect(shape, r, r);
    painter.restore();
}

QString css_color(const QColor& color) {
    // Opaque colours become #rrggbb. Others carry alpha as a fraction with two decimals, so 128 of
    // 255 is written 0.50.
    if (color.alpha() == 255)
        return color.name();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 2);
}

// The inner margin takes effect only in this text; paint ignores pad, so a control that paints its
// box must keep its content inset itself.
QString StyleBox::declarations() const {
    QString out = QStringLiteral("background: %1; padding: %2px; border-radius: %3px; ")
                      .arg(fill.isValid() ? css_color(fill) : QStringLiteral("transparent"))
                      .arg(pad)
                      .arg(radius);
    if (border.isValid())
        out += QStringLiteral("border: 1px solid %1;").arg(css_color(border));
    else
        out += QStringLiteral("border: none;");
    return out;
}

QString StyleBox::rule(const QString& selector) const {
    return selector + QStringLiteral(" { ") + declarations() + QStringLiteral(" }\n");
}
