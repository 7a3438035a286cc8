/*
 * Shows a photo behind a fixed square frame and turns what the frame covers into a square of
 * source pixels. The shared state is a centre in source coordinates and a zoom, where 1 means that
 * the photo's shorter side just fills the frame. Mouse, touch, wheel and trackpad handlers reduce
 * their input to a zoom and a pair of widget points for transform_photo; paintEvent and selection
 * only read the result. configure comes first: until then only the background is painted.
 */
#include "avatar_crop.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double WHEEL_STEP = 1.15;

QPointF midpoint(QPointF a, QPointF b) {
    return (a + b) / 2;
}

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

AvatarCrop::AvatarCrop(QWidget* parent) : QWidget(parent) {
    // Without this attribute Qt delivers touches only as synthesized mouse events, which the mouse
    // handlers ignore.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
}

QImage AvatarCrop::reduced(const QImage& source) {
    const int longer = qMax(source.width(), source.height());
    if (longer <= PREVIEW_LIMIT)
        return source;
    const double scale = double(PREVIEW_LIMIT) / longer;
    // A 4000x3000 photo has scale 0.384 and becomes 1536x1152. The lower bound of 1 keeps a very
    // thin photo from rounding to an empty size.
    const QSize size(qMax(1, int(std::lround(source.width() * scale))),
                     qMax(1, int(std::lround(source.height() * scale))));
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void AvatarCrop::configure(const QImage& source, const QRect& previous, const QImage& preview) {
    // An empty photo counts as 1x1, so short_side is at least 1 and can be divided by.
    source_size_ = source.size().isEmpty() ? QSize(1, 1) : source.size();
    preview_ = preview.isNull() ? reduced(source) : preview;
    configured_ = true;
    reset();
    if (previous.width() > 0 && previous.height() > 0) {
        center_ = QRectF(previous).center();
        // The inverse of selection: with a short side of 3000, a previous square 1000 wide gives
        // zoom 3.
        zoom_ = qBound(1.0, short_side() / previous.width(), MAX_ZOOM);
        constrain();
    }
}

double AvatarCrop::short_side() const {
    return double(qMin(source_size_.width(), source_size_.height()));
}

// The selected side is short_side() / zoom, so a photo only 4 pixels across stops at zoom 4, where
// the square is one pixel wide.
double AvatarCrop::zoom_ceiling() const {
    return qMin(MAX_ZOOM, short_side());
}

// Leaves 12 pixels around the square on the tighter axis: a 400x500 widget gets a side of 376 at
// (12, 62). The side is at least 1 because transform_photo divides by it.
QRectF AvatarCrop::frame() const {
    const double side = qMax(1, qMin(width(), height()) - 24);
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

// For a 4000x3000 photo at zoom 2, centred on (2000, 1500), the side is 1500 and the corner (1250,
// 750). The corner is bounded again after rounding, which could otherwise push the square a pixel
// over the edge.
QRect AvatarCrop::selection() const {
    const int side = qMax(1, int(std::round(short_side() / zoom_)));
    const int x = int(std::round(center_.x() - side / 2.0));
    const int y = int(std::round(center_.y() - side / 2.0));
    return QRect(qBound(0, x, qMax(0, source_size_.width() - side)),
                 qBound(0, y, qMax(0, source_size_.height() - side)), side, side);
}

void AvatarCrop::reset() {
    center_ = QPointF(source_size_.width() / 2.0, source_size_.height() / 2.0);
    zoom_ = 1.0;
    emit zoom_changed(1.0);
    update();
}

void AvatarCrop::constrain() {
    // Half the visible square in source pixels, the closest the centre may come to an edge. At
    // zoom 1 this pins the shorter axis to its middle; the inner qMax keeps the bounds in order
    // there despite floating-point rounding.
    const double r = short_side() / zoom_ / 2;
    center_.setX(qBound(r, center_.x(), qMax(r, source_size_.width() - r)));
    center_.setY(qBound(r, center_.y(), qMax(r, source_size_.height() - r)));
    update();
}

// Keeps the source point under `from` and places it under `to` at the new zoom. With a short side
// of 1200 and a frame of 300, u is 4: zooming from 1 to 2 about a point 50 pixels right of the
// middle finds the anchor 200 source pixels right of the centre, then moves the centre right by
// 200 - 100 = 100.
void AvatarCrop::transform_photo(double next_zoom, QPointF from, QPointF to) {
    const QRectF box = frame();
    const double u = short_side() / box.width();
    const QPointF anchor = center_ + (from - box.center()) * u / zoom_;
    // Bounded before the centre is worked out, so that the anchor holds for the zoom really
    // reached.
    zoom_ = qBound(1.0, next_zoom, zoom_ceiling());
    center_ = anchor - (to - box.center()) * u / zoom_;
    constrain();
    emit zoom_changed(zoom_);
}

void AvatarCrop::slider_zoom(double value) {
    const QPointF middle = frame().center();
    transform_photo(value, middle, middle);
}

void AvatarCrop::pan(QPointF from, QPointF to) {
    transform_photo(zoom_, from, to);
}

void AvatarCrop::zoom_about(double factor, QPointF point) {
    transform_photo(zoom_ * factor, point, point);
}

void AvatarCrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.fillRect(rect(), QColor(0x1d, 0x22, 0x2c));
    if (!configured_)
        return;
    const QRectF box = frame();
    const double k = box.width() * zoom_ / short_side();
    // `k` is widget pixels per source pixel. The rectangle is computed from the source size, so a
    // reduced preview lands exactly where the full photo would.
    const QRectF photo(box.center() - center_ * k, QSizeF(source_size_) * k);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(photo, preview_);

    const QColor veil = QColor::fromRgbF(0.025f, 0.035f, 0.06f, 0.66f);
    // Four strips that do not overlap, since a translucent veil painted twice would show darker
    // corners.
    painter.fillRect(QRectF(0, 0, width(), box.top()), veil);
    painter.fillRect(QRectF(0, box.bottom(), width(), height() - box.bottom()), veil);
    painter.fillRect(QRectF(0, box.top(), box.left(), box.height()), veil);
    painter.fillRect(QRectF(box.right(), box.top(), width() - box.right(), box.height()), veil);

    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.32f), 1));
    for (int third = 1; third <= 2; ++third) {
        const double x = box.left() + box.width() * third / 3;
        const double y = box.top() + box.height() * third / 3;
        painter.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
        painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    }
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.85f), 1));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
    const double arm = 15;
    for (const QPointF& corner :
         {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        const double dx = corner.x() < box.center().x() ? arm : -arm;
        const double dy = corner.y() < box.center().y() ? arm : -arm;
        painter.drawLine(corner, corner + QPointF(dx, 0));
        painter.drawLine(corner, corner + QPointF(0, dy));
    }
}

