/*
 * Checks when the app starts, stops and informs the phone's notification module, and when it asks
 * for the permission to notify. A case prepares the simulated phone first, builds a signed-in app
 * on it, lets the deferred syncs run and then reads the calls that the phone recorded. One server
 * serves all cases, so routes and log are cleared before each, and every new app registers its
 * state route again.
 */
#include "messaging_fixture.h"

#include "bridge/platform_bridge.h"
#include "support/wait.h"

using test::json;
using test::MessagingApp;
using test::q;

namespace {

const QString PERMISSION = Notifications::NOTICE_PERMISSION;

// A phone with the notification module; SDK 34 with the permission unless a test changes it.
struct Phone {
    SimulatedAndroid os;
    Phone() {
        // Set here so that the module is present before any app is built on the phone.
        os.with_notifications = true;
        os.granted << PERMISSION;
    }
    // Overloaded so that a case can write &phone where the app wants the system, and reach its
    // fields with an arrow.
    SimulatedAndroid* operator&() { return &os; }
    SimulatedAndroid* operator->() { return &os; }
};

// Lets every deferred sync run.
void settle() {
    // Navigation and state changes are followed by a sync that runs later, so calls read straight
    // after them could miss its reports.
    test::expect_nothing_more_for(20);
}

} // namespace

class NotificationsTest : public QObject {
    Q_OBJECT
    TestServer server;

    QStringList& calls(Phone& phone) { return phone->notifications.calls; }

private slots:
    void initTestCase() { QVERIFY(server.listen()); }
    void init() {
        // Also drops the state handler of the previous case, which refers to an app that no longer
        // exists.
        server.clear_routes();
        server.clear_log();
    }

    void a_signed_in_user_gets_the_module_started_with_the_sessions_values() {
        Phone phone;
        MessagingApp app(server, &phone);
        settle();
        // The start call carries the endpoint, the token and the user id, in that order. Here 7 is
        // the signed-in user, not a chat.
        const QString start = u"start %1 signed-in 7"_qs.arg(app.main->net()->endpoint);
        QVERIFY2(calls(phone).contains(start), qPrintable(calls(phone).join(u", "_qs)));
        QCOMPARE(phone->notifications.started_ca, QString::fromLatin1(TestCa::get().ca_pem));
        QCOMPARE(calls(phone).filter(u"viewing"_qs).last(), u"viewing -1"_qs);
        QVERIFY(calls(phone).contains(u"takePeer 7"_qs));
        QVERIFY(!phone->calls.join(u' ').contains(u"request_permission"_qs));
    }

    // The reported number is the peer of the open chat. Since 0 already means the system channel,
    // having no chat in front needs a value of its own, -1.
    void the_module_is_told_which_chat_is_in_front() {
        Phone phone;
        MessagingApp app(server, &phone);
        server.on("POST", "/api/chat", Answer::json(q("{'messages':[]}")));
        server.on("POST", "/api/announcements", Answer::json(q("{'messages':[]}")));
        app.flows().contacts->enter_chat(3);
        settle();
        QCOMPARE(calls(phone).filter(u"viewing"_qs).last(), u"viewing 3"_qs);
        app.flows().contacts->enter_chat(0);
        settle();
        QCOMPARE(calls(phone).filter(u"viewing"_qs).last(), u"viewing 0"_qs);
        app.main->go(u"messages"_qs);
        settle();
        QCOMPARE(calls(phone).filter(u"viewing"_qs).last(), u"viewing -1"_qs);
    }

    // Pausing keeps the chat view, but nobody is looking at it, so the module hears -1 and later 3
    // again. A tapped peer is not collected while paused, only after the resume.
    void pausing_reports_no_chat_and_asks_nothing() {
        Phone phone;
        MessagingApp app(server, &phone);
        server.on("POST", "/api/chat", Answer::json(q("{'messages':[]}")));
        app.flows().contacts->enter_chat(3);
        settle();
        calls(phone).clear();
        phone->pause();
        settle();
        // Every sync reports what is on show; a state answer still on its way
        // may bring one more, so the latest report is the one that counts.
        QTRY_COMPARE(calls(phone).filter(u"viewing"_qs).value(0), u"viewing -1"_qs);
        QCOMPARE(calls(phone).filter(u"viewing"_qs).last(), u"viewing -1"_qs);
        QVERIFY(calls(phone).filter(u"takePeer"_qs).isEmpty());
        calls(phone).clear();
        phone->resume();
        settle();
        QTRY_COMPARE(calls(phone).filter(u"viewing"_qs).value(0), u"viewing 3"_qs);
        QCOMPARE(calls(phone).filter(u"viewing"_qs).last(), u"viewing 3"_qs);
        QVERIFY(!calls(phone).filter(u"takePeer"_qs).isEmpty());
    }

