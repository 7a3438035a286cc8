/*
 * Chooses the font family once, at construction, and derives the regular and bold fonts from it at
 * the user's text scale. palette lays the app's colours over the palette it is given and keeps the
 * roles it does not name.
 */
#include "theme.h"

#include "palette.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

const QStringList Theme::FAMILIES = {
    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
    QStringLiteral("Noto Sans CJK"), QStringLiteral("Droid Sans Fallback"),
    QStringLiteral("Arial")};

QString Theme::family() {
    const QStringList installed = QFontDatabase::families();
    for (const QString& name : FAMILIES)
        if (installed.contains(name, Qt::CaseInsensitive))
            return name;
    return FAMILIES.last();
}

// The scale is held between 1 and 2, so 0.8 counts as 1 and text never shrinks below its nominal
// size.
Theme::Theme(bool mobile, double font_scale)
    : mobile_(mobile), font_scale_(std::clamp(font_scale, 1.0, 2.0)) {
    const QString first = family();
    // The chosen family leads and those listed after it stay as fallbacks for glyphs it lacks.
    // indexOf finds it because family returns the spelling used in the list.
    font_.setFamilies(FAMILIES.mid(FAMILIES.indexOf(first)));
    font_.setPixelSize(scaled(DEFAULT_SIZE));
    bold_ = font_;
    bold_.setWeight(QFont::Bold);
}

int Theme::scaled(int size) const {
    // Rounds to the nearest pixel: 15 at a scale of 1.5 is 22.5 and gives 23.
    return int(std::lround(size * font_scale_));
}

QFont Theme::font(int size) const {
    QFont out = font_;
    out.setPixelSize(scaled(size));
    return out;
}

QFont Theme::bold_font(int size) const {
    QFont out = bold_;
    out.setPixelSize(scaled(size));
    return out;
}

QPalette Theme::palette(QPalette base) const {
    base.setColor(QPalette::WindowText, Palette::INK);
    base.setColor(QPalette::Text, Palette::INK);
    base.setColor(QPalette::ButtonText, Palette::BLUE);
    base.setColor(QPalette::PlaceholderText, Palette::MUTED);
    // Must follow the general ButtonText line, which sets the role for every colour group, the
    // disabled one included.
    base.setColor(QPalette::Disabled, QPalette::ButtonText, Palette::MUTED);
    base.setColor(QPalette::Base, Palette::WHITE);
    base.setColor(QPalette::Window, Palette::PAPER);
    base.setColor(QPalette::Highlight, Palette::BLUE);
    base.setColor(QPalette::HighlightedText, Palette::WHITE);
    base.setColor(QPalette::ToolTipBase, Palette::WHITE);
    base.setColor(QPalette::ToolTipText, Palette::INK);
    return base;
}
