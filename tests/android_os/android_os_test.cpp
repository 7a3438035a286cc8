/*
 * Runs AndroidOs, AndroidGallery and the notification module against a JVM in this process and
 * compares the log of what reached the Java side with the expected lines. The JVM is made once in
 * initTestCase and shared through vm and env. A test gets a reset phone and an activity from
 * activity(sdk), scripts the phone with phone_call, acts on the C++ side, and reads the log with
 * calls(). Where the work goes through the phone's UI thread, settle() comes between the action
 * and the reading.
 */
#include "android_gallery/android_gallery.h"
#include "android_os/android_os.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>

#include <jni.h>

#include <thread>

// The JNI layer against a real JVM whose Android, androidx and companion
// classes are stand-ins with the names and signatures of the real ones
// (checked against the real class files by scripts/test-android). They
// record what they were asked in zorvik.standin.Phone, whose UI thread plays
// the activity's.
namespace {

// Both are null until initTestCase has run. A JNIEnv belongs to one thread, here the one that made
// the JVM, so another thread must get its own from vm.
JavaVM* vm = nullptr;
JNIEnv* env = nullptr;

// FindClass gives a local reference, so the class is turned into a global one before a static
// keeps it. The static is filled on the first call, which must come after initTestCase.
jclass phone() {
    static jclass cls =
        static_cast<jclass>(env->NewGlobalRef(env->FindClass("zorvik/standin/Phone")));
    return cls;
}

// The arguments go to Java as C varargs, and nothing converts them to what the signature says.
// Callers therefore cast: a J needs a jlong, since a plain int would be read at the wrong width.
// The QVERIFY returns only from this helper; the test is marked failed, but its next line still
// runs.
void phone_call(const char* name, const char* signature, ...) {
    va_list arguments;
    va_start(arguments, signature);
    env->CallStaticVoidMethodV(phone(), env->GetStaticMethodID(phone(), name, signature),
                               arguments);
    va_end(arguments);
    QVERIFY(!jni::failed(env));
}

jstring text(const QString& value) {
    return jni::string(env, value);
}

// Reading the log also empties it, so a second call in a test returns only what was logged since
// the first.
QStringList calls() {
    auto taken = static_cast<jobjectArray>(env->CallStaticObjectMethod(
        phone(), env->GetStaticMethodID(phone(), "take", "()[Ljava/lang/String;")));
    QStringList result;
    // JNI allows hardly any call while an exception is pending, so this is checked before the
    // array is touched. The odd entry makes a comparison fail visibly, where an empty list could
    // match a test that expects silence.
    if (jni::failed(env))
        return {u"(take failed)"_qs};
    for (jsize i = 0; taken && i < env->GetArrayLength(taken); ++i)
        result << jni::string(env, static_cast<jstring>(env->GetObjectArrayElement(taken, i)));
    return result;
}

// Tests call this after picks and permission requests, before they read what those logged.
// Vibrations and calls to the notification module are read without it.
void settle() {
    phone_call("settle", "()V");
}

// A fresh phone of `sdk` with its activity, as a local reference.
jobject activity(int sdk) {
    // The phone is reset first, so that the activity is constructed when the API level is already
    // in place.
    phone_call("reset", "(I)V", jint(sdk));
    jclass cls = env->FindClass("com/zorvik/app/ZorvikActivity");
    return env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
}

} // namespace

