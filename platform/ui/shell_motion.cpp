/*
 * Animates two things in the shell: a new page fading and sliding in, and the nav indicator moving
 * to its target. Each stops its running animation before starting another, so two never drive the
 * same property. The page's fade lives in a temporary effect on the scroll viewport and its slide
 * in the page frame's top margin. Relayouts of the nav row come back through the event filter and
 * realign the indicator without animation.
 */
#include "ui.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr double ENTER_OPACITY = 0.65;
constexpr int ENTER_OFFSET = 10;

void set_top_margin(QWidget* frame, int top) {
    QMargins margins = frame->layout()->contentsMargins();
    margins.setTop(top);
    frame->layout()->setContentsMargins(margins);
}

} // namespace

// The fade sits on the scroll area's viewport, not on the page: an opacity
// effect renders its whole widget off-screen each frame, and a page holding a
// long chat thread is many screens tall.
QWidget* Ui::faded() const {
    return scroller ? scroller->viewport() : nullptr;
}

double Ui::page_opacity() const {
    QWidget* target = faded();
    auto* effect =
        target ? qobject_cast<QGraphicsOpacityEffect*>(target->graphicsEffect()) : nullptr;
    // No effect means fully opaque, as the effect is removed once the transition ends.
    return effect ? effect->opacity() : 1.0;
}

void Ui::enter_page() {
    QWidget* target = faded();
    if (!page || !page_frame || !target)
        return;
    focus_first_control();
    // Stopped before its end, a group emits no finished signal, so the old handler cannot remove
    // the effect installed below.
    if (transition)
        transition->stop();
    auto* effect = new QGraphicsOpacityEffect(target);
    effect->setOpacity(ENTER_OPACITY);
    target->setGraphicsEffect(effect);
    set_top_margin(page_frame, ENTER_OFFSET);

    auto* group = new QParallelAnimationGroup(this);
    auto* slide = new QVariantAnimation(group);
    slide->setStartValue(ENTER_OFFSET);
    slide->setEndValue(0);
    slide->setDuration(220);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide, &QVariantAnimation::valueChanged, page_frame,
            [frame = page_frame](const QVariant& value) { set_top_margin(frame, value.toInt()); });
    // With no start value set, the fade begins at the effect's current opacity, 0.65.
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setEndValue(1.0);
    fade->setDuration(180);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    group->addAnimation(slide);
    group->addAnimation(fade);
    connect(group, &QAbstractAnimation::finished, this, [this] {
        // An opacity effect renders off-screen: drop it once opaque.
        if (QWidget* target = faded())
            target->setGraphicsEffect(nullptr);
    });
    transition = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void Ui::align_indicator(bool animated) {
    if (!nav_target || !nav_indicator || !nav_panel || !nav_panel->isVisible())
        return;
    const QRect rect(nav_target->mapTo(nav_indicator->parentWidget(), QPoint(0, 0)),
                     nav_target->size());
    // A repeat call for the same destination leaves a running tween alone, so a relayout during
    // the move does not cut it short.
    if (rect.width() <= 0 || (nav_indicator->isVisible() && indicator_destination == rect))
        return;
    indicator_destination = rect;
    if (nav_tween)
        nav_tween->stop();
    // An indicator not yet shown has no position worth moving from, so it is placed at once.
    if (!animated || !nav_indicator->isVisible()) {
        nav_indicator->setGeometry(rect);
    } else {
        auto* tween = new QPropertyAnimation(nav_indicator, "geometry", this);
        tween->setEndValue(rect);
        tween->setDuration(210);
        tween->setEasingCurve(QEasingCurve::OutCubic);
        nav_tween = tween;
        tween->start(QAbstractAnimation::DeleteWhenStopped);
    }
    nav_indicator->show();
}

bool Ui::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the row handles the event, when the tabs may still have their old
    // geometry; the zero timer measures them on a later event loop turn.
    if (watched == nav && (event->type() == QEvent::LayoutRequest ||
                           event->type() == QEvent::Resize || event->type() == QEvent::Move))
        QTimer::singleShot(0, this, [this] { align_indicator(false); });
    return QWidget::eventFilter(watched, event);
}
