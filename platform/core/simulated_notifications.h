#pragma once

#include "message_notifications.h"

#include <QStringList>

#include <utility>

// The phone's notification module as a test scripts it: records every call
// ("start <endpoint> <token> <user>", "stop", "viewing 42", "takePeer 7",
// "openSettings") and answers `allowed` and `takePeer` as set.
class SimulatedNotifications final : public MessageNotifications {
public:
    bool allowed() override {
        calls << QStringLiteral("allowed");
        return allow;
    }
    void start(const QString& endpoint, const QString& ca, const QString& token,
               qint64 user) override {
        calls << QStringLiteral("start %1 %2 %3").arg(endpoint, token).arg(user);
        started_ca = ca;
        running = true;
    }
    void stop() override {
        calls << QStringLiteral("stop");
        running = false;
    }
    void viewing(qint64 peer) override { calls << QStringLiteral("viewing %1").arg(peer); }
    qint64 take_peer(qint64 user) override {
        calls << QStringLiteral("takePeer %1").arg(user);
        return std::exchange(tapped, 0);
    }
    void open_settings() override { calls << QStringLiteral("openSettings"); }
    // Kept apart from `calls`: a phone's module learns of messages itself.
    void message_arrived(qint64 peer, const QString& title, const QString&) override {
        arrived << QStringLiteral("%1 %2").arg(peer).arg(title);
    }

    // Scripted answers.
    bool allow = true;
    // The friend of the notification the user tapped; handed out once.
    qint64 tapped = 0;

    QStringList calls;
    QStringList arrived;
    bool running = false;
    QString started_ca;
};
