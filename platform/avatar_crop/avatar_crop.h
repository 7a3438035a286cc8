#pragma once

#include <QImage>
#include <QMap>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QWidget>

class QTouchEvent;

// The square frame over a photo in which the user chooses their portrait.
// Every gesture goes through transform_photo, and constrain keeps the photo
// covering the frame, so selection() is always a square inside the photo.
class AvatarCrop : public QWidget {
    Q_OBJECT
public:
    static constexpr double MAX_ZOOM = 6.0;
    static constexpr int PREVIEW_LIMIT = 1536;

    explicit AvatarCrop(QWidget* parent = nullptr);

    // `preview` is reduced(source) when the caller made it already (off the
    // UI thread, say); otherwise it is made here.
    void configure(const QImage& source, const QRect& previous, const QImage& preview = {});
    // What is drawn of `source`: a copy no longer than PREVIEW_LIMIT on its
    // longer side, or the photo itself.
    static QImage reduced(const QImage& source);
    QRect selection() const;
    void reset();
    void constrain();
    void transform_photo(double next_zoom, QPointF from, QPointF to);
    void slider_zoom(double value);
    double short_side() const;
    QRectF frame() const;
    double zoom_ceiling() const;

    double zoom() const { return zoom_; }
    QPointF center() const { return center_; }
    QSize preview_size() const { return preview_.size(); }

signals:
    void zoom_changed(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void pan(QPointF from, QPointF to);
    void zoom_about(double factor, QPointF point);
    void touch(QTouchEvent* event);
    void finger_moved(int index, QPointF now);

    QSize source_size_{1, 1};
    QImage preview_;
    QPointF center_;
    double zoom_ = 1.0;
    QMap<int, QPointF> fingers_;
    bool mouse_dragging_ = false;
    QPointF last_mouse_;
    bool configured_ = false;
};
