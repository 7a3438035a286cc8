/*
 * Answers the app's questions about the Android system through JNI and turns system events into Qt
 * signals. The constructor looks up the Java classes, methods and fields once and collects the
 * names it could not find; the later calls test the ids they rely on and fall back to Qt's own
 * answer, a neutral value or false. Calls into Java run inside a local frame and ask jni::failed()
 * before a result is used. Application state changes arrive through a connection made in the
 * constructor, close and back through an event filter on the window given to watch_window().
 */
#include "android_os.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// android.view.WindowInsets.Type masks.
constexpr int STATUS_BARS = 1;
constexpr int NAVIGATION_BARS = 2;
constexpr int CAPTION_BAR = 4;
// Kept out of safe_area(), whose mask is 1 | 2 | 4 | 128 = 135, so an open keyboard does not count
// as a bar there. keyboard_height() asks for it alone.
constexpr int IME = 8;
constexpr int DISPLAY_CUTOUT = 128;

// Device pixels for one Qt pixel. Android's insets come in device pixels, so Qt's sizes are
// multiplied by this before the two are compared. Without a window the primary screen decides, and
// without a screen it is 1.
double pixel_ratio(const QWidget* window) {
    if (window)
        return window->devicePixelRatioF();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

AndroidOs::AndroidOs(JavaVM* vm, jobject activity, QObject* parent)
    : Os(parent), activity_(std::make_unique<JniActivity>(vm, activity)) {
    // Depends on what the activity wrapper itself lacks, so a name missing from the lookups below
    // does not turn it off.
    picker_ready_ = activity_->missing().isEmpty();
    JNIEnv* env = jni::env(vm);
    // The classes loaded below are local references that end with this frame. Those needed later
    // go into a jni::Global; method and field ids are no references and are stored as they are.
    jni::LocalFrame frame(env, 64);
    jni::Lookup find(env, activity_->loader());

    // Read before the inset lookups, which depend on the version.
    jclass version = find.load("android.os.Build$VERSION");
    if (jfieldID sdk = find.static_field(version, "SDK_INT", "I"))
        sdk_int_ = env->GetStaticIntField(version, sdk);

    // An activity is a Context, so these ids are later called on the activity object.
    jclass context = find.load("android.content.Context");
    check_self_permission_ = find.method(context, "checkSelfPermission", "(Ljava/lang/String;)I");
    get_system_service_ =
        find.method(context, "getSystemService", "(Ljava/lang/String;)Ljava/lang/Object;");
    find.static_field(context, "VIBRATOR_SERVICE", "Ljava/lang/String;");
    vibrate_ = find.method(find.load("android.os.Vibrator"), "vibrate", "(J)V");

    // The three steps font_scale() follows: resources, configuration, then the fontScale field.
    get_resources_ = find.method(context, "getResources", "()Landroid/content/res/Resources;");
    get_configuration_ = find.method(find.load("android.content.res.Resources"), "getConfiguration",
                                     "()Landroid/content/res/Configuration;");
    font_scale_ = find.field(find.load("android.content.res.Configuration"), "fontScale", "F");

    jclass environment = find.load("android.os.Environment");
    // A static call needs the class as well as the method id, so the class is kept beyond this
    // frame.
    environment_ = jni::Global(vm, env, environment);
    public_directory_ = find.static_method(environment, "getExternalStoragePublicDirectory",
                                           "(Ljava/lang/String;)Ljava/io/File;");
    if (jfieldID pictures =
            find.static_field(environment, "DIRECTORY_PICTURES", "Ljava/lang/String;"))
        pictures_name_ = jni::Global(vm, env, env->GetStaticObjectField(environment, pictures));
    absolute_path_ =
        find.method(find.load("java.io.File"), "getAbsolutePath", "()Ljava/lang/String;");

    // root_insets() walks these three in turn: activity to window, window to decor view, decor
    // view to insets.
    get_window_ =
        find.method(find.load("android.app.Activity"), "getWindow", "()Landroid/view/Window;");
    get_decor_view_ =
        find.method(find.load("android.view.Window"), "getDecorView", "()Landroid/view/View;");
    root_insets_ = find.method(find.load("android.view.View"), "getRootWindowInsets",
                               "()Landroid/view/WindowInsets;");
    jclass window_insets = find.load("android.view.WindowInsets");
    // The way to the insets for when insets() has no answer, as on versions before 30.
    legacy_left_ = find.method(window_insets, "getSystemWindowInsetLeft", "()I");
    legacy_top_ = find.method(window_insets, "getSystemWindowInsetTop", "()I");
    legacy_right_ = find.method(window_insets, "getSystemWindowInsetRight", "()I");
    legacy_bottom_ = find.method(window_insets, "getSystemWindowInsetBottom", "()I");
    // WindowInsets.getInsets(int) exists from API level 30. Looking it up on an older system would
    // report a name as missing that nobody there needs.
    if (sdk_int_ >= 30) {
        get_insets_ = find.method(window_insets, "getInsets", "(I)Landroid/graphics/Insets;");
        jclass insets = find.load("android.graphics.Insets");
        inset_left_ = find.field(insets, "left", "I");
        inset_top_ = find.field(insets, "top", "I");
        inset_right_ = find.field(insets, "right", "I");
        inset_bottom_ = find.field(insets, "bottom", "I");
    }

    // A class of the app, not of the system, so it has to be found through the activity's class
    // loader that `find` was given.
    jclass installer = find.load("com.zorvik.platformupdate.PlatformInstaller");
    installer_ = jni::Global(vm, env, installer);
    installer_open_ =
        find.static_method(installer, "open", "(Landroid/app/Activity;Ljava/lang/String;)Z");
    missing_ = activity_->missing() + find.missing();

    auto notifications = std::make_unique<JniNotifications>(vm, activity, activity_->loader());
    // The names are taken before the pointer is moved away. An incomplete notifications object is
    // dropped, so notifications_ is set only when all its lookups succeeded.
    missing_ << notifications->missing();
    if (notifications->missing().isEmpty())
        notifications_ = std::move(notifications);

    // Without a QGuiApplication at this point the cast gives null and no paused, resumed or
    // exiting signal is ever connected, so the application must be created first.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    // An inactive app may still be on screen, for instance behind a system dialog,
                    // so that state is neither background nor foreground and changes nothing.
                    const bool background =
                        state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden;
                    if (state != Qt::ApplicationActive && !background)
                        return;
                    // Reports changes only: suspended followed by hidden gives one paused(), and
                    // active after a mere inactive gives no resumed().
                    if (background == paused_)
                        return;
                    paused_ = background;
                    if (background)
                        emit paused();
                    else
                        emit resumed();
                });
        connect(app, &QCoreApplication::aboutToQuit, this, &Os::exiting);
    }
}

