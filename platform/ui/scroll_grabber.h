#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QScrollBar;

// The page's scroll bar, drawn as a thin grabber beside the scroll area
// instead of inside it, so the page keeps the full column width (a native
// bar would take 8 off it whenever the page is taller than the window). It
// follows and drives the area's own vertical bar, which stays the one
// source of the scroll position.
class ScrollGrabber : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 8;
    static constexpr int MARGIN = 2;
    static constexpr int MIN_LENGTH = 24;

    ScrollGrabber(QScrollArea* area, QWidget* parent);
    // Where the grabber stands within this widget.
    QRect grabber() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void place();
    QScrollBar* bar() const;
    int value_at(int grabber_top) const;

    QPointer<QScrollArea> area_;
    int drag_from_ = -1; // grabber offset under the pointer while dragging
};
