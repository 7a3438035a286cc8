#pragma once

#include <QMargins>
#include <QObject>
#include <QSize>
#include <QString>

class AndroidActivity;
class MessageNotifications;
class QWidget;

// Everything the app asks of the operating system. Flags are values of this
// object rather than compile-time switches, so one binary can be checked as a
// phone and as a desktop. DesktopOs serves real desktops; SimulatedAndroid
// stands in for a phone in tests and in --simulate-android runs.
class Os : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Build flags.
    virtual bool mobile() const = 0;
    virtual bool message_notifications() const = 0;
    // "Android", "Windows", "Linux", "macOS", …
    virtual QString name() const = 0;
    // android.os.Build.VERSION.SDK_INT; 0 elsewhere.
    virtual int sdk_int() const = 0;

    // Screen, in physical pixels.
    virtual int keyboard_height() const = 0;
    virtual void hide_keyboard() = 0;
    virtual QMargins safe_area() const = 0;
    virtual QSize window_size() const = 0;
    // Bottom inset of the system navigation bar (window insets).
    virtual int navigation_inset() const = 0;
    // The user's text size relative to the normal one (Android's font scale;
    // on a desktop the default font's size relative to 10 pt), at least 1.
    virtual double font_scale() const { return 1; }

    virtual QString pictures_dir() const = 0;
    virtual bool open_file(const QString& path) = 0;
    // The answer arrives as permission_answered.
    virtual void request_permission(const QString& permission) = 0;
    // Whether the app holds `permission` now.
    virtual bool permission_granted(const QString& permission) const {
        Q_UNUSED(permission);
        return true;
    }
    virtual void vibrate(int ms) = 0;

    // Stops the toolkit from quitting on its own when the last window closes
    // or the system asks to go back; the app then quits only through quit().
    virtual void disable_auto_quit() = 0;
    // Turns the window's close event and back key into the signals below.
    virtual void watch_window(QWidget* window) = 0;
    virtual void quit() = 0;
    // The Android activity (photo picker and the like); none on desktops.
    virtual AndroidActivity* activity() { return nullptr; }
    // The message-notification module of builds with message_notifications().
    virtual MessageNotifications* message_module() { return nullptr; }
    // Hands a verified installer file to the system installer (the app's
    // PlatformInstaller companion on Android); true when the installer opened.
    virtual bool open_installer(const QString& path) {
        Q_UNUSED(path);
        return false;
    }

signals:
    void paused();
    void resumed();
    void exiting();
    void back_requested();
    void close_requested();
    void permission_answered(const QString& permission, bool granted);
};
