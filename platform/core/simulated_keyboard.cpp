/*
 * Shows and hides a painted keyboard along the bottom edge of a window as the focus enters and
 * leaves its text fields. Focus changes and explicit hiding both end in show_keyboard(), which
 * records the state, tells the phone the covered height and places the widget. A resize of the
 * window repeats that step with the recorded state, so the reported height follows the new size.
 */
#include "simulated_keyboard.h"

#include "simulated_android.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

bool takes_text(const QWidget* widget) {
    if (!widget)
        return false;
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return !edit->isReadOnly();
    if (auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return !edit->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

SimulatedKeyboard::SimulatedKeyboard(SimulatedAndroid& phone, double share, QWidget* window)
    : QWidget(window), phone_(phone), share_(std::clamp(share, 0.0, 0.9)), window_(window) {
    setObjectName(QStringLiteral("simulated_keyboard"));
    // A tap on the keyboard must not take the focus from the field, since that would close the
    // keyboard.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("屏幕键盘"));
    hide();
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focus_moved(now); });
    // A field may already have the focus, and no focusChanged signal would come for it.
    focus_moved(QApplication::focusWidget());
}

void SimulatedKeyboard::hide_until_next_focus() {
    // The focus stays where it is, so only the next focus change can open the keyboard again.
    show_keyboard(false);
}

void SimulatedKeyboard::focus_moved(QWidget* now) {
    // isAncestorOf() is false for the window itself and for widgets in other windows, such as a
    // dialog's fields.
    const bool ours = now && window_ && (now == window_ || window_->isAncestorOf(now));
    show_keyboard(ours && takes_text(now));
}

void SimulatedKeyboard::show_keyboard(bool shown) {
    showing_ = shown;
    if (!window_)
        return;
    // The phone counts physical pixels and place() logical ones: at height 800, share 0.4 and
    // ratio 2, this gives 640 while the widget is 320 high.
    const int physical =
        int(std::lround(window_->height() * share_ * window_->devicePixelRatioF()));
    phone_.keyboard = shown ? physical : 0;
    setVisible(shown);
    if (shown) {
        place();
        raise();
    }
}

void SimulatedKeyboard::place() {
    if (!window_)
        return;
    const int height = int(std::lround(window_->height() * share_));
    setGeometry(0, window_->height() - height, window_->width(), height);
}

bool SimulatedKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize)
        show_keyboard(showing_);
    return QWidget::eventFilter(watched, event);
}

// Four rows of keys on a grey plate, as a phone's keyboard looks.
void SimulatedKeyboard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0xd1, 0xd5, 0xdb));
    const int rows = 4;
    const qreal gap = 6;
    const qreal row_height = (height() - gap * (rows + 1)) / rows;
    const int keys[rows] = {10, 9, 9, 5};
    for (int row = 0; row < rows; ++row) {
        const qreal key_width = (width() - gap * (keys[row] + 1)) / keys[row];
        for (int key = 0; key < keys[row]; ++key) {
            const QRectF cap(gap + key * (key_width + gap), gap + row * (row_height + gap),
                             key_width, row_height);
            QPainterPath path;
            path.addRoundedRect(cap, 5, 5);
            // In the last row only the third of the five keys is white.
            painter.fillPath(path, row == rows - 1 && key != 2 ? QColor(0xad, 0xb3, 0xbc)
                                                               : QColor(Qt::white));
        }
    }
}
