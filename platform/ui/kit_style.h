#pragma once

#include <QProxyStyle>

// The theme for controls the builders do not paint themselves (plain push
// buttons, pop-up menus, multi-line text fields, tooltips): the native style
// with the kit's rounded boxes and colours, and no native focus frame on
// buttons (the kit draws focus as a ring). Installed once for the whole app.
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    KitStyle();
    static void install();

    // The character that masks a secret field: the narrow bullet where the
    // font has it, so a 32-character password fits its field.
    static QChar mask_for(const QFontMetrics& metrics);

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
};
