/*
 * Carries the JNI groundwork: an environment for the current thread, exception checks, string
 * conversion, reference lifetimes and lookups that gather what is absent instead of stopping. The
 * last part binds the two natives through which Java runs and frees a C++ Call. A JNIEnv and local
 * references belong to one thread, while a Global may be kept and dropped on another.
 */
#include "jni_support.h"

#include <QStringList>

#include <type_traits>
#include <utility>

namespace jni {

namespace {

// Android aborts when a thread that was attached ends still attached, so a
// thread this layer attached is detached as it ends.
struct Attachment {
    // Stays null on threads that were already attached, so their end detaches nothing.
    JavaVM* vm = nullptr;
    ~Attachment() {
        if (vm)
            vm->DetachCurrentThread();
    }
};
// One per thread, and destroyed on that thread, which matters because DetachCurrentThread acts on
// the calling thread.
thread_local Attachment attachment;

// Android's jni.h hands out the environment as JNIEnv**, OpenJDK's as void**.
template <typename Vm> jint attach_thread(Vm* vm, JNIEnv** env) {
    // A JNIEnv** does not convert to void** by itself, so the test is false for OpenJDK's header.
    // Being in a template, the branch not taken is discarded and need not compile.
    if constexpr (std::is_invocable_v<decltype(&Vm::AttachCurrentThread), Vm*, JNIEnv**, void*>)
        return vm->AttachCurrentThread(env, nullptr);
    else
        return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr);
}

} // namespace

// Asks GetEnv first, so threads attached elsewhere are left to their owner. A thread attached here
// is found by GetEnv on its next call. Null means the attach failed.
JNIEnv* env(JavaVM* vm) {
    void* found = nullptr;
    if (vm->GetEnv(&found, JNI_VERSION_1_6) == JNI_OK)
        return static_cast<JNIEnv*>(found);
    JNIEnv* attached = nullptr;
    if (attach_thread(vm, &attached) != JNI_OK)
        return nullptr;
    attachment.vm = vm;
    return attached;
}

// Logs and clears a pending exception. In a combined test it has to come first, or a short-circuit
// could leave the exception pending for the next JNI call.
bool failed(JNIEnv* env) {
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

QString string(JNIEnv* env, jstring text) {
    if (!text)
        return {};
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars)
        return {};
    // Both sides hold UTF-16, so units are copied unchanged; an emoji is two units in each.
    // QString makes its own copy, which allows the release right after.
    QString result(reinterpret_cast<const QChar*>(chars), length);
    env->ReleaseStringChars(text, chars);
    return result;
}

// A null QString becomes an empty Java string, not null. The result is a local reference that the
// caller's frame or DeleteLocalRef must free.
jstring string(JNIEnv* env, const QString& text) {
    return env->NewString(reinterpret_cast<const jchar*>(text.utf16()), jsize(text.size()));
}

Global::Global(JavaVM* vm, JNIEnv* env, jobject object)
    : vm_(vm), ref_(object ? env->NewGlobalRef(object) : nullptr) {}

Global::Global(Global&& other) noexcept
    : vm_(other.vm_), ref_(std::exchange(other.ref_, nullptr)) {}

Global& Global::operator=(Global&& other) noexcept {
    if (this != &other) {
        // Takes over the old reference and deletes it, through its own VM, at the end of this
        // block. The self check keeps a self-move from losing the reference.
        Global gone(std::move(*this));
        vm_ = other.vm_;
        ref_ = std::exchange(other.ref_, nullptr);
    }
    return *this;
}

Global::~Global() {
    // The destructor may run on a thread Java has not seen, in which case env() attaches it first.
    if (ref_)
        if (JNIEnv* e = env(vm_))
            e->DeleteGlobalRef(ref_);
}

LocalFrame::LocalFrame(JNIEnv* env, int capacity) : env_(env) {
    env_->PushLocalFrame(capacity);
}

LocalFrame::~LocalFrame() {
    // Passing null carries no reference out, so every local one made inside the frame is invalid
    // from here on.
    env_->PopLocalFrame(nullptr);
}