AndroidOs::~AndroidOs() = default;

QStringList AndroidOs::missing() const {
    return missing_;
}

// The insets of the given types in device pixels. No value means the system could not be asked (an
// older version, a missing id, a window not yet attached); margins of 0 are a real answer, and
// callers treat the two differently.
std::optional<QMargins> AndroidOs::insets(int types) const {
    if (sdk_int_ < 30 || !get_insets_ || !inset_bottom_ || !get_window_ || !get_decor_view_ ||
        !root_insets_)
        return std::nullopt;
    JNIEnv* env = jni::env(activity_->vm());
    jni::LocalFrame frame(env);
    jobject root = root_insets(env);
    jobject found = root ? env->CallObjectMethod(root, get_insets_, jint(types)) : nullptr;
    if (jni::failed(env) || !found)
        return std::nullopt;
    return QMargins(env->GetIntField(found, inset_left_), env->GetIntField(found, inset_top_),
                    env->GetIntField(found, inset_right_), env->GetIntField(found, inset_bottom_));
}

// Insets without a choice of types. If one side fails the result is empty margins, not a mix of
// read and unread sides.
QMargins AndroidOs::legacy_insets() const {
    if (!get_window_ || !get_decor_view_ || !root_insets_ || !legacy_bottom_)
        return {};
    JNIEnv* env = jni::env(activity_->vm());
    jni::LocalFrame frame(env);
    jobject root = root_insets(env);
    if (!root)
        return {};
    int sides[4] = {};
    // In the order QMargins takes its arguments: left, top, right, bottom.
    const jmethodID getters[4] = {legacy_left_, legacy_top_, legacy_right_, legacy_bottom_};
    for (int i = 0; i < 4; ++i) {
        sides[i] = env->CallIntMethod(root, getters[i]);
        if (jni::failed(env))
            return {};
    }
    return QMargins(sides[0], sides[1], sides[2], sides[3]);
}

