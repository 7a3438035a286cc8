/*
 * Draws a thin grabber just outside a scroll area's right edge and turns mouse input on it into
 * values of the area's vertical bar. Layout events and range changes go through place(), which
 * shows, hides and moves the widget, while a value change needs only a repaint. grabber() maps the
 * bar's value to a rectangle and value_at() maps a dragged position back, so painting, pressing
 * and dragging share one geometry.
 */
#include "scroll_grabber.h"

#include "ui/palette.h"
#include "ui/style_box.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

ScrollGrabber::ScrollGrabber(QScrollArea* area, QWidget* parent) : QWidget(parent), area_(area) {
    setObjectName(QStringLiteral("scroll_grabber"));
    // Only the native bar's display is switched off; its range and value stay live and are read
    // and set here.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area and every container between it and this widget move it.
    for (QWidget* w = area; w && w != parent; w = w->parentWidget())
        w->installEventFilter(this);
    connect(bar(), &QScrollBar::rangeChanged, this, &ScrollGrabber::place);
    connect(bar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    hide();
}

QScrollBar* ScrollGrabber::bar() const {
    return area_->verticalScrollBar();
}

bool ScrollGrabber::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ScrollGrabber::place() {
    if (!area_)
        return;
    const bool needed = area_->isVisible() && bar()->maximum() > bar()->minimum();
    if (!needed) {
        hide();
        return;
    }
    const QPoint corner = area_->mapTo(parentWidget(), QPoint(area_->width(), 0));
    setGeometry(corner.x(), corner.y(), WIDTH, area_->height());
    show();
    raise();
    update();
}

// On a track 600 tall with a range of 0 to 1400 and a page step of 600, the length is 600 * 600 /
// 2000 = 180, and value 700 puts the top 420 * 700 / 1400 = 210 below the track's. Empty when
// there is nothing to scroll.
QRect ScrollGrabber::grabber() const {
    const QRect track = rect().adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN);
    const QScrollBar* b = bar();
    const int range = b->maximum() - b->minimum();
    if (range <= 0 || track.height() <= 0)
        return {};
    const int page = std::max(1, b->pageStep());
    const int length =
        std::clamp(int(qint64(track.height()) * page / (range + page)), MIN_LENGTH, track.height());
    const int top =
        track.top() + int(qint64(track.height() - length) * (b->value() - b->minimum()) / range);
    return QRect(track.left(), top, track.width(), length);
}

// The inverse of grabber(): in that example an offset of 210 out of 420 free gives 700. Positions
// past either end are clamped.
int ScrollGrabber::value_at(int grabber_top) const {
    const QRect track = rect().adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN);
    const int free = track.height() - grabber().height();
    const QScrollBar* b = bar();
    if (free <= 0)
        return b->minimum();
    const int offset = std::clamp(grabber_top - track.top(), 0, free);
    return b->minimum() + int(qint64(offset) * (b->maximum() - b->minimum()) / free);
}

void ScrollGrabber::paintEvent(QPaintEvent*) {
    const QRect shown = grabber();
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    StyleBox(Palette::SCROLL_GRABBER, 2, 2).paint(painter, QRectF(shown));
}

void ScrollGrabber::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QRect shown = grabber();
    const int y = int(event->position().y());
    // Only the height counts, so a press in the side margin still catches the grabber.
    if (shown.contains(QPoint(shown.center().x(), y))) {
        drag_from_ = y - shown.top();
        return;
    }
    // A press off the grabber moves one page towards the pointer and starts no drag.
    bar()->setValue(bar()->value() + (y < shown.top() ? -1 : 1) * bar()->pageStep());
}

void ScrollGrabber::mouseMoveEvent(QMouseEvent* event) {
    if (drag_from_ >= 0)
        bar()->setValue(value_at(int(event->position().y()) - drag_from_));
}

void ScrollGrabber::mouseReleaseEvent(QMouseEvent*) {
    drag_from_ = -1;
}

void ScrollGrabber::wheelEvent(QWheelEvent* event) {
    QCoreApplication::sendEvent(area_->viewport(), event);
}
