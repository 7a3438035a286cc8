/*
 * Puts friend messages on the desktop and turns a click on one into a peer the app can fetch.
 * Messages are dropped while no user is set or the window is active; the others go to the D-Bus
 * notification service when it is registered, otherwise to a tray icon. Clicks from both routes
 * meet in activated, which stores the peer, raises the window and emits tapped; take_peer then
 * hands that peer out once.
 */
#include "desktop_notifier.h"

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>

#ifdef ZORVIK_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace {

#ifdef ZORVIK_HAVE_DBUS
const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");

bool has_service() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(SERVICE);
}
#endif

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {
#ifdef ZORVIK_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(SERVICE, PATH, SERVICE, QStringLiteral("ActionInvoked"), this,
                SLOT(action_invoked(uint, QString)));
    bus.connect(SERVICE, PATH, SERVICE, QStringLiteral("NotificationClosed"), this,
                SLOT(closed(uint, uint)));
#endif
}

bool DesktopNotifier::available() {
#ifdef ZORVIK_HAVE_DBUS
    if (has_service())
        return true;
#endif
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void DesktopNotifier::start(const QString&, const QString&, const QString&, qint64 user) {
    user_ = user;
}

void DesktopNotifier::stop() {
    user_ = 0;
    shown_.clear();
    if (tray_)
        tray_->hide();
}

qint64 DesktopNotifier::take_peer(qint64 user) {
    // A call for another user leaves the stored tap in place for the user it belongs to.
    if (user != user_)
        return 0;
    return std::exchange(tapped_, 0);
}

bool DesktopNotifier::window_active() const {
    return window_ && window_->isActiveWindow() &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void DesktopNotifier::message_arrived(qint64 peer, const QString& title, const QString& text) {
    // A user at the window sees the message arrive: no notification then.
    if (!running() || window_active())
        return;
    show(peer, title, text);
}

void DesktopNotifier::show(qint64 peer, const QString& title, const QString& text) {
    emit shown(peer);
#ifdef ZORVIK_HAVE_DBUS
    if (has_service()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("Notify"));
        // The explicit uint and int keep the D-Bus signature Notify expects: 0 replaces no earlier
        // notification, -1 leaves the expiry to the service. "default" is the action of clicking
        // the notification itself.
        call << QStringLiteral("Zorvik") << uint(0) << QStringLiteral("zorvik") << title << text
             << QStringList{QStringLiteral("default"), QStringLiteral("打开")} << QVariantMap()
             << int(-1);
        auto* watcher =
            new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, peer](QDBusPendingCallWatcher* done) {
                    // The service assigns the id, so the peer can be remembered only once the
                    // reply is in.
                    const QDBusPendingReply<uint> reply = *done;
                    if (!reply.isError())
                        shown_.insert(reply.value(), peer);
                    done->deleteLater();
                });
        return;
    }
#endif
    if (!tray_) {
        tray_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/platform/assets/app_icon.png")), this);
        connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] { activated(tray_peer_); });
    }
    // A tray click carries no id, so it counts for the latest message: after peers 5 and 7, a
    // click activates 7.
    tray_peer_ = peer;
    tray_->show();
    tray_->showMessage(title, text);
}

void DesktopNotifier::action_invoked(uint id, const QString& action) {
    Q_UNUSED(action);
    if (const auto peer = shown_.find(id); peer != shown_.end())
        activated(*peer);
}

void DesktopNotifier::closed(uint id, uint reason) {
    Q_UNUSED(reason);
    shown_.remove(id);
}

void DesktopNotifier::activated(qint64 peer) {
    if (!running() || peer <= 0)
        return;
    // Stored before tapped() goes out, so that a slot calling take_peer already finds it.
    tapped_ = peer;
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    emit tapped();
}
