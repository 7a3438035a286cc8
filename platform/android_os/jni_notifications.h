#pragma once

#include "core/message_notifications.h"
#include "jni_support.h"

#include <QStringList>

// The companion class com.zorvik.messaging.MessageNotifications, called
// through JNI with the app's activity. Friend messages the app sees arrive
// are handed to it, and it posts them unless that chat is on screen.
class JniNotifications final : public MessageNotifications {
public:
    JniNotifications(JavaVM* vm, jobject activity, jobject loader);

    bool allowed() override;
    void start(const QString& endpoint, const QString& ca, const QString& token,
               qint64 user) override;
    void stop() override;
    void viewing(qint64 peer) override;
    qint64 take_peer(qint64 user) override;
    void open_settings() override;
    void message_arrived(qint64 peer, const QString& title, const QString& text) override;

    const QStringList& missing() const { return missing_; }

private:
    JNIEnv* ready() const;

    JavaVM* vm_;
    jni::Global activity_;
    jni::Global class_;
    QStringList missing_;
    jmethodID allowed_ = nullptr;
    jmethodID start_ = nullptr;
    jmethodID stop_ = nullptr;
    jmethodID viewing_ = nullptr;
    jmethodID take_peer_ = nullptr;
    jmethodID open_settings_ = nullptr;
    jmethodID message_arrived_ = nullptr;
};
