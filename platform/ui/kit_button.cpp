#include "kit_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVariantAnimation>

KitButton::KitButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setAccessibleName(title);
}

void KitButton::enable_press_motion() {
    if (motion_)
        return;
    motion_ = true;
    connect(this, &QPushButton::pressed, this, [this] { move_to(PRESSED_SCALE, PRESS_MS); });
    connect(this, &QPushButton::released, this, [this] { move_to(QPointF(1, 1), RELEASE_MS); });
}

void KitButton::set_scale(QPointF scale) {
    scale_ = scale;
    update();
}

void KitButton::move_to(QPointF target, int ms) {
    // A new press or release takes over from wherever the last motion got to.
    if (animation_)
        animation_->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(scale_);
    animation->setEndValue(target);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { set_scale(value.toPointF()); });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void KitButton::paintEvent(QPaintEvent* event) {
    if (scale_ == QPointF(1, 1)) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale_.x(), scale_.y());
    painter.translate(-centre);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButton, option);
}
