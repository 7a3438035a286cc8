#include "input_rules.h"

#include "core/os.h"
#include "main/main.h"
#include "main/views.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QTouchEvent>

InputRules::InputRules(Main& main) : QObject(&main), main_(main) {
    qApp->installEventFilter(this);
}

bool InputRules::eventFilter(QObject* watched, QEvent* event) {
    if (main_.update_open())
        return update_offer_key(event);
    // Touches reach the filter at the window first, before Qt picks a widget
    // for them or turns them into mouse presses.
    if (main_.env.os->mobile() && main_.view == Views::CHAT &&
        (watched->isWindowType() || watched->isWidgetType()))
        chat_touch(event);
    return false;
}

bool InputRules::update_offer_key(QEvent* event) {
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return false;
    main_.close_update(true);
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
        main_.blank_touch = at;
        return;
    }
    const QPointF moved = at - main_.blank_touch;
    if (std::hypot(moved.x(), moved.y()) > TAP_SLOP || !main_.scroller)
        return;
    const QRect area(main_.scroller->mapToGlobal(QPoint(0, 0)), main_.scroller->size());
    if (!area.contains(at.toPoint()) || on_page_button(at))
        return;
    QWidget* focused = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused) ||
        qobject_cast<QPlainTextEdit*>(focused))
        focused->clearFocus();
    main_.env.os->hide_keyboard();
}

bool InputRules::on_page_button(QPointF global) const {
    if (!main_.page)
        return false;
    for (QAbstractButton* button : main_.page->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (rect.contains(global.toPoint()))
            return true;
    }
    return false;
}

void Main::keyPressEvent(QKeyEvent* event) {
    // On desktop the cancel key closes an open crop view.
    if (!env.os->mobile() && crop_open() && event->key() == Qt::Key_Escape) {
        close_crop();
        event->accept();
        return;
    }
    Ui::keyPressEvent(event);
}
