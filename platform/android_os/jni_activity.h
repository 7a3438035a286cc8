#pragma once

#include "core/android_activity.h"
#include "jni_support.h"

#include <QStringList>

#include <map>

// The app's Android activity reached through JNI: its UI thread, its package
// manager and its activity-result registry (Qt's activity has none of its
// own; com.zorvik.app.ZorvikActivity adds it). Results and permission
// answers come back through com.zorvik.bridge.NativeCall proxies.
class JniActivity final : public AndroidActivity {
public:
    // `activity` is a local or global reference; the object keeps its own.
    JniActivity(JavaVM* vm, jobject activity);
    ~JniActivity() override;

    void run_on_ui_thread(std::function<void()> work) override;
    bool resolves(const Intent& intent) const override;
    int register_for_result(const QString& key,
                            std::function<void(const Result&)> callback) override;
    bool launch(int launcher, const Intent& intent) override;
    void unregister(int launcher) override;

    // Asks the user for a runtime permission; `answered` runs once on the
    // activity's UI thread with the user's answer. Call on that thread.
    bool request_permission(const QString& permission, std::function<void(bool)> answered);

    JavaVM* vm() const { return vm_; }
    jobject object() const { return activity_.get(); }
    jobject loader() const { return loader_.get(); }
    // Class names and signatures that Java does not have; empty when whole.
    const QStringList& missing() const { return missing_; }

private:
    // Queues `work` on the activity's UI thread; false when Java refused it.
    bool post(std::function<void()> work);
    int register_contract(JNIEnv* env, const QString& key, jclass contract, jni::Call on_result);
    bool launch_input(int launcher, jobject input);
    jobject native_call(JNIEnv* env, jni::Call call, bool once) const;
    jobject new_intent(JNIEnv* env, const Intent& intent) const;
    Result result_of(JNIEnv* env, jobject activity_result) const;

    JavaVM* vm_;
    jni::Global activity_;
    jni::Global loader_;
    QStringList missing_;

    jni::Global native_call_class_;
    jmethodID native_call_new_ = nullptr;
    jmethodID native_call_release_ = nullptr;
    jmethodID run_on_ui_thread_ = nullptr;
    jmethodID get_package_manager_ = nullptr;
    jmethodID get_registry_ = nullptr;

    jni::Global intent_class_;
    jmethodID intent_new_ = nullptr;
    jmethodID intent_set_type_ = nullptr;
    jmethodID intent_get_data_ = nullptr;
    jmethodID intent_resolve_activity_ = nullptr;
    jmethodID to_string_ = nullptr;

    jni::Global proxy_class_;
    jmethodID new_proxy_ = nullptr;
    jni::Global callback_interface_;
    jni::Global start_for_result_class_;
    jmethodID start_for_result_new_ = nullptr;
    jni::Global request_permission_class_;
    jmethodID request_permission_new_ = nullptr;
    jmethodID registry_register_ = nullptr;
    jmethodID launcher_launch_ = nullptr;
    jmethodID launcher_unregister_ = nullptr;
    jmethodID result_code_ = nullptr;
    jmethodID result_data_ = nullptr;
    jmethodID boolean_value_ = nullptr;

    struct Registered {
        QString key;
        jni::Global launcher;
        jni::Global call;
    };
    // Touched on the activity's UI thread only.
    std::map<int, Registered> registered_;
    int next_launcher_ = 1;
};
