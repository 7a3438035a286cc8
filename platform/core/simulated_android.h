#pragma once

#include "os.h"
#include "simulated_activity.h"
#include "simulated_notifications.h"

#include <QStringList>

// An in-process phone: answers with the values it is given, records what the
// app asks of it, and lets a test play the system's part (pause, back key,
// keyboard, permission answers).
class SimulatedAndroid : public Os {
    Q_OBJECT
public:
    explicit SimulatedAndroid(QObject* parent = nullptr) : Os(parent) {}

    bool mobile() const override { return true; }
    bool message_notifications() const override { return with_notifications; }
    QString name() const override { return QStringLiteral("Android"); }
    int sdk_int() const override { return sdk; }
    int keyboard_height() const override { return keyboard; }
    void hide_keyboard() override;
    QMargins safe_area() const override { return safe; }
    QSize window_size() const override { return window; }
    double font_scale() const override { return text_scale; }
    int navigation_inset() const override { return navigation; }
    QString pictures_dir() const override { return pictures; }
    bool open_file(const QString& path) override;
    void request_permission(const QString& permission) override;
    void vibrate(int ms) override;
    void disable_auto_quit() override;
    void watch_window(QWidget*) override { calls << QStringLiteral("watch_window"); }
    void quit() override;
    AndroidActivity* activity() override { return &android_activity; }
    bool permission_granted(const QString& permission) const override {
        return granted.contains(permission);
    }
    MessageNotifications* message_module() override {
        return with_notifications ? &notifications : nullptr;
    }
    bool open_installer(const QString& path) override;

    // The system's side.
    void press_back() { emit back_requested(); }
    void pause() { emit paused(); }
    void resume() { emit resumed(); }
    void exit() { emit exiting(); }
    // The user's answer to a permission request; a grant is kept.
    void answer_permission(const QString& permission, bool grant) {
        if (grant && !granted.contains(permission))
            granted << permission;
        emit permission_answered(permission, grant);
    }

    // Scripted answers.
    bool with_notifications = false;
    int sdk = 34;
    int keyboard = 0;
    QMargins safe;
    QSize window{1080, 2340};
    double text_scale = 1;
    int navigation = 0;
    QString pictures;
    bool open_file_result = true;

    // The permissions the app holds.
    QStringList granted;

    SimulatedActivity android_activity;
    SimulatedNotifications notifications;
    // The PlatformInstaller companion: the installer files it was handed, and its answer.
    QStringList installer_opened;
    bool installer_result = true;

    // What the app asked for, in order ("vibrate 500", "quit", …).
    QStringList calls;
    bool quit_requested = false;
};
