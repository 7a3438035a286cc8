#pragma once

#include "ui/style_box.h"

#include <QFrame>
#include <QPainter>

// A panel that paints its own rounded box (cards, the navigation bar and its
// indicator, dialogs): no style sheet to match or polish.
class KitPanel : public QFrame {
    Q_OBJECT
public:
    explicit KitPanel(const StyleBox& box, QWidget* parent = nullptr) : QFrame(parent), box_(box) {}
    const StyleBox& box() const { return box_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        box_.paint(painter, QRectF(rect()));
    }

private:
    StyleBox box_;
};
