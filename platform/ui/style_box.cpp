#include "style_box.h"

QString css_color(const QColor& color) {
    if (color.alpha() == 255)
        return color.name();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 2);
}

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
