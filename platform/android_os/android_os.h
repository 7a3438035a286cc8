#pragma once

#include "core/os.h"
#include "jni_activity.h"
#include "jni_notifications.h"

#include <QPointer>

#include <memory>
#include <optional>

// The Os of the Android build: the activity and the system services through
// JNI, the window, keyboard and application state through Qt. It is handed
// the JavaVM and the activity, so it runs the same against a desktop JVM.
class AndroidOs : public Os {
    Q_OBJECT
public:
    AndroidOs(JavaVM* vm, jobject activity, QObject* parent = nullptr);
    ~AndroidOs() override;

    bool mobile() const override { return true; }
    bool message_notifications() const override { return notifications_ != nullptr; }
    QString name() const override { return QStringLiteral("Android"); }
    int sdk_int() const override { return sdk_int_; }
    int keyboard_height() const override;
    void hide_keyboard() override;
    QMargins safe_area() const override;
    QSize window_size() const override;
    int navigation_inset() const override;
    // The configuration's fontScale (the user's text size), within 1 to 2.
    double font_scale() const override;
    QString pictures_dir() const override;
    bool open_file(const QString& path) override;
    void request_permission(const QString& permission) override;
    bool permission_granted(const QString& permission) const override;
    void vibrate(int ms) override;
    void disable_auto_quit() override;
    void watch_window(QWidget* window) override;
    void quit() override;
    AndroidActivity* activity() override { return picker_ready_ ? activity_.get() : nullptr; }
    MessageNotifications* message_module() override { return notifications_.get(); }
    bool open_installer(const QString& path) override;

    // Every class name and signature that Java lacked; empty when whole.
    QStringList missing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The decor view's root insets of `types` (WindowInsets.Type masks);
    // nothing below API 30 or before the window has insets.
    std::optional<QMargins> insets(int types) const;
    QMargins legacy_insets() const;
    jobject root_insets(JNIEnv* env) const;
    jobject system_service(JNIEnv* env, const char* name) const;

    std::unique_ptr<JniActivity> activity_;
    std::unique_ptr<JniNotifications> notifications_;
    QStringList missing_;
    bool picker_ready_ = false;
    int sdk_int_ = 0;
    QPointer<QWidget> window_;
    bool quitting_ = false;
    bool paused_ = false;

    jmethodID check_self_permission_ = nullptr;
    jmethodID get_system_service_ = nullptr;
    jmethodID vibrate_ = nullptr;
    jni::Global environment_;
    jmethodID public_directory_ = nullptr;
    jni::Global pictures_name_;
    jmethodID absolute_path_ = nullptr;
    jmethodID get_window_ = nullptr;
    jmethodID get_decor_view_ = nullptr;
    jmethodID root_insets_ = nullptr;
    jmethodID get_insets_ = nullptr;
    jmethodID legacy_left_ = nullptr;
    jmethodID legacy_top_ = nullptr;
    jmethodID legacy_right_ = nullptr;
    jmethodID legacy_bottom_ = nullptr;
    jfieldID inset_left_ = nullptr;
    jfieldID inset_top_ = nullptr;
    jfieldID inset_right_ = nullptr;
    jfieldID inset_bottom_ = nullptr;
    jmethodID get_resources_ = nullptr;
    jmethodID get_configuration_ = nullptr;
    jfieldID font_scale_ = nullptr;
    jni::Global installer_;
    jmethodID installer_open_ = nullptr;
};
