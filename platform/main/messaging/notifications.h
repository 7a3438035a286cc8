#pragma once

#include "main/flow.h"

#include <QHash>
#include <QString>

class MessageNotifications;

// The system's message notifications: the module is kept in line with the
// signed-in account, the user's preference, the notification permission and
// the chat in front, and stopped on sign-out and exit. A tapped notification
// opens its chat.
class Notifications : public Flow {
    Q_OBJECT
public:
    // Takes the module of builds that have one and follows the app's pause,
    // resume, exit and permission answers.
    explicit Notifications(Controller& main);

    virtual void sync_notifications();
    // sync_notifications() at the end of the frame, when there is a module.
    void sync_later();
    // Tells the module of friend messages that arrived with a snapshot, for
    // modules that do not learn of them on their own.
    void snapshot_arrived();
    void signed_out() override;
    // Every move between views may change which chat's messages are seen.
    void going(const QString&, bool, bool) override { sync_later(); }
    // The settings switch: stores the preference and allows one more
    // permission request.
    void set_wanted(bool on);
    bool wanted() const;

    static inline const QString NOTICE_PERMISSION =
        QStringLiteral("android.permission.POST_NOTIFICATIONS");

    // The notification module of builds that have one.
    MessageNotifications* mobile_messages = nullptr;
    // False while the app is in the background.
    bool app_visible = true;
    // The permission was asked for in this run.
    bool notification_prompted = false;

private:
    void stop();
    void set_visible(bool visible);

    bool leaving_ = false;
    // The newest message seen per friend, so each is announced once.
    QHash<qint64, qint64> seen_;
};
