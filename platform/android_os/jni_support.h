#pragma once

#include <QString>
#include <QStringList>

#include <jni.h>

#include <functional>

// Small helpers over plain JNI, the same on a phone and in a desktop JVM.
namespace jni {

// The calling thread's environment; a thread Java has not seen is attached.
JNIEnv* env(JavaVM* vm);

// Clears a pending Java exception and answers whether there was one; it is
// described on the error stream, since it means a call the app relies on broke.
bool failed(JNIEnv* env);

QString string(JNIEnv* env, jstring text);
jstring string(JNIEnv* env, const QString& text);

// A global reference, deleted with its owner.
class Global {
public:
    Global() = default;
    Global(JavaVM* vm, JNIEnv* env, jobject object);
    Global(Global&& other) noexcept;
    Global& operator=(Global&& other) noexcept;
    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;
    ~Global();

    jobject get() const { return ref_; }
    jclass cls() const { return static_cast<jclass>(ref_); }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    JavaVM* vm_ = nullptr;
    jobject ref_ = nullptr;
};

// Frees the local references a call makes on a thread that never returns to Java.
class LocalFrame {
public:
    explicit LocalFrame(JNIEnv* env, int capacity = 32);
    ~LocalFrame();
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    JNIEnv* env_;
};

// What a com.zorvik.bridge.NativeCall runs: the value Java passed (null for a
// Runnable), on the thread Java called from.
using Call = std::function<void(JNIEnv*, jobject)>;

// The classes and methods the layer looks up, with what was missing: a class
// name or signature that differs from the one Java has shows up here.
class Lookup {
public:
    Lookup(JNIEnv* env, jobject loader);

    // Loaded through `loader`, as Android wants for the app's own and androidx classes.
    jclass load(const char* dotted_name);
    jmethodID method(jclass cls, const char* name, const char* signature);
    jmethodID static_method(jclass cls, const char* name, const char* signature);
    jfieldID field(jclass cls, const char* name, const char* signature);
    jfieldID static_field(jclass cls, const char* name, const char* signature);

    const QStringList& missing() const { return missing_; }

private:
    QString name_of(jclass cls);

    JNIEnv* env_;
    jobject loader_;
    jmethodID load_class_ = nullptr;
    QStringList missing_;
};

// Registers the native half of com.zorvik.bridge.NativeCall.
bool register_native_call(JNIEnv* env, jclass native_call);

} // namespace jni
