#pragma once

#include <QPointF>
#include <QPointer>
#include <QPushButton>

class QVariantAnimation;

// The kit's push button. On desktop it plays the press motion: it paints
// itself scaled about its centre, shrinking while held and springing back on
// release. The scale is a property so tests and the animation share it.
class KitButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QPointF scale READ scale WRITE set_scale)
public:
    explicit KitButton(const QString& title, QWidget* parent = nullptr);

    static constexpr QPointF PRESSED_SCALE{0.97, 0.96};
    static constexpr int PRESS_MS = 70;
    static constexpr int RELEASE_MS = 150;

    void enable_press_motion();
    bool has_press_motion() const { return motion_; }
    QPointF scale() const { return scale_; }
    void set_scale(QPointF scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void move_to(QPointF target, int ms);

    bool motion_ = false;
    QPointF scale_{1, 1};
    QPointer<QVariantAnimation> animation_;
};
