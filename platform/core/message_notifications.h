#pragma once

#include <QString>

// The system's notifications of friend messages: a module that, once
// started with the account's values, notifies the user of new messages on
// its own, even while the app is in the background, and remembers which
// notification was tapped to bring the app forward. On Android it is the
// app's companion class; the desktop serves it with its notification service.
class MessageNotifications {
public:
    virtual ~MessageNotifications() = default;

    // Whether the system lets the app show notifications.
    virtual bool allowed() = 0;
    // Starts notifying `user` of friend messages; a repeated call with the
    // same values leaves it running as it was.
    virtual void start(const QString& endpoint, const QString& ca, const QString& token,
                       qint64 user) = 0;
    // Harmless when not running.
    virtual void stop() = 0;
    // The conversation on screen: a friend's id, 0 the system channel, -1 none.
    virtual void viewing(qint64 peer) = 0;
    // The friend whose notification was tapped, handed out once; 0 or less: none.
    virtual qint64 take_peer(qint64 user) = 0;
    // The system's notification settings of the app.
    virtual void open_settings() = 0;
    // A friend message the app itself saw arrive. The phone's module learns
    // of messages on its own and ignores this.
    virtual void message_arrived(qint64 peer, const QString& title, const QString& text) {
        Q_UNUSED(peer);
        Q_UNUSED(title);
        Q_UNUSED(text);
    }
};
