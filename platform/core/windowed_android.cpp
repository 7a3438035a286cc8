#include "windowed_android.h"

#include "simulated_keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

WindowedAndroid::WindowedAndroid(double keyboard_share, QObject* parent)
    : SimulatedAndroid(parent), keyboard_share_(keyboard_share) {
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Os::exiting);
}

void WindowedAndroid::watch_window(QWidget* window) {
    SimulatedAndroid::watch_window(window);
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_) {
        window_->installEventFilter(this);
        take_window_size();
    }
    delete keyboard_;
    if (window_ && keyboard_share_ > 0)
        keyboard_ = new SimulatedKeyboard(*this, keyboard_share_, window_);
    // The back key acts whatever has the focus, before any control sees it.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
}

// Qt's quit first asks every window to close and gives up when one refuses,
// so the window lets its close through from now on.
void WindowedAndroid::quit() {
    SimulatedAndroid::quit();
    quitting_ = true;
    QCoreApplication::quit();
}

void WindowedAndroid::hide_keyboard() {
    SimulatedAndroid::hide_keyboard();
    if (keyboard_)
        keyboard_->hide_until_next_focus();
}

void WindowedAndroid::take_window_size() {
    window = (QSizeF(window_->size()) * window_->devicePixelRatioF()).toSize();
}

bool WindowedAndroid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize)
        take_window_size();
    if (watched == window_ && event->type() == QEvent::Close && !quitting_) {
        event->ignore();
        emit close_requested();
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        press_back();
        return true;
    }
    return SimulatedAndroid::eventFilter(watched, event);
}
