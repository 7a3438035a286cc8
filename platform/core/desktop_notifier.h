#pragma once

#include "message_notifications.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QSystemTrayIcon;

// Friend messages on a desktop: shown through the desktop's notification
// service (freedesktop notifications over D-Bus), or the system tray where
// there is none, while the app's window is not the active one. Activating a
// notification brings the window forward and hands its friend to take_peer.
class DesktopNotifier : public QObject, public MessageNotifications {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // The window to bring forward.
    void set_window(QWidget* window) { window_ = window; }
    // Whether this desktop has a notification service or a tray.
    static bool available();

    bool allowed() override { return available(); }
    void start(const QString& endpoint, const QString& ca, const QString& token,
               qint64 user) override;
    void stop() override;
    void viewing(qint64 peer) override { viewing_ = peer; }
    qint64 take_peer(qint64 user) override;
    void open_settings() override {}
    void message_arrived(qint64 peer, const QString& title, const QString& text) override;

    // A shown notification was activated (also called by the service's answer).
    void activated(qint64 peer);

    bool running() const { return user_ != 0; }
    // Notifications on show whose activation is still awaited.
    int remembered() const { return int(shown_.size()); }

signals:
    // A notification went up; `peer` is its friend.
    void shown(qint64 peer);
    // A notification was activated: the app comes forward.
    void tapped();

private slots:
    void action_invoked(uint id, const QString& action);
    // The desktop took a notification away: its activation cannot come any more.
    void closed(uint id, uint reason);

private:
    bool window_active() const;
    void show(qint64 peer, const QString& title, const QString& text);

    qint64 user_ = 0;
    qint64 viewing_ = -1;
    qint64 tapped_ = 0;
    qint64 tray_peer_ = 0;
    QHash<uint, qint64> shown_;
    QPointer<QWidget> window_;
    QPointer<QSystemTrayIcon> tray_;
};
