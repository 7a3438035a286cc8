/*
 * Looks up the Java classes and methods it needs once, in the constructor, and afterwards works
 * from the stored IDs. A C++ callback crosses into Java as a heap-allocated jni::Call whose
 * address a NativeCall object carries, either as a Runnable for the UI thread or as the handler
 * behind a proxy ActivityResultCallback. A result launcher is registered first, launched by its
 * id, answered through that proxy and finally unregistered, which frees both halves. The map of
 * registrations has no lock, so those steps belong on the UI thread, and the destructor goes there
 * to empty it.
 */
#include "jni_activity.h"

#include <QSemaphore>

namespace {

constexpr const char* CONTRACT = "androidx.activity.result.contract.ActivityResultContract";

// FindClass is enough here because Context is a framework class. The app's own classes need the
// loader returned here, since FindClass on a natively attached thread does not see them. The
// result is a local reference, or null with the exception already cleared.
jobject class_loader(JNIEnv* env, jobject activity) {
    jclass context = env->FindClass("android/content/Context");
    if (jni::failed(env) || !context)
        return nullptr;
    jmethodID get = env->GetMethodID(context, "getClassLoader", "()Ljava/lang/ClassLoader;");
    if (jni::failed(env) || !get)
        return nullptr;
    jobject loader = env->CallObjectMethod(activity, get);
    return jni::failed(env) ? nullptr : loader;
}

} // namespace

JniActivity::JniActivity(JavaVM* vm, jobject activity) : vm_(vm) {
    JNIEnv* env = jni::env(vm);
    // The lookups below leave many local references, which this frame drops together on return.
    // Whatever is needed later as an object has to be copied into a Global first.
    jni::LocalFrame frame(env, 64);
    activity_ = jni::Global(vm, env, activity);
    loader_ = jni::Global(vm, env, class_loader(env, activity));
    // Without a loader each load() below fails too and adds its own class name, so the list then
    // starts with the cause.
    if (!loader_)
        missing_ << QStringLiteral("android.content.Context.getClassLoader()");
    jni::Lookup find(env, loader_.get());

    jclass native_call = find.load("com.zorvik.bridge.NativeCall");
    native_call_class_ = jni::Global(vm, env, native_call);
    // The long carries the address of the jni::Call, the boolean the `once` flag; native_call()
    // passes them in that order.
    native_call_new_ = find.method(native_call, "<init>", "(JZ)V");
    native_call_release_ = find.method(native_call, "release", "()V");
    // A class that did not load is already listed by load(), so the check on native_call keeps it
    // from being listed again.
    if (native_call && !jni::register_native_call(env, native_call))
        missing_ << QStringLiteral("com.zorvik.bridge.NativeCall natives");

    jclass activity_class = find.load("android.app.Activity");
    run_on_ui_thread_ = find.method(activity_class, "runOnUiThread", "(Ljava/lang/Runnable;)V");
    get_package_manager_ =
        find.method(activity_class, "getPackageManager", "()Landroid/content/pm/PackageManager;");
    // Looked up on the activity's actual class, because android.app.Activity does not declare this
    // method.
    get_registry_ = find.method(env->GetObjectClass(activity), "getActivityResultRegistry",
                                "()Landroidx/activity/result/ActivityResultRegistry;");

    jclass intent = find.load("android.content.Intent");
    intent_class_ = jni::Global(vm, env, intent);
    intent_new_ = find.method(intent, "<init>", "(Ljava/lang/String;)V");
    intent_set_type_ =
        find.method(intent, "setType", "(Ljava/lang/String;)Landroid/content/Intent;");
    intent_get_data_ = find.method(intent, "getData", "()Landroid/net/Uri;");
    intent_resolve_activity_ =
        find.method(intent, "resolveActivity",
                    "(Landroid/content/pm/PackageManager;)Landroid/content/ComponentName;");
    // Object's method ID serves for a Uri as well, since the call dispatches on the real object.
    // The Uri lookup after it drops its ID and only records a miss.
    to_string_ = find.method(find.load("java.lang.Object"), "toString", "()Ljava/lang/String;");
    find.method(find.load("android.net.Uri"), "toString", "()Ljava/lang/String;");

    jclass proxy = find.load("java.lang.reflect.Proxy");
    proxy_class_ = jni::Global(vm, env, proxy);
    new_proxy_ = find.static_method(proxy, "newProxyInstance",
                                    "(Ljava/lang/ClassLoader;[Ljava/lang/Class;"
                                    "Ljava/lang/reflect/InvocationHandler;)Ljava/lang/Object;");
    callback_interface_ =
        jni::Global(vm, env, find.load("androidx.activity.result.ActivityResultCallback"));
    // Nothing here calls this method; the lookup makes a changed callback interface show up in
    // missing().
    find.method(callback_interface_.cls(), "onActivityResult", "(Ljava/lang/Object;)V");

    jclass start = find.load("androidx.activity.result.contract."
                             "ActivityResultContracts$StartActivityForResult");
    start_for_result_class_ = jni::Global(vm, env, start);
    start_for_result_new_ = find.method(start, "<init>", "()V");
    jclass request =
        find.load("androidx.activity.result.contract.ActivityResultContracts$RequestPermission");
    request_permission_class_ = jni::Global(vm, env, request);
    request_permission_new_ = find.method(request, "<init>", "()V");
    // Needed only as a type inside the signature of register, so it is loaded just to have its
    // absence reported by name.
    find.load(CONTRACT);

    registry_register_ =
        find.method(find.load("androidx.activity.result.ActivityResultRegistry"), "register",
                    "(Ljava/lang/String;Landroidx/activity/result/contract/ActivityResultContract;"
                    "Landroidx/activity/result/ActivityResultCallback;)"
                    "Landroidx/activity/result/ActivityResultLauncher;");
    jclass launcher = find.load("androidx.activity.result.ActivityResultLauncher");
    launcher_launch_ = find.method(launcher, "launch", "(Ljava/lang/Object;)V");
    launcher_unregister_ = find.method(launcher, "unregister", "()V");
    jclass result = find.load("androidx.activity.result.ActivityResult");
    result_code_ = find.method(result, "getResultCode", "()I");
    result_data_ = find.method(result, "getData", "()Landroid/content/Intent;");
    boolean_value_ = find.method(find.load("java.lang.Boolean"), "booleanValue", "()Z");
    missing_ << find.missing();
}

