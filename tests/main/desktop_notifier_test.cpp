/*
 * Checks the notifier without a desktop behind it, by watching its signals and what take_peer
 * returns, and then checks the way from a synced state to the phone's notification module. The
 * notifier reacts only between start and stop, and a tap waits inside it until the right account
 * collects it. The last test runs a whole app against a test server and changes the snapshot
 * between syncs.
 */
#include "core/desktop_notifier.h"
#include "messaging_fixture.h"

#include <QSignalSpy>

using test::json;
using test::MessagingApp;
using test::q;

class DesktopNotifierTest : public QObject {
    Q_OBJECT
    TestServer server;

private slots:
    void initTestCase() { QVERIFY(server.listen()); }

    void a_message_is_shown_only_while_the_window_is_not_active() {
        DesktopNotifier notifier;
        // This window is not shown, so it cannot be active; start and stop alone decide the
        // outcome here.
        QWidget window;
        notifier.set_window(&window);
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        notifier.message_arrived(3, u"阿明"_qs, u"在吗"_qs);
        QCOMPARE(shown.size(), 0); // not started
        notifier.start(u"https://x"_qs, {}, u"t"_qs, 7);
        notifier.message_arrived(3, u"阿明"_qs, u"在吗"_qs);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0][0].toLongLong(), 3);
        notifier.stop();
        notifier.message_arrived(3, u"阿明"_qs, u"在吗"_qs);
        QCOMPARE(shown.size(), 1);
    }

    void activating_a_notification_hands_its_friend_out_once() {
        DesktopNotifier notifier;
        QSignalSpy tapped(&notifier, &DesktopNotifier::tapped);
        notifier.activated(3);
        QCOMPARE(notifier.take_peer(7), 0); // not started: nothing to open
        notifier.start(u"https://x"_qs, {}, u"t"_qs, 7);
        notifier.activated(3);
        QCOMPARE(tapped.size(), 1);
        // Asking for the wrong account must not use up the tap: account 7 still gets friend 3 on
        // the next line, and 0 after that.
        QCOMPARE(notifier.take_peer(8), 0); // another account
        QCOMPARE(notifier.take_peer(7), 3);
        QCOMPARE(notifier.take_peer(7), 0);
    }

    void a_new_friend_message_in_a_snapshot_reaches_the_module_once() {
        SimulatedAndroid phone;
        phone.with_notifications = true;
        phone.granted << Notifications::NOTICE_PERMISSION;
        MessagingApp app(server, &phone);
        QVERIFY(test::wait_for(app.main->sync()));
        QVERIFY(phone.notifications.arrived.isEmpty());
        QJsonObject state = app.snapshot;
        state[u"contacts"_qs] = QJsonArray{
            json(q("{'id':3,'nickname':'阿明','accepted':true,'sender':7,'unread':1,'latest':6,"
                   "'preview':'在吗'}"))};
        app.snapshot = state;
        QVERIFY(test::wait_for(app.main->sync()));
        // The second sync brings the same message again, latest 6, and must not announce it twice.
        QVERIFY(test::wait_for(app.main->sync()));
        QCOMPARE(phone.notifications.arrived, QStringList{u"3 阿明"_qs});
    }
};

QTEST_MAIN(DesktopNotifierTest)
#include "desktop_notifier_test.moc"
