// The desktop notifier against a real session bus: a private dbus-daemon
// started by the test, with a stand-in notification service on its own
// connection that records what it is sent and answers as a desktop does.
#include "core/desktop_notifier.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// The same string serves twice: as the bus name claimed in initTestCase and as the interface name
// of the signals sent by invoke and close.
const QString SERVICE = u"org.freedesktop.Notifications"_qs;
const QString PATH = u"/org/freedesktop/Notifications"_qs;

// What a desktop's notification server does, as far as the app uses it.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // A QDBusConnection is a handle to a shared connection, so the signals leave through the
    // connection that also owns the service name.
    explicit StandInNotifications(QDBusConnection bus) : bus_(bus) {}

    struct Sent {
        QString app, icon, summary, body;
        QStringList actions;
        int timeout;
    };
    QList<Sent> sent;

    void invoke(uint id, const QString& action) {
        QDBusMessage signal =
            QDBusMessage::createSignal(PATH, SERVICE, QStringLiteral("ActionInvoked"));
        signal << id << action;
        bus_.send(signal);
    }
    void close(uint id, uint reason) {
        QDBusMessage signal =
            QDBusMessage::createSignal(PATH, SERVICE, QStringLiteral("NotificationClosed"));
        signal << id << reason;
        bus_.send(signal);
    }

public slots:
    // Qt matches an incoming call to this slot by its parameter types, here susssasa{sv}i, so the
    // two unnamed parameters must stay in place although their values are ignored.
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int timeout) {
        sent.append({app, icon, summary, body, actions, timeout});
        // Ids follow the number of recorded calls: the first is 101, the third 103. Because init
        // empties the list, each test starts at 101 again.
        return uint(100 + sent.size());
    }
    QStringList GetCapabilities() { return {u"actions"_qs, u"body"_qs}; }

private:
    QDBusConnection bus_;
};

} // namespace

class DesktopNotifierBusTest : public QObject {
    Q_OBJECT
    QProcess daemon;
    // Filled in by initTestCase, since its connection can only be made once the daemon has printed
    // an address.
    std::unique_ptr<StandInNotifications> desktop;

private slots:
    // Before anything in this process asks for the session bus.
    void initTestCase() {
        // With --nofork the daemon stays the direct child of this QProcess, so terminate reaches
        // it at the end. --print-address=1 writes the address to standard output, where readLine
        // picks it up.
        daemon.start(u"dbus-daemon"_qs,
                     {u"--session"_qs, u"--nofork"_qs, u"--nopidfile"_qs, u"--print-address=1"_qs});
        QVERIFY2(daemon.waitForStarted(10000),
                 "dbus-daemon is missing (scripts/setup installs it)");
        QVERIFY(daemon.waitForReadyRead(10000));
        const QByteArray address = daemon.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection own =
            QDBusConnection::connectToBus(QString::fromUtf8(address), u"stand-in"_qs);
        QVERIFY(own.isConnected());
        desktop = std::make_unique<StandInNotifications>(own);
        // The object is exported before the name is claimed, so a caller that finds the name also
        // finds something behind it.
        QVERIFY(own.registerObject(PATH, desktop.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(own.registerService(SERVICE));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(DesktopNotifier::available());
    }
    void cleanupTestCase() {
        desktop.reset();
        QDBusConnection::disconnectFromBus(u"stand-in"_qs);
        daemon.terminate();
        QVERIFY(daemon.waitForFinished(5000));
    }
    void init() { desktop->sent.clear(); }

    void a_message_goes_to_the_desktop_and_its_action_opens_the_friend() {
        DesktopNotifier notifier;
        QWidget window;
        notifier.set_window(&window);
        QSignalSpy tapped(&notifier, &DesktopNotifier::tapped);
        notifier.start(u"https://x"_qs, {}, u"t"_qs, 7);
        notifier.message_arrived(3, u"阿明"_qs, u"在吗"_qs);
        QTRY_COMPARE(desktop->sent.size(), 1);
        const auto& sent = desktop->sent[0];
        QCOMPARE(sent.app, u"Zorvik"_qs);
        QCOMPARE(sent.icon, u"zorvik"_qs);
        QCOMPARE(sent.summary, u"阿明"_qs);
        QCOMPARE(sent.body, u"在吗"_qs);
        QCOMPARE(sent.actions, QStringList({u"default"_qs, u"打开"_qs}));
        QCOMPARE(sent.timeout, -1);
        // The signals below name the notification by its id, so the test waits until the notifier
        // counts it as remembered before sending them.
        QTRY_COMPARE(notifier.remembered(), 1);

        desktop->invoke(999, u"default"_qs); // another program's notification
        desktop->invoke(101, u"default"_qs);
        QTRY_COMPARE(tapped.size(), 1);
        // 7 is the account given to start, 3 the friend whose message got id 101.
        QCOMPARE(notifier.take_peer(7), 3);
        QVERIFY(window.isVisible());
    }

    // The desktop says when a notification is gone; the app forgets it then
    // instead of keeping every notification until it quits.
    void a_closed_notification_is_forgotten() {
        DesktopNotifier notifier;
        QSignalSpy tapped(&notifier, &DesktopNotifier::tapped);
        notifier.start(u"https://x"_qs, {}, u"t"_qs, 7);
        notifier.message_arrived(3, u"阿明"_qs, u"在吗"_qs);
        notifier.message_arrived(4, u"小红"_qs, u"明天见"_qs);
        notifier.message_arrived(5, u"老王"_qs, u"嗯"_qs);
        QTRY_COMPARE(notifier.remembered(), 3);
        // The three messages got ids 101, 102 and 103. Closing 101 and 103 leaves only 102, from
        // friend 4; 777 was never handed out and must not change the count.
        desktop->close(101, 2);
        desktop->close(103, 1);
        desktop->close(777, 3);
        QTRY_COMPARE(notifier.remembered(), 1);
        // 101 is already forgotten, so of these two actions only the one for 102 may count as a
        // tap. The extra wait below gives a wrong second tap time to show up.
        desktop->invoke(101, u"default"_qs);
        desktop->invoke(102, u"default"_qs);
        QTRY_COMPARE(tapped.size(), 1);
        test::expect_nothing_more_for(100);
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(notifier.take_peer(7), 4);
    }
};

QTEST_MAIN(DesktopNotifierBusTest)
#include "desktop_notifier_bus_test.moc"
