#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QRectF;

// A corner-rounded style box: fill, radius, inner margin and an optional
// 1-wide border. Kit controls paint it themselves; `declarations` writes it
// out as style-sheet text for the rare control that takes a sheet.
struct StyleBox {
    StyleBox(QColor fill_, int radius_ = 12, int pad_ = 12, QColor border_ = {})
        : fill(fill_), radius(radius_), pad(pad_), border(border_) {}

    QColor fill;
    int radius = 12;
    int pad = 12;
    QColor border; // invalid: no border

    // Fills `area` with the rounded box and draws its border inside it.
    void paint(QPainter& painter, const QRectF& area) const;

    // "background: …; border-radius: …; padding: …; border: …;"
    QString declarations() const;
    // `selector { declarations }`
    QString rule(const QString& selector) const;
};

QString css_color(const QColor& color);
