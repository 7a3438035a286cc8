#include "bridge/platform_bridge.h"
#include "core/config_store.h"
#include "core/desktop_os.h"
#include "core/simulated_android.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class BridgeTest : public QObject {
    Q_OBJECT

private slots:
    void without_preferences_everything_is_on_and_nothing_is_written() {
        QTemporaryDir dir;
        SimulatedAndroid os;
        PlatformBridge bridge(os, dir.path());
        QVERIFY(bridge.is_sfx_enabled());
        QVERIFY(bridge.is_haptic_enabled());
        // True and 0 are the fallbacks passed in by the test, returned because no file exists yet.
        QVERIFY(bridge.preferences.get_bool(u"feedback"_qs, u"messages"_qs, true));
        QCOMPARE(bridge.preferences.get_int(u"updates"_qs, u"ignored_version"_qs, 0), 0);
        QVERIFY(bridge.context().isEmpty());
        QVERIFY(!QFile::exists(bridge.preferences_path()));
    }

    void switching_sound_off_stores_it_and_keeps_the_other_keys() {
        QTemporaryDir dir;
        SimulatedAndroid os;
        {
            // The inner scope closes the file, and so flushes it, before the bridge is built and
            // reads it.
            QFile file(dir.filePath(u"preferences.cfg"_qs));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[feedback]\nhaptic=false\n\n[updates]\nignored_version=15\n");
        }
        PlatformBridge bridge(os, dir.path());
        bridge.set_preference(u"sound"_qs, false);
        QVERIFY(!bridge.is_sfx_enabled());

        // A separate store reads the file from disk, so this checks what was saved and not what
        // the bridge holds in memory. The haptic and version keys must survive the change of
        // sound.
        ConfigStore stored;
        QVERIFY(stored.load(bridge.preferences_path()));
        QCOMPARE(stored.get(u"feedback"_qs, u"sound"_qs), QVariant(false));
        QCOMPARE(stored.get(u"feedback"_qs, u"haptic"_qs), QVariant(false));
        QCOMPARE(stored.get_int(u"updates"_qs, u"ignored_version"_qs), 15);

        // A second bridge on the same folder stands for the next start of the app.
        PlatformBridge restarted(os, dir.path());
        QVERIFY(!restarted.is_sfx_enabled());
        QVERIFY(!restarted.is_haptic_enabled());
    }

    void unknown_preference_keys_are_not_stored() {
        QTemporaryDir dir;
        SimulatedAndroid os;
        PlatformBridge bridge(os, dir.path());
        bridge.set_preference(u"anything"_qs, false);
        QVERIFY(!bridge.preferences.has_key(u"feedback"_qs, u"anything"_qs));
    }

    void a_failed_save_still_applies_the_value() {
        QTemporaryDir dir;
        SimulatedAndroid os;
        // The parent folder does not exist, so the preferences cannot be saved there. The choice
        // must still count for this run.
        PlatformBridge bridge(os, dir.filePath(u"missing/folder"_qs));
        bridge.set_preference(u"haptic"_qs, false);
        QVERIFY(!bridge.is_haptic_enabled());
    }

    void vibration_is_clamped_on_a_phone_data() {
        // Strengths are held to 0 to 500: 800 becomes 500, -5 becomes 0, and 500 itself passes
        // unchanged.
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("sent");
        QTest::newRow("too long") << 800 << u"vibrate 500"_qs;
        QTest::newRow("negative") << -5 << u"vibrate 0"_qs;
        QTest::newRow("in range") << 120 << u"vibrate 120"_qs;
        QTest::newRow("limit") << 500 << u"vibrate 500"_qs;
    }
    void vibration_is_clamped_on_a_phone() {
        QFETCH(int, asked);
        QFETCH(QString, sent);
        QTemporaryDir dir;
        SimulatedAndroid os;
        PlatformBridge bridge(os, dir.path());
        bridge.vibrate(asked);
        // Comparing the whole list also fails if the system is called twice or for anything else.
        QCOMPARE(os.calls, QStringList{sent});
    }

    void vibration_does_nothing_when_switched_off() {
        QTemporaryDir dir;
        SimulatedAndroid os;
        PlatformBridge bridge(os, dir.path());
        bridge.set_preference(u"haptic"_qs, false);
        bridge.vibrate(200);
        QVERIFY(os.calls.isEmpty());
    }

    void vibration_does_nothing_on_a_desktop() {
        // A desktop that records what it is asked: SimulatedAndroid cannot
        // stand in here, so count calls through a subclass of the real thing.
        struct CountingDesktop : DesktopOs {
            int calls = 0;
            void vibrate(int) override { ++calls; }
        } os;
        QTemporaryDir dir;
        PlatformBridge bridge(os, dir.path());
        bridge.vibrate(800);
        QCOMPARE(os.calls, 0);
    }

    // A game sizes its text as the app does; no game running means no context at all.
    void a_game_is_told_the_users_text_size_in_its_context() {
        QTemporaryDir dir;
        SimulatedAndroid os;
        os.text_scale = 1.3;
        PlatformBridge bridge(os, dir.path());
        // The bridge adds font_scale to the keys the game was given, taking it from the system's
        // text scale.
        bridge.set_context({{u"mode"_qs, u"online"_qs}});
        QCOMPARE(bridge.context().value(u"font_scale"_qs).toDouble(), 1.3);
        QCOMPARE(bridge.context().value(u"mode"_qs).toString(), u"online"_qs);
        // An empty map ends the context, and font_scale must not be left behind in it.
        bridge.set_context({});
        QVERIFY(bridge.context().isEmpty());
    }

    void games_reach_the_bridge_as_a_global_object() {
        QTemporaryDir dir;
        SimulatedAndroid os;
        PlatformBridge bridge(os, dir.path());
        // The context is set before the component is created, as its property bindings read mode
        // and revision at creation.
        bridge.set_context({{u"mode"_qs, u"online"_qs}, {u"revision"_qs, 3}});
        QQmlEngine engine;
        bridge.expose_to(engine);
        // The spies must exist before create(), because Component.onCompleted runs inside that
        // call and a spy does not see earlier signals.
        QSignalSpy commands(&bridge, &PlatformBridge::command_requested);
        QSignalSpy returns(&bridge, &PlatformBridge::return_requested);
        QSignalSpy rematches(&bridge, &PlatformBridge::rematch_requested);
        QSignalSpy waits(&bridge, &PlatformBridge::waiting_requested);

        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            QtObject {
                property string mode: PlatformBridge.context.mode
                property int revision: PlatformBridge.context.revision
                property bool sound: PlatformBridge.is_sfx_enabled()
                Component.onCompleted: {
                    PlatformBridge.submit_command({ cell: 4, nested: { x: 1.5 } }, "op-1")
                    PlatformBridge.vibrate(900)
                    PlatformBridge.return_to_lobby()
                    PlatformBridge.request_rematch()
                    PlatformBridge.request_waiting()
                }
            })",
                          QUrl());
        // The pointer owns the created object and is declared after the engine, so it is destroyed
        // first. A null result means the QML failed to load or to create, and errorString then
        // tells why.
        std::unique_ptr<QObject> game(component.create());
        QVERIFY2(game, qPrintable(component.errorString()));
        QCOMPARE(game->property("mode").toString(), u"online"_qs);
        QCOMPARE(game->property("revision").toInt(), 3);
        QVERIFY(game->property("sound").toBool());
        QCOMPARE(commands.size(), 1);
        // The first signal argument is the command and the second its id. The nested JavaScript
        // object must arrive as a map of its own.
        const QVariantMap payload = commands[0][0].toMap();
        QCOMPARE(payload.value(u"cell"_qs).toInt(), 4);
        QCOMPARE(payload.value(u"nested"_qs).toMap().value(u"x"_qs).toDouble(), 1.5);
        QCOMPARE(commands[0][1].toString(), u"op-1"_qs);
        // The game asked for 900, so the limit also holds for calls made from QML.
        QCOMPARE(os.calls, QStringList{u"vibrate 500"_qs});
        QCOMPARE(returns.size(), 1);
        QCOMPARE(rematches.size(), 1);
        QCOMPARE(waits.size(), 1);
    }
};

QTEST_MAIN(BridgeTest)
#include "bridge_test.moc"
