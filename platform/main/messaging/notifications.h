#pragma once

#include "main/flow.h"

class MessageNotifications;

// The phone's message notifications: the module is told which account,
// preference and chat are in front, and stopped on sign-out and exit.
class Notifications : public Flow {
    Q_OBJECT
public:
    // Follows the app's pause, resume and exit.
    explicit Notifications(Main& main);

    virtual void sync_notifications() {}
    // sync_notifications() at the end of the frame, when there is a module.
    void sync_later();
    void signed_out() override { stop(); }

    // The notification module of builds that have one.
    MessageNotifications* mobile_messages = nullptr;
    // False while the app is in the background.
    bool app_visible = true;
    // The permission was asked for in this run.
    bool notification_prompted = false;

private:
    void stop();
    void set_visible(bool visible);
};
