#pragma once

#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

// The app's fonts and colours in one place: the default and bold fonts and
// the palette every control inherits. Kit controls paint themselves with
// them; KitStyle gives the same look to the few controls the kit does not
// build.
class Theme {
public:
    // `font_scale` is the user's text size: every font is that much larger.
    explicit Theme(bool mobile, double font_scale = 1);

    static const QStringList FAMILIES;
    static constexpr int DEFAULT_SIZE = 16;

    // The first of FAMILIES that the system has (the last one otherwise).
    static QString family();
    // The default font, or the bold one, at `size` pixels times the text size.
    QFont font(int size = DEFAULT_SIZE) const;
    QFont bold_font(int size = DEFAULT_SIZE) const;

    QPalette palette(QPalette base) const;

    bool mobile() const { return mobile_; }
    double font_scale() const { return font_scale_; }
    // `size` pixels at the user's text size.
    int scaled(int size) const;

private:
    bool mobile_;
    double font_scale_;
    QFont font_;
    QFont bold_;
};