// The decor view's root insets, a local reference; none before the window is attached.
jobject AndroidOs::root_insets(JNIEnv* env) const {
    // The caller must have tested the three ids and opened a local frame; the returned reference
    // is valid only as long as that frame.
    jobject window = env->CallObjectMethod(activity_->object(), get_window_);
    if (jni::failed(env) || !window)
        return nullptr;
    jobject decor = env->CallObjectMethod(window, get_decor_view_);
    if (jni::failed(env) || !decor)
        return nullptr;
    jobject root = env->CallObjectMethod(decor, root_insets_);
    return jni::failed(env) ? nullptr : root;
}

// The larger of two reports in device pixels. With Qt giving 280 at a ratio of 2.75, that is 770;
// an IME inset of 900 over a navigation bar of 126 gives 774, which wins. With the keyboard hidden
// the second is 0 - 126, and the result stays 0.
int AndroidOs::keyboard_height() const {
    const QInputMethod* input = QGuiApplication::inputMethod();
    int height = input && input->isVisible()
                     ? int(input->keyboardRectangle().height() * pixel_ratio(window_))
                     : 0;
    // The keyboard's inset includes the navigation bar under it.
    if (const auto ime = insets(IME))
        height = std::max(height, ime->bottom() - navigation_inset());
    return std::max(0, height);
}

void AndroidOs::hide_keyboard() {
    if (QInputMethod* input = QGuiApplication::inputMethod())
        input->hide();
}

QMargins AndroidOs::safe_area() const {
    // Falls back only when there is no answer; a window with no bars returns its zero margins from
    // here.
    if (const auto bars = insets(STATUS_BARS | NAVIGATION_BARS | CAPTION_BAR | DISPLAY_CUTOUT))
        return *bars;
    return legacy_insets();
}

// In device pixels, like the insets. A window of 400 x 800 at a ratio of 2.5 gives 1000 x 2000.
// Before watch_window() has set a window the primary screen's size stands in, and without a screen
// the size is invalid.
QSize AndroidOs::window_size() const {
    const double ratio = pixel_ratio(window_);
    if (window_)
        return window_->size() * ratio;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() * ratio : QSize();
}

// Reads 0 when the insets cannot be asked, so keyboard_height() then subtracts nothing.
int AndroidOs::navigation_inset() const {
    const auto bars = insets(NAVIGATION_BARS);
    return bars ? bars->bottom() : 0;
}

// Read each time: the user may change the text size while the app runs.
double AndroidOs::font_scale() const {
    if (!get_resources_ || !get_configuration_ || !font_scale_)
        return 1;
    JNIEnv* env = jni::env(activity_->vm());
    jni::LocalFrame frame(env);
    jobject resources = env->CallObjectMethod(activity_->object(), get_resources_);
    if (jni::failed(env) || !resources)
        return 1;
    jobject configuration = env->CallObjectMethod(resources, get_configuration_);
    if (jni::failed(env) || !configuration)
        return 1;
    // The result stays between 1 and 2: 0.85 gives 1, 1.5 passes unchanged and 2.5 gives 2.
    const double scale = env->GetFloatField(configuration, font_scale_);
    // Not a number, or a size smaller than the theme's own, reads as the theme's.
    return scale >= 1 ? std::min(scale, 2.0) : 1.0;
}

