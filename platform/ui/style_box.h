#pragma once

#include <QColor>
#include <QString>

// A corner-rounded style box: fill, radius, inner margin and an optional
// 1-wide border, written out as style-sheet declarations.
struct StyleBox {
    StyleBox(QColor fill_, int radius_ = 12, int pad_ = 12, QColor border_ = {})
        : fill(fill_), radius(radius_), pad(pad_), border(border_) {}

    QColor fill;
    int radius = 12;
    int pad = 12;
    QColor border; // invalid: no border

    // "background: …; border-radius: …; padding: …; border: …;"
    QString declarations() const;
    // `selector { declarations }`
    QString rule(const QString& selector) const;
};

QString css_color(const QColor& color);
