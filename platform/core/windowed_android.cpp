#include "windowed_android.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

WindowedAndroid::WindowedAndroid(QObject* parent) : SimulatedAndroid(parent) {
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Os::exiting);
}

void WindowedAndroid::watch_window(QWidget* window) {
    SimulatedAndroid::watch_window(window);
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_)
        window_->installEventFilter(this);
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

bool WindowedAndroid::eventFilter(QObject* watched, QEvent* event) {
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
