/*
 * Runs AndroidGallery against a simulated activity that records its calls and plays the system
 * picker. A test sets the activity's behaviour, calls pick() and settle(), and then compares the
 * recorded calls and what reached the receiver. `next_answer` and `launch_fails` have to be set
 * before the pick; where neither is set, the picker stays open until answer() is called.
 */
#include "android_gallery/android_gallery.h"
#include "core/simulated_activity.h"

#include "support/wait.h"

#include <QTest>
#include <QThread>

#include <memory>

namespace {

const QString PICKED = QStringLiteral("content://media/picker/0/42");

// What reached the receiver, and on which thread.
struct Receiver : QObject {
    QStringList paths;
    // Runs parallel to `paths`: one entry for each delivery.
    QList<QThread*> threads;
    void take(const QString& path) {
        paths << path;
        threads << QThread::currentThread();
    }
};

} // namespace

class AndroidGalleryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SimulatedActivity> activity_;
    std::unique_ptr<AndroidGallery> gallery_;
    std::unique_ptr<Receiver> receiver_;

    void pick() {
        // The lambda holds a bare pointer, so it may run only while the receiver lives. The
        // receiver passed as first argument is what lets the gallery notice its end.
        gallery_->pick(receiver_.get(), [r = receiver_.get()](const QString& p) { r->take(p); });
    }
    // The pick's hop to the activity's thread and back, at the end of a frame.
    void settle() {
        // The order matters: the activity's side has to finish before its result can be waiting in
        // this thread's event queue.
        activity_->settle();
        QCoreApplication::processEvents();
    }
    void make(int sdk) { gallery_ = std::make_unique<AndroidGallery>(*activity_, sdk); }

private slots:
    void init() {
        activity_ = std::make_unique<SimulatedActivity>();
        receiver_ = std::make_unique<Receiver>();
        // A version with the system photo picker; the version test replaces this gallery with its
        // own.
        make(34);
    }
    // The gallery refers to the activity and unregisters from it when destroyed during a pick, so
    // it has to go first.
    void cleanup() {
        gallery_.reset();
        activity_.reset();
    }

    void the_request_fits_the_android_version_data() {
        QTest::addColumn<int>("sdk");
        QTest::addColumn<bool>("pick_resolves");
        QTest::addColumn<QString>("launch");
        // 33 and 32 lie on either side of the change to the photo picker.
        QTest::addRow("android 13: the system photo picker")
            << 33 << true << u"launch android.provider.action.PICK_IMAGES image/*"_qs;
        QTest::addRow("android 12: the pick intent")
            << 32 << true << u"launch android.intent.action.PICK image/*"_qs;
        // Differs from the row above just in that no activity answers the pick intent, which
        // forces the fallback.
        QTest::addRow("android 12 without a pick activity: get content")
            << 32 << false << u"launch android.intent.action.GET_CONTENT image/*"_qs;
    }
    void the_request_fits_the_android_version() {
        QFETCH(int, sdk);
        QFETCH(bool, pick_resolves);
        QFETCH(QString, launch);
        make(sdk);
        activity_->pick_resolves = pick_resolves;
        activity_->next_answer = AndroidActivity::Result{AndroidActivity::RESULT_OK, PICKED};
        pick();
        settle();
        // Compares the complete list, so a second launch or a registration left behind would fail
        // as well.
        QCOMPARE(activity_->calls(), QStringList({u"register zorvik.avatar"_qs, launch,
                                                  u"unregister zorvik.avatar"_qs}));
        QCOMPARE(activity_->calls_off_thread(), 0);
        QCOMPARE(receiver_->paths, QStringList{PICKED});
        // The result must arrive on the thread that asked, although the activity is called on its
        // own.
        QCOMPARE(receiver_->threads, QList<QThread*>{QThread::currentThread()});
        QVERIFY(!gallery_->picking());
    }

    void a_cancelled_pick_delivers_nothing_and_the_next_one_works() {
        // Result code 0 stands for a picker closed without a choice.
        activity_->next_answer = AndroidActivity::Result{0, QString()};
        pick();
        settle();
        QVERIFY(receiver_->paths.isEmpty());
        QVERIFY(!gallery_->picking());
        // OK without a data address is a cancel too.
        activity_->next_answer = AndroidActivity::Result{AndroidActivity::RESULT_OK, QString()};
        pick();
        settle();
        QVERIFY(receiver_->paths.isEmpty());
        activity_->next_answer = AndroidActivity::Result{AndroidActivity::RESULT_OK, PICKED};
        pick();
        settle();
        QCOMPARE(receiver_->paths, QStringList{PICKED});
        // Three picks registered the same key three times without conflict.
        QCOMPARE(activity_->calls().count(u"register zorvik.avatar"_qs), 3);
        QCOMPARE(activity_->calls().count(u"unregister zorvik.avatar"_qs), 3);
    }

    void a_second_pick_while_the_picker_is_open_is_ignored() {
        // No answer is prepared, so the picker is still open when the second pick comes.
        pick();
        settle();
        QVERIFY(gallery_->picking());
        Receiver second;
        gallery_->pick(&second, [&second](const QString& p) { second.take(p); });
        settle();
        // One registration shows that the second pick never got as far as the activity.
        QCOMPARE(activity_->calls().count(u"register zorvik.avatar"_qs), 1);
        activity_->answer({AndroidActivity::RESULT_OK, PICKED});
        settle();
        QCOMPARE(receiver_->paths, QStringList{PICKED});
        QVERIFY(second.paths.isEmpty());
    }

    // No result will ever come from a failed launch, so the gallery has to end the pick itself;
    // otherwise the next one would be ignored as a second pick.
    void a_picker_that_cannot_start_releases_the_pick() {
        activity_->launch_fails = true;
        pick();
        settle();
        QVERIFY(!gallery_->picking());
        QVERIFY(receiver_->paths.isEmpty());
        QVERIFY(activity_->calls().contains(u"unregister zorvik.avatar"_qs));
        activity_->launch_fails = false;
        activity_->next_answer = AndroidActivity::Result{AndroidActivity::RESULT_OK, PICKED};
        pick();
        settle();
        QCOMPARE(receiver_->paths, QStringList{PICKED});
    }

    void a_receiver_gone_meanwhile_is_not_called() {
        pick();
        settle();
        // Destroyed while the picker is open. Calling the lambda now would use a dangling pointer,
        // yet the pick must still end.
        receiver_.reset();
        activity_->answer({AndroidActivity::RESULT_OK, PICKED});
        settle();
        QVERIFY(!gallery_->picking());
    }

    void a_gallery_destroyed_during_a_pick_leaves_no_callback_behind() {
        pick();
        settle();
        gallery_.reset();
        // Checked before settle(), so the destructor itself must have unregistered.
        QCOMPARE(activity_->calls().last(), u"unregister zorvik.avatar"_qs);
        // A late answer must find no callback into the destroyed gallery.
        activity_->answer({AndroidActivity::RESULT_OK, PICKED});
        settle();
        QVERIFY(receiver_->paths.isEmpty());
    }
};

// Runs with an event loop but without a display.
QTEST_GUILESS_MAIN(AndroidGalleryTest)
#include "android_gallery_test.moc"