// Asks Android for the shared pictures folder. A missing id, an exception or a null on the way
// leads to Qt's own location at the end.
QString AndroidOs::pictures_dir() const {
    JNIEnv* env = jni::env(activity_->vm());
    if (env && public_directory_ && pictures_name_ && absolute_path_) {
        jni::LocalFrame frame(env);
        jobject folder = env->CallStaticObjectMethod(environment_.cls(), public_directory_,
                                                     pictures_name_.get());
        jobject path =
            !jni::failed(env) && folder ? env->CallObjectMethod(folder, absolute_path_) : nullptr;
        if (!jni::failed(env) && path)
            return jni::string(env, static_cast<jstring>(path));
    }
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

bool AndroidOs::open_file(const QString& path) {
    // fromLocalFile() escapes the path, so a '#' or '%' in a file name is not read as part of the
    // URL's syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool AndroidOs::permission_granted(const QString& permission) const {
    JNIEnv* env = jni::env(activity_->vm());
    if (!env || !check_self_permission_)
        return false;
    jni::LocalFrame frame(env);
    const jint answer = env->CallIntMethod(activity_->object(), check_self_permission_,
                                           jni::string(env, permission));
    // A call that threw may leave 0 behind, which would read as granted, so the failure is asked
    // first.
    return !jni::failed(env) && answer == 0; // PackageManager.PERMISSION_GRANTED
}

// Returns at once; the answer arrives later as permission_answered().
void AndroidOs::request_permission(const QString& permission) {
    // The answer crosses back from the activity's thread to the app's.
    QPointer<AndroidOs> self(this);
    auto answered = [self, permission](bool granted) {
        // Queued on the application object and not on `self`, which may be gone by the time the
        // activity's thread answers. The pointer is tested once the call runs on the app's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, permission, granted] {
                if (self)
                    emit self->permission_answered(permission, granted);
            },
            Qt::QueuedConnection);
    };
    JniActivity* activity = activity_.get();
    activity->run_on_ui_thread([activity, permission, answered] {
        // A request that cannot start counts as refused, so whoever waits for the signal still
        // gets an answer.
        if (!activity->request_permission(permission, answered))
            answered(false);
    });
}

// Gives a local reference, so the caller needs an open frame; null when the lookup or the call
// failed.
jobject AndroidOs::system_service(JNIEnv* env, const char* name) const {
    if (!get_system_service_)
        return nullptr;
    jobject service = env->CallObjectMethod(activity_->object(), get_system_service_,
                                            jni::string(env, QString::fromLatin1(name)));
    return jni::failed(env) ? nullptr : service;
}

void AndroidOs::vibrate(int ms) {
    JNIEnv* env = jni::env(activity_->vm());
    if (!env || !vibrate_ || ms <= 0)
        return;
    jni::LocalFrame frame(env);
    if (jobject vibrator = system_service(env, "vibrator")) {
        env->CallVoidMethod(vibrator, vibrate_, jlong(ms));
        // The result does not matter here, but an exception from the call, such as a missing
        // vibrate permission, must not stay pending for the next JNI call.
        jni::failed(env);
    }
}

// True only when the Java side returned true without throwing.
bool AndroidOs::open_installer(const QString& path) {
    JNIEnv* env = jni::env(activity_->vm());
    if (!env || !installer_open_)
        return false;
    jni::LocalFrame frame(env);
    const bool opened = env->CallStaticBooleanMethod(installer_.cls(), installer_open_,
                                                     activity_->object(), jni::string(env, path));
    return !jni::failed(env) && opened;
}

// From here on closing the last window does not end the app; it takes a call such as quit().
void AndroidOs::disable_auto_quit() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

// Watches one window at a time: the old one loses the filter first, and null ends the watching.
// The same window also supplies the pixel ratio and window_size().
void AndroidOs::watch_window(QWidget* window) {
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_)
        window_->installEventFilter(this);
}

void AndroidOs::quit() {
    // Set first, because quitting may send the window a close event, and eventFilter() would
    // refuse it and so stop the quit.
    quitting_ = true;
    QCoreApplication::quit();
}

// Back is taken on release, as Android does; a back key the app does not
// take would make Qt finish the activity.
bool AndroidOs::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Close && !quitting_) {
            // The event is refused as well as filtered: a close event starts out accepted, and the
            // window would close on that alone. What happens next is up to the receiver of
            // close_requested().
            event->ignore();
            emit close_requested();
            return true;
        }
        // Press and release are both swallowed but only the release emits, so one tap on back
        // gives one back_requested().
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        if (key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Back) {
            if (event->type() == QEvent::KeyRelease)
                emit back_requested();
            return true;
        }
    }
    return Os::eventFilter(watched, event);
}