// Work queued on the activity's thread refers to this object, and what is
// still registered must be given back there: one last hop does both, since
// that thread runs its work in order.
JniActivity::~JniActivity() {
    // Lives on this stack and is used by the queued lambda, so the destructor may not return
    // before that lambda has run. If this already is the UI thread, runOnUiThread runs the work at
    // once and acquire() finds the permit waiting.
    QSemaphore done;
    const bool queued = post([this, &done] {
        // unregister() erases the entry, so begin() is read afresh each turn instead of advancing
        // an iterator that has become invalid.
        while (!registered_.empty())
            unregister(registered_.begin()->first);
        done.release();
    });
    // A refused post never runs its lambda, so waiting would hang; the entries are given back on
    // the current thread instead.
    if (queued)
        done.acquire();
    else
        while (!registered_.empty())
            unregister(registered_.begin()->first);
}

// Wraps `call` in a new NativeCall and returns it as a local reference, so the caller needs a
// frame. From then on the Call is freed through the Java object's release; null means nothing was
// kept.
jobject JniActivity::native_call(JNIEnv* env, jni::Call call, bool once) const {
    if (!native_call_new_)
        return nullptr;
    // The Call must outlive this function, so it moves to the heap and Java holds its address as a
    // plain long.
    auto* handle = new jni::Call(std::move(call));
    jobject object = env->NewObject(native_call_class_.cls(), native_call_new_,
                                    reinterpret_cast<jlong>(handle), jboolean(once));
    if (jni::failed(env) || !object) {
        // No Java object took over the address, so this is the last chance to free it.
        delete handle;
        return nullptr;
    }
    return object;
}

void JniActivity::run_on_ui_thread(std::function<void()> work) {
    post(std::move(work));
}

