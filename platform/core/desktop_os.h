/*
 * Answers the app's operating-system questions for a desktop, with zero or empty values for what
 * only a phone has, and turns application and window events into the signals of Os.
 */
#pragma once

#include "os.h"

#include <QPointer>

class DesktopNotifier;

class DesktopOs : public Os {
    Q_OBJECT
public:
    explicit DesktopOs(QObject* parent = nullptr);

    bool mobile() const override { return false; }
    // With a notification service or a tray, friend messages are notified.
    bool message_notifications() const override { return notifier_ != nullptr; }
    MessageNotifications* message_module() override;
    QString name() const override;
    int sdk_int() const override { return 0; }
    int keyboard_height() const override { return 0; }
    void hide_keyboard() override;
    QMargins safe_area() const override { return {}; }
    QSize window_size() const override;
    int navigation_inset() const override { return 0; }
    double font_scale() const override;
    QString pictures_dir() const override;
    bool open_file(const QString& path) override;
    void request_permission(const QString& permission) override;
    void vibrate(int) override {}
    void disable_auto_quit() override;
    void watch_window(QWidget* window) override;
    void quit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Goes null when the window is destroyed; window_size then answers a default QSize.
    QPointer<QWidget> window_;
    // Read before the app puts its own font on the application.
    double font_scale_ = 1;
    bool quitting_ = false;
    // Null in headless runs, or when neither service nor tray was there at construction. Otherwise
    // a QObject child of this object, which deletes it.
    DesktopNotifier* notifier_ = nullptr;
};
