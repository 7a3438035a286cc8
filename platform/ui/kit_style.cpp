/*
 * Layers the kit's colours and rounded boxes over Qt's Fusion style. Each override handles the few
 * elements it restyles and hands the others on to QProxyStyle, so they keep the Fusion look.
 * Colours come from Palette rather than from the widget's own palette. The style has no fields, so
 * one instance serves the whole application.
 */
#include "kit_style.h"

#include "ui/kit_button.h"
#include "ui/palette.h"
#include "ui/style_box.h"

#include <QApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

namespace {

// The theme's plain button: box(TINT, 10, 8).
constexpr int BUTTON_RADIUS = 10;
constexpr int BUTTON_PAD = 8;

bool multi_line_field(const QWidget* widget) {
    return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

} // namespace

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Does nothing when the application already runs on a KitStyle, so repeated calls do not replace
// it. QApplication takes ownership of the new object.
void KitStyle::install() {
    if (!qobject_cast<KitStyle*>(QApplication::style()))
        QApplication::setStyle(new KitStyle);
}

// Tries U+2022 first, then U+25CF, and falls back to an asterisk when the font has neither.
QChar KitStyle::mask_for(const QFontMetrics& metrics) {
    for (QChar candidate : {QChar(0x2022), QChar(0x25CF)})
        if (metrics.inFont(candidate))
            return candidate;
    return QLatin1Char('*');
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* data) const {
    // The metrics come from the option if there is one, then the widget, then the application's
    // font, so a call with neither still gets a character.
    if (hint == SH_LineEdit_PasswordCharacter)
        return mask_for(option   ? option->fontMetrics
                        : widget ? widget->fontMetrics()
                                 : QFontMetrics(QApplication::font()))
            .unicode();
    return QProxyStyle::styleHint(hint, option, widget, data);
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const {
    switch (element) {
    case PE_FrameFocusRect:
        // Buttons show focus as the kit's ring; the native square frame would sit under it.
        if (qobject_cast<const QAbstractButton*>(widget))
            return;
        break;
    case PE_FrameDefaultButton:
        return;
    case PE_PanelButtonCommand: {
        StyleBox box(Palette::TINT, BUTTON_RADIUS, BUTTON_PAD);
        if (option->state & State_HasFocus)
            box.border = Palette::BLUE;
        box.paint(*painter, QRectF(option->rect));
        return;
    }
    case PE_PanelMenu:
    case PE_FrameMenu:
    case PE_PanelTipLabel:
        painter->fillRect(option->rect, Palette::WHITE);
        painter->setPen(Palette::LINE);
        // Half a pixel inward on each side puts the one-pixel pen on whole pixels: a 100-wide
        // rectangle is stroked from 0.5 to 99.5 and stays inside its bounds.
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    case PE_Frame:
        if (multi_line_field(widget) && (option->state & State_HasFocus)) {
            StyleBox(Qt::transparent, 4, 0, Palette::BLUE).paint(*painter, QRectF(option->rect));
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    if (element == CE_MenuItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            // The option is const, so the colours are changed on a copy, which the base style then
            // draws from.
            QStyleOptionMenuItem plain = *item;
            plain.palette.setColor(QPalette::Text, Palette::INK);
            plain.palette.setColor(QPalette::ButtonText, Palette::INK);
            plain.palette.setColor(QPalette::WindowText, Palette::INK);
            if (item->state & State_Selected) {
                StyleBox(Palette::TINT, 8, 5).paint(*painter, QRectF(item->rect));
                // The rounded box is already painted by now; an opaque highlight from the base
                // style would cover it.
                plain.palette.setColor(QPalette::Highlight, Qt::transparent);
                plain.palette.setColor(QPalette::HighlightedText, Palette::BLUE);
            }
            QProxyStyle::drawControl(element, &plain, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// For a plain button, 2 * 8 + 2 adds 18 pixels each way, so contents of 60 x 16 give 78 x 34.
QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
    // A plain button is as wide as its text and padding (no native minimum width).
    if (type == CT_PushButton && !qobject_cast<const KitButton*>(widget))
        return size + QSize(2 * BUTTON_PAD + 2, 2 * BUTTON_PAD + 2);
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}