Lookup::Lookup(JNIEnv* env, jobject loader) : env_(env), loader_(loader) {
    jclass loader_class = env->FindClass("java/lang/ClassLoader");
    if (!failed(env) && loader_class)
        load_class_ =
            env->GetMethodID(loader_class, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    // This second check also clears a failure of GetMethodID. With load_class_ null, each later
    // load() reports its class as missing.
    if (failed(env) || !load_class_)
        missing_ << QStringLiteral("java.lang.ClassLoader.loadClass");
}

// loadClass wants dots between packages where FindClass wants slashes, and `$` before a nested
// class in both.
jclass Lookup::load(const char* dotted_name) {
    jclass cls = nullptr;
    if (load_class_ && loader_) {
        jstring name = string(env_, QString::fromLatin1(dotted_name));
        cls = static_cast<jclass>(env_->CallObjectMethod(loader_, load_class_, name));
        // DeleteLocalRef is among the few calls allowed with an exception pending, so it may
        // precede the check.
        env_->DeleteLocalRef(name);
    }
    if (failed(env_) || !cls) {
        missing_ << QString::fromLatin1(dotted_name);
        return nullptr;
    }
    return cls;
}

// Serves only the missing list, and falls back to "?" so that a failed name query still leaves an
// entry.
QString Lookup::name_of(jclass cls) {
    jclass class_class = env_->FindClass("java/lang/Class");
    jmethodID get_name = jni::failed(env_)
                             ? nullptr
                             : env_->GetMethodID(class_class, "getName", "()Ljava/lang/String;");
    if (jni::failed(env_) || !get_name)
        return QStringLiteral("?");
    auto name = static_cast<jstring>(env_->CallObjectMethod(cls, get_name));
    const QString result = failed(env_) ? QStringLiteral("?") : string(env_, name);
    env_->DeleteLocalRef(name);
    env_->DeleteLocalRef(class_class);
    return result;
}

jmethodID Lookup::method(jclass cls, const char* name, const char* signature) {
    jmethodID id = cls ? env_->GetMethodID(cls, name, signature) : nullptr;
    if (failed(env_) || !id) {
        // A null class was already reported by load(), so it adds nothing here. A missing method
        // reads like com.zorvik.bridge.NativeCall.release()V.
        if (cls)
            missing_ << name_of(cls) + u'.' + QLatin1String(name) + QLatin1String(signature);
        return nullptr;
    }
    return id;
}

jmethodID Lookup::static_method(jclass cls, const char* name, const char* signature) {
    jmethodID id = cls ? env_->GetStaticMethodID(cls, name, signature) : nullptr;
    if (failed(env_) || !id) {
        if (cls)
            missing_ << name_of(cls) + u'.' + QLatin1String(name) + QLatin1String(signature);
        return nullptr;
    }
    return id;
}

jfieldID Lookup::field(jclass cls, const char* name, const char* signature) {
    jfieldID id = cls ? env_->GetFieldID(cls, name, signature) : nullptr;
    if (failed(env_) || !id) {
        // A field signature has no parenthesis to set it off, hence the space: an int field `left`
        // ends in "left I".
        if (cls)
            missing_ << name_of(cls) + u'.' + QLatin1String(name) + u' ' + QLatin1String(signature);
        return nullptr;
    }
    return id;
}

jfieldID Lookup::static_field(jclass cls, const char* name, const char* signature) {
    jfieldID id = cls ? env_->GetStaticFieldID(cls, name, signature) : nullptr;
    if (failed(env_) || !id) {
        if (cls)
            missing_ << name_of(cls) + u'.' + QLatin1String(name) + u' ' + QLatin1String(signature);
        return nullptr;
    }
    return id;
}

namespace {

// The handle is the address made in JniActivity::native_call, valid until release_native has
// deleted it. The Call runs on whichever thread Java calls from.
void call_native(JNIEnv* env, jclass, jlong handle, jobject value) {
    (*reinterpret_cast<Call*>(handle))(env, value);
}

void release_native(JNIEnv*, jclass, jlong handle) {
    delete reinterpret_cast<Call*>(handle);
}

} // namespace

bool register_native_call(JNIEnv* env, jclass native_call) {
    // Both natives are static in Java, so they receive the class where an instance would be. The
    // casts suit headers that declare these names as char* as well as const char*.
    const JNINativeMethod methods[] = {
        {const_cast<char*>("call"), const_cast<char*>("(JLjava/lang/Object;)V"),
         reinterpret_cast<void*>(&call_native)},
        {const_cast<char*>("release"), const_cast<char*>("(J)V"),
         reinterpret_cast<void*>(&release_native)},
    };
    return native_call && env->RegisterNatives(native_call, methods, 2) == JNI_OK && !failed(env);
}

} // namespace jni
