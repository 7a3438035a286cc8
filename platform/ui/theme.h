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
    explicit Theme(bool mobile);

    static const QStringList FAMILIES;
    static constexpr int DEFAULT_SIZE = 16;

    // The first of FAMILIES that the system has (the last one otherwise).
    static QString family();
    // The default font, or the bold one, at `size` pixels.
    QFont font(int size = DEFAULT_SIZE) const;
    QFont bold_font(int size = DEFAULT_SIZE) const;

    QPalette palette(QPalette base) const;

    bool mobile() const { return mobile_; }

private:
    bool mobile_;
    QFont font_;
    QFont bold_;
};
