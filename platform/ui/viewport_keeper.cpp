/*
 * Watches the viewport's size, the scroll range and the application's focus to decide when the
 * page must scroll by itself. Two flags carry the state between events: one says the keyboard is
 * open, the other that the page was at its end when the viewport shrank. The scrolling they ask
 * for is mostly put off to the next turn of the event loop, when the new sizes are known.
 */
#include "viewport_keeper.h"

#include "ui/kit_button.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

ViewportKeeper::ViewportKeeper(QScrollArea* area) : QObject(area), area_(area) {
    area->viewport()->installEventFilter(this);
    // The range can grow after the resize, once the content is laid out again; while the flag is
    // set, each such change is followed to the new end.
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (stick_to_end_)
            keep_end();
    });
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (keyboard_open_)
            reveal_later();
    });
}

void ViewportKeeper::set_keyboard_open(bool open) {
    keyboard_open_ = open;
    if (open)
        reveal_later();
}

void ViewportKeeper::reveal_later() {
    // The keyboard may close before the timer fires, so the flag is checked again then.
    QTimer::singleShot(0, this, [this] {
        if (keyboard_open_)
            reveal_focus();
    });
}

void ViewportKeeper::keep_end() {
    QScrollBar* bar = area_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

bool ViewportKeeper::eventFilter(QObject* watched, QEvent* event) {
    // This filter runs before the scroll area's own, so the bar still holds
    // the range of the taller viewport. The type comes first: while the area
    // is being destroyed its viewport still sends events, and area_ is no
    // longer a scroll area to look into.
    if (event->type() == QEvent::Resize && area_ && watched == area_->viewport()) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        const QScrollBar* bar = area_->verticalScrollBar();
        // With content 1000 high and a viewport of 600, the end is at 400. Shrinking to 300 moves
        // the end to 700 while the bar would stay at 400. A maximum of 0 means the whole page
        // fitted, so it was not being read at its end.
        if (resize->size().height() < resize->oldSize().height() && bar->maximum() > 0 &&
            bar->value() >= bar->maximum()) {
            stick_to_end_ = true;
            QTimer::singleShot(0, this, [this] {
                if (stick_to_end_ && area_)
                    keep_end();
                // Cleared after this one turn, or later range changes would pull a reader back to
                // the end.
                stick_to_end_ = false;
            });
        }
        if (keyboard_open_)
            reveal_later();
    }
    return QObject::eventFilter(watched, event);
}

QWidget* primary_action_after(QWidget* field, QWidget* content) {
    // Content coordinates do not change with scrolling, so the field and the buttons can be
    // compared wherever the page stands.
    const int below = field->mapTo(content, QPoint(0, field->height())).y();
    QWidget* best = nullptr;
    int best_y = 0;
    const auto buttons = content->findChildren<KitButton*>();
    for (KitButton* button : buttons) {
        if (button->kind() != KitButton::Kind::Primary || !button->isVisibleTo(content))
            continue;
        const int y = button->mapTo(content, QPoint(0, 0)).y();
        // A button level with the field's lower edge counts as below it; of two at the same height
        // the first found stays.
        if (y >= below && (!best || y < best_y)) {
            best = button;
            best_y = y;
        }
    }
    return best;
}

void ViewportKeeper::reveal_focus() {
    QWidget* content = area_ ? area_->widget() : nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (!content || !focus || !content->isAncestorOf(focus))
        return;
    const int visible = area_->viewport()->height();
    QRect target(focus->mapTo(content, QPoint(0, 0)), focus->size());
    if (QWidget* action = primary_action_after(focus, content)) {
        const QRect both =
            target.united(QRect(action->mapTo(content, QPoint(0, 0)), action->size()));
        // If both do not fit, the field alone is revealed.
        if (both.height() <= visible)
            target = both;
    }
    // On a small screen the margin gives way before the button does.
    const int margin = std::clamp((visible - target.height()) / 2, 0, int(MARGIN));
    QScrollBar* bar = area_->verticalScrollBar();
    int value = bar->value();
    // With 300 visible, a target from 500 to 540, a margin of 12 and the bar at 100, the new value
    // is 540 + 12 - 300 = 252.
    if (target.bottom() + 1 + margin > value + visible)
        value = target.bottom() + 1 + margin - visible;
    // Checked last, so the top wins when the target is taller than the viewport.
    if (target.top() - margin < value)
        value = target.top() - margin;
    bar->setValue(value);
}
