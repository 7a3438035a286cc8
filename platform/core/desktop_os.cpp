#include "desktop_os.h"

#include "core/desktop_notifier.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace {

// The desktop's own text size is its default font; the app's normal text is
// 16 pixels, so only a default font larger than that makes the app's larger.
double desktop_font_scale() {
    constexpr double NORMAL_PIXELS = 16;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1;
    const QFont font = QGuiApplication::font();
    double pixels = font.pixelSize();
    if (pixels <= 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        pixels = font.pointSizeF() * (screen ? screen->logicalDotsPerInchY() : 96) / 72;
    }
    return std::clamp(pixels / NORMAL_PIXELS, 1.0, 2.0);
}

} // namespace

DesktopOs::DesktopOs(QObject* parent) : Os(parent), font_scale_(desktop_font_scale()) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden)
                        emit paused();
                    else if (state == Qt::ApplicationActive)
                        emit resumed();
                });
        connect(app, &QCoreApplication::aboutToQuit, this, &Os::exiting);
        // Headless runs (tests, screenshots) have no desktop to notify on.
        const QString platform = QGuiApplication::platformName();
        if (platform != u"offscreen" && platform != u"minimal" && DesktopNotifier::available()) {
            notifier_ = new DesktopNotifier(this);
            connect(notifier_, &DesktopNotifier::tapped, this, &Os::resumed);
        }
    }
}

MessageNotifications* DesktopOs::message_module() {
    return notifier_;
}

QString DesktopOs::name() const {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#else
    return QStringLiteral("Linux");
#endif
}

void DesktopOs::hide_keyboard() {
    QGuiApplication::inputMethod()->hide();
}

QSize DesktopOs::window_size() const {
    if (!window_)
        return {};
    return window_->size() * window_->devicePixelRatioF();
}

QString DesktopOs::pictures_dir() const {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

bool DesktopOs::open_file(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DesktopOs::request_permission(const QString& permission) {
    // Desktops grant everything the app asks for; answer as a phone would, later.
    QTimer::singleShot(0, this, [this, permission] { emit permission_answered(permission, true); });
}

void DesktopOs::disable_auto_quit() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void DesktopOs::watch_window(QWidget* window) {
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (notifier_)
        notifier_->set_window(window);
    if (window_)
        window_->installEventFilter(this);
}

// Qt's quit first asks every window to close and gives up when one refuses,
// so the window lets its close through from now on.
void DesktopOs::quit() {
    quitting_ = true;
    QCoreApplication::quit();
}

bool DesktopOs::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Close && !quitting_) {
            event->ignore();
            emit close_requested();
            return true;
        }
        if (event->type() == QEvent::KeyRelease &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Back) {
            emit back_requested();
            return true;
        }
    }
    return Os::eventFilter(watched, event);
}

double DesktopOs::font_scale() const {
    return font_scale_;
}
