/*
 * Puts the ID on the clipboard and switches icon and accessible name to the copied state until a
 * timer switches them back.
 */
#include "copy_id_button.h"

#include "core/clock.h"
#include "icons.h"

#include <QClipboard>
#include <QGuiApplication>

const QString CopyIdButton::COPY_NAME = QStringLiteral("复制 ID");
const QString CopyIdButton::COPIED_NAME = QStringLiteral("ID 已复制");

CopyIdButton::CopyIdButton(QString value, Clock& clock, bool mobile, QWidget* parent)
    : KitButton(QString(), parent), value_(std::move(value)), clock_(clock), mobile_(mobile) {
    setObjectName(QStringLiteral("copy_id"));
    set_kind(QStringLiteral("copy"));
    set_hover_look(!mobile);
    set_touch_area(mobile);
    set_drawn_size(QSize(44, 44));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(18, 18));
    show_state(false);
}

void CopyIdButton::copy() {
    QGuiApplication::clipboard()->setText(value_);
    show_state(true);
    // Each timer remembers its own press. With presses at 0 and 800 ms, the first timer fires at
    // 1200, finds the count at 2 and does nothing; the second restores the copy icon at 2000.
    const int press = ++presses_;
    clock_.after(CONFIRM_MS, this, [this, press] {
        if (press == presses_)
            show_state(false);
    });
}

void CopyIdButton::show_state(bool copied) {
    copied_ = copied;
    const QString name = copied ? COPIED_NAME : COPY_NAME;
    setIcon(QIcon(Icons::plain(copied ? QStringLiteral("check") : QStringLiteral("copy"),
                               QSize(18, 18), devicePixelRatioF())));
    // The name changes with the icon, so assistive tools can tell the two states apart too.
    setAccessibleName(name);
    if (!mobile_)
        setToolTip(name);
}