    void a_tapped_notification_opens_its_chat_and_a_stranger_opens_nothing() {
        Phone phone;
        MessagingApp app(server, &phone);
        server.on("POST", "/api/chat", Answer::json(q("{'messages':[]}")));
        settle();
        phone->pause();
        settle();
        // Peer 42 is not in the contacts, so the tap is used up without leaving home. Peer 3 below
        // is a friend, and his chat opens with home behind it.
        phone->notifications.tapped = 42;
        phone->resume();
        settle();
        QCOMPARE(app.main->view(), u"home"_qs);
        phone->notifications.tapped = 3;
        phone->pause();
        phone->resume();
        settle();
        QCOMPARE(app.main->view(), u"chat"_qs);
        QCOMPARE(app.main->peer(), 3);
        QCOMPARE(app.main->history(), QStringList{u"home"_qs});
        QCOMPARE(calls(phone).filter(u"viewing"_qs).last(), u"viewing 3"_qs);
    }

    void signing_out_and_exiting_stop_the_module() {
        Phone phone;
        MessagingApp app(server, &phone);
        settle();
        QVERIFY(phone->notifications.running);
        app.main->net()->set_token(QString());
        app.main->signed_out();
        // The module stops within signed_out itself. The second check, after the syncs have run,
        // shows that none of them starts it again.
        QVERIFY(!phone->notifications.running);
        settle();
        QVERIFY(!phone->notifications.running);
        calls(phone).clear();
        phone->exit();
        // The comparison is exact: leaving the app stops the module once, and the navigation that
        // follows must not add another call.
        QCOMPARE(calls(phone), QStringList{u"stop"_qs});
        app.main->go(u"auth"_qs);
        settle();
        QCOMPARE(calls(phone), QStringList{u"stop"_qs});
    }

    void with_the_preference_off_the_module_stops_and_nothing_is_asked() {
        Phone phone;
        phone->granted.clear();
        phone->sdk = 33;
        MessagingApp app(server, &phone);
        // Switched off before the deferred sync gets to run. On SDK 33 without the permission,
        // that sync would otherwise ask for it.
        app.flows().notifications->set_wanted(false);
        settle();
        QVERIFY(!phone->notifications.running);
        QVERIFY(calls(phone).contains(u"stop"_qs));
        QVERIFY(!phone->calls.join(u' ').contains(u"request_permission"_qs));
        // The fallback is true, so a false result proves that the choice was stored.
        QVERIFY(!app.bridge->preferences.get_bool(u"feedback"_qs, u"messages"_qs, true));
    }

    // Two syncs pass while the question is open, yet it is asked once, and the module is neither
    // started nor stopped until the answer comes. The grant then starts it directly, without
    // waiting for another sync.
    void on_sdk_33_the_permission_is_asked_once_and_a_grant_starts_the_module() {
        Phone phone;
        phone->granted.clear();
        phone->sdk = 33;
        MessagingApp app(server, &phone);
        // What happened while signed out is not the question here.
        calls(phone).clear();
        settle();
        app.main->go(u"messages"_qs);
        settle();
        QCOMPARE(phone->calls.filter(u"request_permission"_qs),
                 QStringList{u"request_permission "_qs + PERMISSION});
        QVERIFY(calls(phone).filter(u"start"_qs).isEmpty());
        QVERIFY(calls(phone).filter(u"stop"_qs).isEmpty());
        phone->answer_permission(PERMISSION, true);
        QVERIFY(phone->notifications.running);
    }

    // After a refusal, moving around the app must not ask again. Turning the preference on is a
    // request by the user, so it asks a second time at once.
    void a_refused_permission_is_final_until_the_switch_is_pressed() {
        Phone phone;
        phone->granted.clear();
        phone->sdk = 34;
        MessagingApp app(server, &phone);
        settle();
        phone->answer_permission(PERMISSION, false);
        app.main->go(u"messages"_qs);
        settle();
        QCOMPARE(phone->calls.filter(u"request_permission"_qs).size(), 1);
        QVERIFY(!phone->notifications.running);
        app.flows().notifications->set_wanted(true);
        QCOMPARE(phone->calls.filter(u"request_permission"_qs).size(), 2);
    }

    // Android has this runtime permission only from SDK 33 on, so on 32 the module runs although
    // nothing was granted.
    void below_sdk_33_no_permission_is_needed() {
        Phone phone;
        phone->granted.clear();
        phone->sdk = 32;
        MessagingApp app(server, &phone);
        settle();
        QVERIFY(phone->notifications.running);
        QVERIFY(phone->calls.filter(u"request_permission"_qs).isEmpty());
    }

    // The permission is granted here, but notifications are switched off in the system, and that
    // alone must keep the module stopped.
    void a_system_that_forbids_notifications_stops_the_module() {
        Phone phone;
        phone->notifications.allow = false;
        MessagingApp app(server, &phone);
        settle();
        QVERIFY(!phone->notifications.running);
        QVERIFY(calls(phone).contains(u"stop"_qs));
    }

    void a_build_without_the_module_never_touches_it() {
        // Uses the bare simulated phone, without the Phone wrapper that adds the module. The flow
        // must then hold a null module, make no calls to it and not ask for a permission that
        // would serve nothing.
        SimulatedAndroid phone;
        MessagingApp app(server, &phone);
        app.main->go(u"messages"_qs);
        settle();
        QVERIFY(app.flows().notifications->mobile_messages == nullptr);
        QVERIFY(phone.notifications.calls.isEmpty());
        QVERIFY(phone.calls.filter(u"request_permission"_qs).isEmpty());
    }
};

QTEST_MAIN(NotificationsTest)
#include "notifications_test.moc"
