/*
 * Filters the app's events before the objects they are meant for receive them. While the update
 * offer is open, Escape closes it and the other rules are skipped. Otherwise Escape on the shell's
 * surface can close the crop view, and on mobile the touches over the chat view are followed
 * through blank_touch and last_seen_ to find a tap that should hide the keyboard. The filter reads
 * the update and editor flows from the bundle, so both must be there before the constructor
 * installs it.
 */
#include "input_rules.h"

#include "core/environment.h"
#include "core/os.h"
#include "main/account/profile_editor.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/settings/update_offer.h"
#include "main/views.h"
#include "ui/shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QTouchEvent>

InputRules::InputRules(Controller& main) : Flow(main) {
    qApp->installEventFilter(this);
}

void InputRules::remove() {
    qApp->removeEventFilter(this);
}

bool InputRules::eventFilter(QObject* watched, QEvent* event) {
    if (main_.flows().update->update_open())
        return update_offer_key(event);
    if (watched == ui_.surface() && unused_cancel_key(event))
        return true;
    // Touches reach the filter at the window first, before Qt picks a widget
    // for them or turns them into mouse presses.
    if (main_.env().os->mobile() && main_.view() == Views::CHAT &&
        (watched->isWindowType() || watched->isWidgetType()))
        chat_touch(event);
    // Touches are only watched: returning false lets the widgets have them as usual.
    return false;
}

bool InputRules::update_offer_key(QEvent* event) {
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return false;
    main_.flows().update->close_update(true);
    return true;
}

void InputRules::chat_touch(QEvent* event) {
    if (event->type() != QEvent::TouchBegin && event->type() != QEvent::TouchEnd)
        return;
    const auto* touch = static_cast<QTouchEvent*>(event);
    // A touch the widgets do not take reaches the filter again for each parent.
    const auto seen = std::pair(event->type(), touch->timestamp());
    if (touch->points().isEmpty() || seen == last_seen_)
        return;
    last_seen_ = seen;
    const QPointF at = touch->points().first().globalPosition();
    if (event->type() == QEvent::TouchBegin) {
        blank_touch = at;
        return;
    }
    const QPointF moved = at - blank_touch;
    const QRect area = ui_.page_area();
    // blank_touch starts at infinity, so an end with no begin before it counts as too far. A
    // finger that moved by (6, 8) went 10, within TAP_SLOP, and still counts as a tap.
    if (std::hypot(moved.x(), moved.y()) > TAP_SLOP || area.isNull())
        return;
    if (!area.contains(at.toPoint()) || on_page_button(at))
        return;
    QWidget* focused = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused) ||
        qobject_cast<QPlainTextEdit*>(focused))
        focused->clearFocus();
    main_.env().os->hide_keyboard();
}

// Compares in global coordinates, because the buttons sit in different parents. Hidden buttons are
// still found as children and must not block the tap.
bool InputRules::on_page_button(QPointF global) const {
    if (!ui_.view_page())
        return false;
    for (QAbstractButton* button : ui_.view_page()->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (rect.contains(global.toPoint()))
            return true;
    }
    return false;
}

// A key press reaches the controller itself only when no control used it.
bool InputRules::unused_cancel_key(QEvent* event) {
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || main_.env().os->mobile())
        return false;
    ProfileEditor& editor = *main_.flows().editor;
    if (!editor.crop_open())
        return false;
    editor.close_crop();
    event->accept();
    return true;
}