bool AvatarCrop::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        touch(static_cast<QTouchEvent*>(event));
        return true;
    case QEvent::TouchCancel:
        fingers_.clear();
        return true;
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // The gesture's value is an increment, 0.1 meaning a factor of 1.1. It is skipped while
        // touches are tracked, so that one pinch is not applied twice.
        if (gesture->gestureType() == Qt::ZoomNativeGesture && fingers_.isEmpty())
            zoom_about(1.0 + gesture->value(), gesture->position());
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

void AvatarCrop::touch(QTouchEvent* event) {
    for (const QEventPoint& point : event->points()) {
        switch (point.state()) {
        case QEventPoint::Pressed:
            fingers_[point.id()] = point.position();
            break;
        case QEventPoint::Released:
            fingers_.remove(point.id());
            break;
        case QEventPoint::Updated:
            if (fingers_.contains(point.id()))
                finger_moved(point.id(), point.position());
            break;
        default:
            break;
        }
    }
    event->accept();
}

// One finger pans and two pinch; with more, only the positions are kept up to date, so the photo
// does not jump when fingers lift. If both fingers move in one event, each is a step of its own
// against the other's stored position. Going from 100 to 150 pixels apart multiplies the zoom by
// 1.5.
void AvatarCrop::finger_moved(int index, QPointF now) {
    const QPointF old = fingers_.value(index);
    fingers_[index] = now;
    if (fingers_.size() == 1)
        return pan(old, now);
    if (fingers_.size() != 2)
        return;
    const QPointF other = fingers_.firstKey() == index ? fingers_.last() : fingers_.first();
    const double before = distance(old, other);
    if (before < 1)
        return;
    transform_photo(zoom_ * distance(now, other) / before, midpoint(old, other),
                    midpoint(now, other));
}

void AvatarCrop::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Mouse events synthesized from touches are left out, because touch() has already applied that
    // movement.
    if (event->source() != Qt::MouseEventNotSynthesized || event->button() != Qt::LeftButton)
        return;
    mouse_dragging_ = true;
    last_mouse_ = event->position();
}

void AvatarCrop::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->source() == Qt::MouseEventNotSynthesized && event->button() == Qt::LeftButton)
        mouse_dragging_ = false;
}

void AvatarCrop::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (event->source() != Qt::MouseEventNotSynthesized || !mouse_dragging_)
        return;
    const QPointF now = event->position();
    pan(last_mouse_, now);
    last_mouse_ = now;
}

void AvatarCrop::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int steps = event->angleDelta().y();
    // Zero means a purely horizontal turn. The power below makes equal turns up and down cancel
    // out, as long as no zoom limit is hit.
    if (steps == 0 || event->source() != Qt::MouseEventNotSynthesized)
        return;
    // One notch of a mouse wheel (120) zooms by one step; finer wheels and
    // trackpads zoom by the same amount per notch's worth of turning.
    zoom_about(std::pow(WHEEL_STEP, steps / 120.0), event->position());
}