// Qt Test runs initTestCase before the other slots, also when a single one is picked on the
// command line. Each test makes its own AndroidOs on a reset phone, so none relies on what another
// left behind.
class AndroidOsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The options hold bare pointers, so the path needs a name that lives until the JVM is
        // made.
        const QByteArray path = QByteArray("-Djava.class.path=") + ZORVIK_STANDINS_JAR;
        // With -Xcheck:jni the JVM checks the arguments of JNI calls, so a wrong reference or a
        // pending exception is reported rather than passing unnoticed.
        JavaVMOption options[] = {{const_cast<char*>(path.constData()), nullptr},
                                  {const_cast<char*>("-Xcheck:jni"), nullptr}};
        // The 2 must match the number of options. JNI_FALSE makes the JVM refuse to start on an
        // option it does not recognise.
        JavaVMInitArgs arguments{JNI_VERSION_1_8, 2, options, JNI_FALSE};
        void* made = nullptr;
        QCOMPARE(JNI_CreateJavaVM(&vm, &made, &arguments), JNI_OK);
        env = static_cast<JNIEnv*>(made);
    }

    void every_class_and_signature_the_layer_calls_is_there_data() {
        QTest::addColumn<int>("sdk");
        QTest::newRow("Android 6") << 23;
        QTest::newRow("Android 14") << 34;
    }
    // Runs on an old and a newer API level, because which Java methods are looked up can depend on
    // it. On failure the message lists the names that were not found.
    void every_class_and_signature_the_layer_calls_is_there() {
        QFETCH(int, sdk);
        AndroidOs os(vm, activity(sdk));
        QVERIFY2(os.missing().isEmpty(), qPrintable(os.missing().join(u", ")));
        QCOMPARE(os.sdk_int(), sdk);
        QVERIFY(os.message_notifications());
        QVERIFY(os.activity());
        QVERIFY(os.mobile());
        QCOMPARE(os.name(), QStringLiteral("Android"));
    }

    // The rows cover the three intents a pick may launch. API 33 goes straight to the photo
    // picker; API 30 first asks whether anything handles PICK and falls back to GET_CONTENT when
    // nothing does.
    void the_photo_picker_goes_through_the_activity_result_registry_data() {
        QTest::addColumn<int>("sdk");
        QTest::addColumn<bool>("pick_resolves");
        QTest::addColumn<QString>("launched");
        QTest::newRow("the system photo picker from Android 13")
            << 33 << false << "launch android.provider.action.PICK_IMAGES image/*";
        QTest::newRow("the pick intent before")
            << 30 << true << "launch android.intent.action.PICK image/*";
        QTest::newRow("get-content when nothing picks")
            << 30 << false << "launch android.intent.action.GET_CONTENT image/*";
    }
    void the_photo_picker_goes_through_the_activity_result_registry() {
        QFETCH(int, sdk);
        QFETCH(bool, pick_resolves);
        QFETCH(QString, launched);
        AndroidOs os(vm, activity(sdk));
        // This has to be set before the pick, which asks at once. Without it the question finds
        // nothing, as in the third row.
        if (pick_resolves)
            phone_call("resolve", "(Ljava/lang/String;)V", text(u"android.intent.action.PICK"_qs));
        AndroidGallery gallery(*os.activity(), os.sdk_int());
        QStringList picked;
        gallery.pick(this, [&picked](const QString& path) { picked << path; });
        settle();
        QStringList expected;
        // From API 33 on the log must hold no resolve line, as the comparison is exact.
        if (sdk < 33)
            expected << u"resolve android.intent.action.PICK"_qs;
        expected << u"register zorvik.avatar StartActivityForResult"_qs << launched;
        QCOMPARE(calls(), expected);

        // The first argument is the activity's result code: -1 is RESULT_OK, 0 is RESULT_CANCELED.
        phone_call(
            "answer", "(ILjava/lang/String;)V", jint(-1),
            text(u"content://media/picker/0/com.android.providers.media.photopicker/media/42"_qs));
        // The answer need not have arrived when phone_call returns, so this keeps the event loop
        // running until it does or the wait times out.
        QTRY_COMPARE(picked.size(), 1);
        QCOMPARE(picked.front(),
                 u"content://media/picker/0/com.android.providers.media.photopicker/media/42"_qs);
        QCOMPARE(calls(), QStringList{u"unregister zorvik.avatar"_qs});
        QVERIFY(!gallery.picking());
    }

    // Three picks in a row on one gallery: cancelled, confirmed without an address, confirmed with
    // one. Only the last may deliver, and each must release its key or the next could not
    // register.
    void a_cancelled_pick_delivers_nothing_and_frees_the_key_for_the_next() {
        AndroidOs os(vm, activity(34));
        AndroidGallery gallery(*os.activity(), os.sdk_int());
        QStringList picked;
        auto receive = [&picked](const QString& path) { picked << path; };
        gallery.pick(this, receive);
        gallery.pick(this, receive); // while the picker is open: ignored
        settle();
        phone_call("answer", "(ILjava/lang/String;)V", jint(0), text(u"content://ignored"_qs));
        QTRY_VERIFY(!gallery.picking());
        // picking() can turn false before the UI thread has logged the unregistering, so the log
        // is read only after this.
        settle();
        QCOMPARE(calls(), (QStringList{u"register zorvik.avatar StartActivityForResult"_qs,
                                       u"launch android.provider.action.PICK_IMAGES image/*"_qs,
                                       u"unregister zorvik.avatar"_qs}));

        gallery.pick(this, receive);
        settle();
        phone_call("answer", "(ILjava/lang/String;)V", jint(-1), nullptr); // OK, no address
        QTRY_VERIFY(!gallery.picking());
        gallery.pick(this, receive);
        settle();
        phone_call("answer", "(ILjava/lang/String;)V", jint(-1), text(u"content://media/7"_qs));
        QTRY_COMPARE(picked, QStringList{u"content://media/7"_qs});
        // The log was emptied after the cancelled pick, so the two registrations and two releases
        // counted here are those of the last two picks.
        const QStringList asked = calls();
        QCOMPARE(asked.count(u"register zorvik.avatar StartActivityForResult"_qs), 2);
        QCOMPARE(asked.count(u"unregister zorvik.avatar"_qs), 2);
        QVERIFY(asked.filter(u"already registered"_qs).isEmpty());
    }

    // The inner block destroys the gallery while its picker is still open; the answer comes only
    // afterwards.
    void a_gallery_gone_with_its_pick_open_gives_the_key_back() {
        AndroidOs os(vm, activity(34));
        {
            AndroidGallery gallery(*os.activity(), os.sdk_int());
            gallery.pick(this, [](const QString&) { QFAIL("delivered to a gone gallery"); });
            settle();
        }
        // Read before any answer is given, so the release must come from the gallery's destruction
        // and not from the late result.
        QCOMPARE(calls().last(), u"unregister zorvik.avatar"_qs);
        phone_call("answer", "(ILjava/lang/String;)V", jint(-1), text(u"content://late"_qs));
        settle();
        // A callback might have been queued to this thread; running the events here would let it
        // reach the QFAIL above.
        QCoreApplication::processEvents();
        QCOMPARE(calls(), QStringList()); // the stale callback stayed harmless
    }

    void a_permission_answer_reaches_the_app_data() {
        QTest::addColumn<bool>("grant");
        QTest::newRow("granted") << true;
        QTest::newRow("refused") << false;
    }
    void a_permission_answer_reaches_the_app() {
        QFETCH(bool, grant);
        const QString permission = u"android.permission.POST_NOTIFICATIONS"_qs;
        AndroidOs os(vm, activity(34));
        QVERIFY(!os.permission_granted(permission));
        QSignalSpy answered(&os, &Os::permission_answered);
        // The second request finds the first still open, so the log has one registration and one
        // launch, and one signal answers both.
        os.request_permission(permission);
        os.request_permission(permission); // one system prompt serves both
        settle();
        QCOMPARE(calls(), (QStringList{u"register zorvik.permission "_qs + permission +
                                           u" RequestPermission"_qs,
                                       u"launch "_qs + permission}));
        // The phone keeps the granted state apart from the prompt's answer. It is set first, so
        // that permission_granted() already agrees when the signal arrives.
        if (grant)
            phone_call("grant", "(Ljava/lang/String;)V", text(permission));
        phone_call("answerPermission", "(Z)V", jboolean(grant));
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered.front(), (QVariantList{permission, grant}));
        QCOMPARE(calls(), QStringList{u"unregister zorvik.permission "_qs + permission});
        QCOMPARE(os.permission_granted(permission), grant);
    }

    void the_notification_module_is_the_companion_class() {
        AndroidOs os(vm, activity(34));
        MessageNotifications* module = os.message_module();
        QVERIFY(module);
        // Scripts the peer that takePeer hands out and the answer "not allowed".
        phone_call("script", "(JZZ)V", jlong(42), jboolean(false), jboolean(true));
        QVERIFY(!module->allowed());
        // The phone logs the certificate's length, not its text: the line given here has 27
        // characters. The last number does not fit in 32 bits, so a jint on the way would turn
        // 9000000001 into 410065409 and the log would differ.
        module->start(u"https://zorvik.example"_qs, u"-----BEGIN CERTIFICATE-----"_qs,
                      u"token-1"_qs, 9000000001);
        module->viewing(42);
        module->viewing(-1);
        // A peer is handed out once; the second call gets 0, which stands for none.
        QCOMPARE(module->take_peer(9000000001), 42);
        QCOMPARE(module->take_peer(9000000001), 0);
        // Text beyond ASCII shows whether strings cross into Java and back unharmed.
        module->message_arrived(42, u"鲍勃"_qs, u"来一局？"_qs);
        module->open_settings();
        module->stop();
        QCOMPARE(
            calls(),
            (QStringList{u"allowed"_qs, u"start https://zorvik.example 27 token-1 9000000001"_qs,
                         u"viewing 42"_qs, u"viewing -1"_qs, u"takePeer 9000000001"_qs,
                         u"takePeer 9000000001"_qs, u"messageArrived 42 鲍勃 来一局？"_qs,
                         u"openSettings"_qs, u"stop"_qs}));
    }

    void vibration_pictures_and_the_installer_go_to_the_system() {
        AndroidOs os(vm, activity(34));
        os.vibrate(40);
        // A vibration of zero length must not reach the system: the log expected below has only
        // the one of 40.
        os.vibrate(0);
        QCOMPARE(os.pictures_dir(), u"/storage/emulated/0/Pictures"_qs);
        const QString apk = u"/data/user/0/com.zorvik.app/files/platform-update.apk"_qs;
        QVERIFY(os.open_installer(apk));
        // From here the phone refuses to open the installer. The attempt is still logged, and
        // open_installer passes the refusal on as false.
        phone_call("script", "(JZZ)V", jlong(0), jboolean(true), jboolean(false));
        QVERIFY(!os.open_installer(apk));
        QCOMPARE(calls(), (QStringList{u"vibrate 40"_qs, u"open installer "_qs + apk,
                                       u"open installer "_qs + apk}));
    }

    // The phone takes a type mask and then left, top, right and bottom. The layer asks for the
    // keyboard, the navigation bar and the safe area with separate masks, so each is scripted on
    // its own.
    void window_insets_come_from_the_decor_view_from_api_30() {
        AndroidOs os(vm, activity(34));
        phone_call("inset", "(IIIII)V", jint(8), jint(0), jint(0), jint(0), jint(900)); // ime
        phone_call("inset", "(IIIII)V", jint(2), jint(0), jint(0), jint(0), jint(126)); // nav
        // The mask is the union of status bar, navigation bar, caption bar and display cutout, 135
        // in all. The safe area is read as one combined inset and not added up from its parts.
        phone_call("inset", "(IIIII)V", jint(1 | 2 | 4 | 128), jint(0), jint(88), jint(0),
                   jint(126));
        QCOMPARE(os.safe_area(), QMargins(0, 88, 0, 126));
        QCOMPARE(os.navigation_inset(), 126);
        // The keyboard's inset is measured from the window's bottom edge and includes the
        // navigation bar, so 900 - 126 = 774 is what the keyboard itself covers.
        QCOMPARE(os.keyboard_height(), 900 - 126);

        phone_call("inset", "(IIIII)V", jint(8), jint(0), jint(0), jint(0), jint(0)); // closed
        // 0 - 126 would be negative; the height stops at 0.
        QCOMPARE(os.keyboard_height(), 0); // the navigation bar alone is no keyboard

        phone_call("detach", "()V");
        QCOMPARE(os.keyboard_height(), 0);
        QCOMPARE(os.navigation_inset(), 0);
        QCOMPARE(os.safe_area(), QMargins());
    }

    // The scale is percent / 100 held between 1 and 2: 130 gives 1.3, while 85 is raised to 1.0
    // and 300 cut to 2.0.
    void the_text_size_is_the_configurations_font_scale_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("scale");
        QTest::newRow("normal") << 100 << 1.0;
        QTest::newRow("larger") << 130 << 1.3;
        QTest::newRow("smaller stays at the theme's size") << 85 << 1.0;
        QTest::newRow("huge stops at twice") << 300 << 2.0;
    }
    void the_text_size_is_the_configurations_font_scale() {
        QFETCH(int, percent);
        QFETCH(double, scale);
        AndroidOs os(vm, activity(34));
        QCOMPARE(os.font_scale(), 1.0);
        phone_call("textSize", "(I)V", jint(percent));
        // Android keeps the font scale as a 32-bit float, so 1.3 comes back as about 1.29999995.
        // QCOMPARE on doubles is stricter than that.
        QVERIFY(qAbs(os.font_scale() - scale) < 1e-6);
    }

    // Insets by type exist from API 30. On 29 the scripted keyboard of 900 must have no effect,
    // and the navigation inset stays 0 although the legacy bottom is 96.
    void below_api_30_only_the_legacy_insets_count() {
        AndroidOs os(vm, activity(29));
        phone_call("inset", "(IIIII)V", jint(8), jint(0), jint(0), jint(0), jint(900));
        phone_call("legacy", "(IIII)V", jint(0), jint(72), jint(0), jint(96));
        QCOMPARE(os.safe_area(), QMargins(0, 72, 0, 96));
        QCOMPARE(os.navigation_inset(), 0);
        QCOMPARE(os.keyboard_height(), 0);
        QVERIFY(calls().filter(u"insets"_qs).isEmpty());
    }

    // Android aborts the app when a thread ends still attached to Java.
    void a_thread_the_layer_attached_is_detached_as_it_ends() {
        AndroidOs os(vm, activity(34));
        jclass thread = env->FindClass("java/lang/Thread");
        jmethodID count = env->GetStaticMethodID(thread, "activeCount", "()I");
        // Counted after the phone is set up, so threads it may have started are in both figures
        // and only the worker makes a difference.
        const jint before = env->CallStaticIntMethod(thread, count);
        jint during = 0;
        std::thread worker([&] {
            os.vibrate(5);
            // The worker needs its own JNIEnv; the global one belongs to the test's thread.
            JNIEnv* own = jni::env(vm);
            during = own->CallStaticIntMethod(
                own->FindClass("java/lang/Thread"),
                own->GetStaticMethodID(own->FindClass("java/lang/Thread"), "activeCount", "()I"));
        });
        // Once joined, the worker has also run its thread-exit code, so the count below must be
        // back where it started.
        worker.join();
        QCOMPARE(during, before + 1);
        QCOMPARE(env->CallStaticIntMethod(thread, count), before);
        QCOMPARE(calls(), QStringList{u"vibrate 5"_qs});
    }

    void back_close_pause_and_resume_become_the_os_signals() {
        AndroidOs os(vm, activity(34));
        QWidget window;
        os.watch_window(&window);
        QSignalSpy back(&os, &Os::back_requested);
        QSignalSpy close(&os, &Os::close_requested);
        QSignalSpy paused(&os, &Os::paused);
        QSignalSpy resumed(&os, &Os::resumed);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
        // The press is consumed but signals nothing; the request comes with the release, so one
        // tap on back counts once.
        QVERIFY(QCoreApplication::sendEvent(&window, &press));
        QCOMPARE(back.size(), 0);
        QCoreApplication::sendEvent(&window, &release);
        QCOMPARE(back.size(), 1);
        // Closing is refused and turned into a signal, which leaves the decision to the app.
        QVERIFY(!window.close());
        QCOMPARE(close.size(), 1);

        // Three background states in a row make one pause, and only the return to active makes a
        // resume. The events are processed after each state so that each is seen separately.
        for (const auto state : {Qt::ApplicationInactive, Qt::ApplicationSuspended,
                                 Qt::ApplicationHidden, Qt::ApplicationActive}) {
            QWindowSystemInterface::handleApplicationStateChanged(state, true);
            QCoreApplication::processEvents();
        }
        QCOMPARE(paused.size(), 1);
        QCOMPARE(resumed.size(), 1);
    }
};

// A QApplication is needed for the QWidget above, and QTEST_MAIN makes one in a widgets build.
QTEST_MAIN(AndroidOsTest)
#include "android_os_test.moc"