// Makes a one-shot NativeCall around `work` and hands it to runOnUiThread. On false the work has
// been dropped, and the destructor relies on that to choose its fallback.
bool JniActivity::post(std::function<void()> work) {
    JNIEnv* env = jni::env(vm_);
    if (!env || !run_on_ui_thread_)
        return false;
    jni::LocalFrame frame(env);
    jobject runnable = native_call(
        env, [work = std::move(work)](JNIEnv*, jobject) { work(); }, true);
    if (!runnable)
        return false;
    env->CallVoidMethod(activity_.get(), run_on_ui_thread_, runnable);
    if (!jni::failed(env))
        return true;
    // Java refused the Runnable, so it is released by hand to free the Call. The exception was
    // cleared just before, as JNI forbids ordinary calls while one is pending.
    env->CallVoidMethod(runnable, native_call_release_);
    jni::failed(env);
    return false;
}

// Returns a local reference that lives in the caller's frame, or null if any step threw.
// launch_input() accepts that null and answers false.
jobject JniActivity::new_intent(JNIEnv* env, const Intent& intent) const {
    if (!intent_new_ || !intent_set_type_)
        return nullptr;
    jobject made =
        env->NewObject(intent_class_.cls(), intent_new_, jni::string(env, intent.action));
    if (jni::failed(env) || !made)
        return nullptr;
    // An empty type leaves the intent's type unset instead of setting it to an empty string.
    // setType returns the intent itself, which JNI delivers as a second local reference, deleted
    // here.
    if (!intent.type.isEmpty()) {
        env->DeleteLocalRef(
            env->CallObjectMethod(made, intent_set_type_, jni::string(env, intent.type)));
        if (jni::failed(env))
            return nullptr;
    }
    return made;
}

bool JniActivity::resolves(const Intent& intent) const {
    JNIEnv* env = jni::env(vm_);
    if (!env || !get_package_manager_ || !intent_resolve_activity_)
        return false;
    jni::LocalFrame frame(env);
    jobject made = new_intent(env, intent);
    if (!made)
        return false;
    jobject manager = env->CallObjectMethod(activity_.get(), get_package_manager_);
    if (jni::failed(env) || !manager)
        return false;
    // resolveActivity gives null when no activity can handle the intent, so an ordinary null and
    // an exception both end as false.
    jobject component = env->CallObjectMethod(made, intent_resolve_activity_, manager);
    return !jni::failed(env) && component;
}

// Builds the contract, the native handler and the proxy, then registers them under `key`. Returns
// a positive id, or 0 when a step failed. The caller must hold a local frame, because the
// intermediate objects are left to it.
int JniActivity::register_contract(JNIEnv* env, const QString& key, jclass contract_class,
                                   jni::Call on_result) {
    if (!get_registry_ || !registry_register_ || !new_proxy_ || !contract_class)
        return 0;
    // Compares the reference itself, which works because the callers pass cls() of the stored
    // globals. Any other class is taken for the permission contract, so a third contract needs its
    // own branch here.
    jmethodID make = contract_class == start_for_result_class_.cls() ? start_for_result_new_
                                                                     : request_permission_new_;
    if (!make)
        return 0;
    jobject contract = env->NewObject(contract_class, make);
    if (jni::failed(env) || !contract)
        return 0;
    jobject registry = env->CallObjectMethod(activity_.get(), get_registry_);
    if (jni::failed(env) || !registry)
        return 0;
    // Not one-shot: a launcher can be launched repeatedly, so the handler has to survive the first
    // result. unregister() releases it.
    jobject call = native_call(env, std::move(on_result), false);
    if (!call)
        return 0;
    // The class of a Class object is java.lang.Class, so this makes the Class[] of one element
    // that newProxyInstance expects.
    jobjectArray interfaces = env->NewObjectArray(1, env->GetObjectClass(callback_interface_.get()),
                                                  callback_interface_.get());
    jobject callback = jni::failed(env)
                           ? nullptr
                           : env->CallStaticObjectMethod(proxy_class_.cls(), new_proxy_,
                                                         loader_.get(), interfaces, call);
    jobject launcher = !jni::failed(env) && callback
                           ? env->CallObjectMethod(registry, registry_register_,
                                                   jni::string(env, key), contract, callback)
                           : nullptr;
    // Until a launcher exists nothing is stored in registered_, so the handler must be released
    // here or its Call would leak.
    if (jni::failed(env) || !launcher) {
        env->CallVoidMethod(call, native_call_release_);
        jni::failed(env);
        return 0;
    }
    // Ids start at 1 and are not reused after unregister: the first two registrations get 1 and 2,
    // leaving 0 free to mean failure.
    const int id = next_launcher_++;
    registered_.emplace(
        id, Registered{key, jni::Global(vm_, env, launcher), jni::Global(vm_, env, call)});
    return id;
}

