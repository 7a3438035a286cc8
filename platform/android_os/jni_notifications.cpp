/*
 * Forwards each call to a static method of the companion Java class, passing the activity where
 * the signature asks for it. The constructor resolves the class and its methods and keeps the list
 * of misses, and ready() turns that list into a gate that every call passes first. Behind a closed
 * gate, or after a Java exception, void calls do nothing more and the others answer false or 0.
 */
#include "jni_notifications.h"

JniNotifications::JniNotifications(JavaVM* vm, jobject activity, jobject loader) : vm_(vm) {
    JNIEnv* env = jni::env(vm);
    jni::LocalFrame frame(env);
    // The caller may pass a local reference, which dies with its frame, so a global one is kept
    // for the later calls.
    activity_ = jni::Global(vm, env, activity);
    jni::Lookup find(env, loader);
    jclass module = find.load("com.zorvik.messaging.MessageNotifications");
    class_ = jni::Global(vm, env, module);
    allowed_ = find.static_method(module, "allowed", "(Landroid/app/Activity;)Z");
    start_ = find.static_method(
        module, "start",
        "(Landroid/app/Activity;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V");
    stop_ = find.static_method(module, "stop", "()V");
    viewing_ = find.static_method(module, "viewing", "(J)V");
    take_peer_ = find.static_method(module, "takePeer", "(Landroid/app/Activity;J)J");
    open_settings_ = find.static_method(module, "openSettings", "(Landroid/app/Activity;)V");
    message_arrived_ =
        find.static_method(module, "messageArrived", "(JLjava/lang/String;Ljava/lang/String;)V");
    // A copy taken after the last lookup. A lookup added below this line would escape the check in
    // ready().
    missing_ = find.missing();
}

// Every call needs the whole class: one missing method means the companion
// is not the one this app was built with, and nothing is called.
JNIEnv* JniNotifications::ready() const {
    return missing_.isEmpty() ? jni::env(vm_) : nullptr;
}

bool JniNotifications::allowed() {
    JNIEnv* env = ready();
    if (!env)
        return false;
    // After an exception the returned value means nothing, so failed() is tested first and turns
    // it into false.
    const bool answer = env->CallStaticBooleanMethod(class_.cls(), allowed_, activity_.get());
    return !jni::failed(env) && answer;
}

void JniNotifications::start(const QString& endpoint, const QString& ca, const QString& token,
                             qint64 user) {
    JNIEnv* env = ready();
    if (!env)
        return;
    // Frees the three strings made below. The calls that pass no strings and return primitives
    // create no local references and do without a frame.
    jni::LocalFrame frame(env);
    env->CallStaticVoidMethod(class_.cls(), start_, activity_.get(), jni::string(env, endpoint),
                              jni::string(env, ca), jni::string(env, token), jlong(user));
    jni::failed(env);
}

void JniNotifications::stop() {
    if (JNIEnv* env = ready()) {
        env->CallStaticVoidMethod(class_.cls(), stop_);
        // Clears what Java may have thrown, since a pending exception would make the next JNI call
        // illegal.
        jni::failed(env);
    }
}

void JniNotifications::viewing(qint64 peer) {
    if (JNIEnv* env = ready()) {
        env->CallStaticVoidMethod(class_.cls(), viewing_, jlong(peer));
        jni::failed(env);
    }
}

// Returns 0 also when the companion is unusable or throws, so callers cannot tell those cases from
// a 0 that Java returned.
qint64 JniNotifications::take_peer(qint64 user) {
    JNIEnv* env = ready();
    if (!env)
        return 0;
    const jlong peer =
        env->CallStaticLongMethod(class_.cls(), take_peer_, activity_.get(), jlong(user));
    return jni::failed(env) ? 0 : peer;
}

void JniNotifications::open_settings() {
    if (JNIEnv* env = ready()) {
        env->CallStaticVoidMethod(class_.cls(), open_settings_, activity_.get());
        jni::failed(env);
    }
}

void JniNotifications::message_arrived(qint64 peer, const QString& title, const QString& text) {
    JNIEnv* env = ready();
    if (!env)
        return;
    jni::LocalFrame frame(env);
    // The arguments go through a variadic call that checks no types, so their order and width must
    // match the signature (J, String, String); the cast to jlong fits the J.
    env->CallStaticVoidMethod(class_.cls(), message_arrived_, jlong(peer), jni::string(env, title),
                              jni::string(env, text));
    jni::failed(env);
}
