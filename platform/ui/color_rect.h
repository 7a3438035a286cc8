/*
 * A widget that fills its whole area with one colour and repaints when the colour is changed.
 */
#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

// A plain rectangle of one colour (the shell's background).
class ColorRect : public QWidget {
    Q_OBJECT
public:
    explicit ColorRect(QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(color) {
        // Mouse events go to whatever lies beneath, so the rectangle never blocks it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor color() const { return color_; }
    void set_color(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};