// Keeps as much as could be read: with a null intent or Uri, as when the user cancels, the code is
// kept and data stays at its default. An exception from getResultCode or toString yields a default
// Result instead.
AndroidActivity::Result JniActivity::result_of(JNIEnv* env, jobject activity_result) const {
    Result result;
    if (!activity_result)
        return result;
    result.code = env->CallIntMethod(activity_result, result_code_);
    if (jni::failed(env))
        return {};
    jobject intent = env->CallObjectMethod(activity_result, result_data_);
    if (jni::failed(env) || !intent)
        return result;
    jobject uri = env->CallObjectMethod(intent, intent_get_data_);
    if (jni::failed(env) || !uri)
        return result;
    auto address = static_cast<jstring>(env->CallObjectMethod(uri, to_string_));
    if (jni::failed(env))
        return {};
    result.data = jni::string(env, address);
    return result;
}

int JniActivity::register_for_result(const QString& key,
                                     std::function<void(const Result&)> callback) {
    JNIEnv* env = jni::env(vm_);
    if (!env)
        return 0;
    jni::LocalFrame frame(env);
    // The lambda holds `this`, so the registration must be gone before the object is; the
    // destructor sees to that. Its inner frame frees the references of each delivery separately.
    return register_contract(env, key, start_for_result_class_.cls(),
                             [this, callback = std::move(callback)](JNIEnv* env, jobject value) {
                                 jni::LocalFrame frame(env);
                                 callback(result_of(env, value));
                             });
}

// Takes a null input as failure, so callers can pass a freshly made object unchecked. An exception
// from launch, such as no activity being found, also becomes false.
bool JniActivity::launch_input(int launcher, jobject input) {
    const auto found = registered_.find(launcher);
    JNIEnv* env = jni::env(vm_);
    if (found == registered_.end() || !env || !input || !launcher_launch_)
        return false;
    env->CallVoidMethod(found->second.launcher.get(), launcher_launch_, input);
    return !jni::failed(env);
}

bool JniActivity::launch(int launcher, const Intent& intent) {
    JNIEnv* env = jni::env(vm_);
    if (!env)
        return false;
    jni::LocalFrame frame(env);
    return launch_input(launcher, new_intent(env, intent));
}

// An unknown or already removed id is ignored. The launcher goes first so that no new result can
// reach the handler, then the handler is released, and the entry with its two global references is
// erased last.
void JniActivity::unregister(int launcher) {
    const auto found = registered_.find(launcher);
    JNIEnv* env = jni::env(vm_);
    if (found == registered_.end() || !env)
        return;
    if (launcher_unregister_)
        env->CallVoidMethod(found->second.launcher.get(), launcher_unregister_);
    jni::failed(env);
    // The proxy's native half goes once a result that is being delivered returns.
    env->CallVoidMethod(found->second.call.get(), native_call_release_);
    jni::failed(env);
    registered_.erase(found);
}

bool JniActivity::request_permission(const QString& permission,
                                     std::function<void(bool)> answered) {
    JNIEnv* env = jni::env(vm_);
    if (!env || !answered)
        return false;
    const QString key = QStringLiteral("zorvik.permission ") + permission;
    for (const auto& [id, registered] : registered_)
        if (registered.key == key)
            return true; // the pending request's answer serves this one too
    jni::LocalFrame frame(env);
    // The lambda is built before its id exists, so both share this int. It is 0 during
    // registration and holds the real id by the time an answer arrives.
    auto launcher = std::make_shared<int>(0);
    *launcher = register_contract(
        env, key, request_permission_class_.cls(),
        [this, launcher, answered = std::move(answered)](JNIEnv* env, jobject value) {
            const bool granted = value && env->CallBooleanMethod(value, boolean_value_);
            jni::failed(env);
            // Unregistering before answering frees the key, so `answered` may ask for the same
            // permission again and get a new request.
            unregister(*launcher);
            answered(granted);
        });
    if (*launcher == 0)
        return false;
    if (launch_input(*launcher, jni::string(env, permission)))
        return true;
    // A leftover entry would look like a pending request, and later calls for this permission
    // would return true without asking the user.
    unregister(*launcher);
    return false;
}
