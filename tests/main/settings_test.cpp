/*
 * Drives the settings view of a running app: the feedback switches, the list of downloaded games
 * with its clearing, and the version card. The tests press buttons found by their text, then
 * compare the page with what was stored, by reading the preferences or the package registry again
 * from disk. A test that needs a game calls serve_game before it builds the App, because the App's
 * constructor waits for the start-up catalog check; the package is then installed before the
 * settings view is opened. Scripted devices record vibrations and notification calls, so that side
 * effects can be counted.
 */
#include "main/messaging/notifications.h"
#include "settings_fixture.h"
#include "support/server_test.h"
#include "ui/sound_player.h"

#include <QDir>
#include <QSignalSpy>

using namespace settings;
using fixture::catalog_of;
using fixture::fresh_id;
using fixture::game;
using fixture::game_pack;

namespace {

// The ideographic space that separates a switch's title from its state in the button text. Tests
// build the whole text, so 音效, GAP and 开 must match as one string.
const QString GAP = QStringLiteral("\u3000");

// Counts the runs of the notification sync the settings switch asks for.
class CountingNotifications : public Notifications {
public:
    using Notifications::Notifications;
    int syncs = 0;
    // Replaces the real work, so a test sees how often the switch asks for a sync and nothing else
    // reaches the module through it.
    void sync_notifications() override { ++syncs; }
};

} // namespace

// The route set here is an empty catalog, enough for an app to start. Tests with a game replace it
// through serve_game.
class SettingsTest : public test::ServerTest {
    Q_OBJECT

    void routes() override { fixture::serve_catalog(*server, signing_key(), catalog_of({})); }

    // Serves a catalog of one game and its package; answers the game's id.
    QString serve_game(QJsonObject entry_changes = {}) {
        // A new id for each call keeps the files and registry records of different tests apart.
        const QString id = fresh_id("cache");
        const QByteArray pack = game_pack(id);
        QJsonObject entry = game(id, pack);
        for (auto it = entry_changes.begin(); it != entry_changes.end(); ++it)
            entry[it.key()] = it.value();
        // JSON null stands for "no such field" here. The loop above has copied the null into the
        // entry, so the key must be taken out afterwards.
        if (entry_changes.contains(u"name"_qs) && entry_changes.value(u"name"_qs).isNull())
            entry.remove(u"name"_qs);
        fixture::serve_catalog(*server, signing_key(), catalog_of({entry}));
        fixture::serve_pack(*server, pack);
        return id;
    }

    // Package files start with the game's id and a hyphen, so the pattern counts the files of this
    // one game and ignores the rest of the folder.
    QStringList files_of(App& app, const QString& id) {
        return QDir(app.main->packs()->ROOT).entryList({id + u"-*"_qs}, QDir::Files);
    }

private slots:
    // The title and the stored key differ for vibration, which is kept as haptic.
    void each_feedback_switch_stores_its_preference_and_shows_it_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::newRow("sound") << u"音效"_qs << u"sound"_qs;
        QTest::newRow("vibration") << u"震动"_qs << u"haptic"_qs;
    }
    void each_feedback_switch_stores_its_preference_and_shows_it() {
        QFETCH(QString, title);
        QFETCH(QString, key);
        App app(*server, On::Phone);
        app.go(u"settings"_qs);
        // Both switches start as on although nothing is stored yet, so a missing key means on.
        QVERIFY(app.press(app.button(title + GAP + u"开"_qs)));
        QVERIFY(app.button(title + GAP + u"关"_qs));
        QCOMPARE(app.stored_preferences().get(u"feedback"_qs, key), QVariant(false));
        // The other switch is left as it was.
        const QString other = key == u"sound" ? u"haptic"_qs : u"sound"_qs;
        // Only the pressed switch is written. The other key stays absent rather than being saved
        // with its default.
        QVERIFY(!app.stored_preferences().has_key(u"feedback"_qs, other));
        QVERIFY(app.press(app.button(title + GAP + u"关"_qs)));
        QVERIFY(app.button(title + GAP + u"开"_qs));
        QCOMPARE(app.stored_preferences().get(u"feedback"_qs, key), QVariant(true));
    }

    void with_sound_off_nothing_plays() {
        App app(*server, On::Phone);
        app.go(u"settings"_qs);
        QSignalSpy played(app.main->shell().sounds, &SoundPlayer::played);
        QVERIFY(app.press(app.button(u"震动"_qs + GAP + u"开"_qs)));
        // Shows that a press normally makes one sound; without this the silence checked below
        // would prove little.
        QCOMPARE(played.count(), 1);
        QVERIFY(app.press(app.button(u"音效"_qs + GAP + u"开"_qs)));
        // The press that turns sound off may itself have been heard, so counting starts after it.
        played.clear();
        QVERIFY(app.press(app.button(u"震动"_qs + GAP + u"关"_qs)));
        app.main->shell().sound(u"msg_notify"_qs);
        QCOMPARE(played.count(), 0);
        QVERIFY(!app.bridge->is_sfx_enabled());
    }

    void switching_vibration_on_gives_a_short_buzz_and_off_gives_none() {
        App app(*server, On::Phone);
        app.go(u"settings"_qs);
        // Vibrations from the start-up are forgotten, so that the list holds only those of the two
        // presses.
        app.android.calls.clear();
        QVERIFY(app.press(app.button(u"震动"_qs + GAP + u"开"_qs)));
        QVERIFY(!app.android.calls.contains(u"vibrate 20"_qs));
        QVERIFY(app.press(app.button(u"震动"_qs + GAP + u"关"_qs)));
        // The filter picks any vibration call, whatever its length. The list must be exactly one
        // 20 ms buzz, so switching off added none.
        QCOMPARE(app.android.calls.filter(u"vibrate"_qs), QStringList{u"vibrate 20"_qs});
    }

    void without_a_notification_module_there_is_no_notification_switch() {
        for (On on : {On::Phone, On::Desktop}) {
            App app(*server, on);
            app.go(u"settings"_qs);
            QVERIFY(!app.button_starting(u"好友消息通知"_qs));
            // The sound switch proves that the settings page was really drawn, so the missing
            // notification switch means something.
            QVERIFY(app.button(u"音效"_qs + GAP + u"开"_qs));
        }
    }

    void the_notification_switch_stores_the_choice_and_syncs_the_module() {
        App app(*server, On::PhoneWithNotifications);
        Flows& f = app.main->flows();
        auto* counting = f.replace(f.notifications, new CountingNotifications(*app.main));
        // Set beforehand so that the test can see the switch clear it again.
        counting->notification_prompted = true;
        app.go(u"settings"_qs);
        QVERIFY(app.press(app.button(u"好友消息通知"_qs + GAP + u"开"_qs)));
        QCOMPARE(app.stored_preferences().get(u"feedback"_qs, u"messages"_qs), QVariant(false));
        QCOMPARE(counting->syncs, 1);
        QVERIFY(!counting->notification_prompted);
        QVERIFY(app.press(app.button(u"好友消息通知"_qs + GAP + u"关"_qs)));
        QVERIFY(app.button(u"好友消息通知"_qs + GAP + u"开"_qs));
        QCOMPARE(app.stored_preferences().get(u"feedback"_qs, u"messages"_qs), QVariant(true));
        QCOMPARE(counting->syncs, 2);
        // The system allows notifications here, so its own settings must not open.
        QVERIFY(!app.android.notifications.calls.contains(u"openSettings"_qs));
    }

    void notifications_the_system_refuses_open_the_system_settings() {
        App app(*server, On::PhoneWithNotifications);
        Flows& f = app.main->flows();
        auto* counting = f.replace(f.notifications, new CountingNotifications(*app.main));
        // The refusal is set before the view is drawn, because the button's text depends on it.
        app.android.notifications.allow = false;
        app.go(u"settings"_qs);
        QVERIFY(app.press(app.button(u"好友消息通知"_qs + GAP + u"系统未允许"_qs)));
        QVERIFY(app.android.notifications.calls.contains(u"openSettings"_qs));
        // A press on a refused switch only leads to the system settings: no choice is stored and
        // no sync runs, and the label stays the same.
        QCOMPARE(counting->syncs, 0);
        QVERIFY(!app.stored_preferences().has_key(u"feedback"_qs, u"messages"_qs));
        QVERIFY(app.button(u"好友消息通知"_qs + GAP + u"系统未允许"_qs));
        // Switched off, the system's answer no longer matters.
        app.bridge->set_preference(u"messages"_qs, false);
        app.main->render();
        QVERIFY(app.button(u"好友消息通知"_qs + GAP + u"关"_qs));
    }

    void an_empty_cache_says_so() {
        App app(*server, On::Phone);
        app.go(u"settings"_qs);
        QVERIFY(app.page_texts().contains(u"游戏缓存"_qs));
        QVERIFY(app.page_texts().contains(u"暂无已下载游戏"_qs));
    }

    void an_installed_game_is_listed_with_its_version_and_size() {
        const QString id = serve_game({{u"name"_qs, u"炸飞机"_qs}, {u"version_code"_qs, 7}});
        App app(*server, On::Phone);
        QCOMPARE(app.install(id), QString());
        const qint64 size = app.main->packs()->installed(id).value(u"size"_qs).toInteger();
        app.go(u"settings"_qs);
        // The size is in bytes and is divided by 1024 * 1024, with one decimal: 1572864 bytes
        // would read 1.5 MB.
        const QString line =
            QStringLiteral("炸飞机 · v7 · %1 MB").arg(double(size) / 1048576.0, 0, 'f', 1);
        QVERIFY2(app.page_texts().contains(line), qPrintable(app.page_texts().join(u'|')));
        QVERIFY(!app.page_texts().contains(u"暂无已下载游戏"_qs));
        QVERIFY(app.button(u"清理缓存"_qs));
    }

    void a_game_without_a_name_is_listed_under_its_id() {
        const QString id = serve_game({{u"name"_qs, QJsonValue::Null}});
        App app(*server, On::Phone);
        QCOMPARE(app.install(id), QString());
        app.go(u"settings"_qs);
        // The 3 is the version the entry has when a test does not change it. The size is left
        // open, since only the name matters here.
        QVERIFY2(!app.page_texts().filter(id + u" · v3 · "_qs).isEmpty(),
                 qPrintable(app.page_texts().join(u'|')));
    }

    void games_without_a_valid_installation_are_not_listed() {
        App app(*server, On::Phone);
        // The record exists but holds no readable envelope. The registry is therefore not empty,
        // so the "no games" text stays away, yet there is nothing valid to list or clear.
        app.main->packs()->registry.set(u"ghost"_qs, u"active"_qs, u"not an envelope"_qs);
        app.go(u"settings"_qs);
        QVERIFY(app.page_texts().contains(u"游戏缓存"_qs));
        QVERIFY(!app.page_texts().contains(u"暂无已下载游戏"_qs));
        QVERIFY(!app.button(u"清理缓存"_qs));
    }

    void clearing_a_game_not_in_use_removes_its_files_at_once() {
        const QString id = serve_game();
        App app(*server, On::Phone);
        QCOMPARE(app.install(id), QString());
        QCOMPARE(files_of(app, id).size(), 1);
        app.go(u"settings"_qs);
        QVERIFY(app.press(app.button(u"清理缓存"_qs)));
        QVERIFY(app.main->shell().dialog);
        QVERIFY(app.main->shell().dialog->findChildren<QLabel*>().size() >= 2);
        QStringList dialog_texts;
        for (auto* label : app.main->shell().dialog->findChildren<QLabel*>())
            dialog_texts << label->text();
        QVERIFY(dialog_texts.contains(u"清理游戏缓存"_qs));
        QVERIFY(dialog_texts.contains(u"已挂载的资源会在下次启动时清理。"_qs));
        QVERIFY(app.press(app.dialog_button(u"确定"_qs)));
        // Checked without waiting: for a game that is not in use, confirming deletes the file and
        // its registry section before the press returns.
        QVERIFY(files_of(app, id).isEmpty());
        QVERIFY(!app.main->packs()->registry.has_section(id));
        QCOMPARE(app.main->packs()->status(id), u"下载"_qs);
        QVERIFY(app.page_texts().contains(u"暂无已下载游戏"_qs));
        // The cleared record is saved: the next start finds no game either.
        ConfigStore saved;
        saved.load(app.main->packs()->FILE);
        QVERIFY(!saved.has_section(id));
    }

    void cancelling_the_confirmation_keeps_the_game() {
        const QString id = serve_game();
        App app(*server, On::Phone);
        QCOMPARE(app.install(id), QString());
        app.go(u"settings"_qs);
        QVERIFY(app.press(app.button(u"清理缓存"_qs)));
        QVERIFY(app.press(app.dialog_button(u"取消"_qs)));
        // Asking alone must change nothing: the file, the status and the button are as before.
        QCOMPARE(files_of(app, id).size(), 1);
        QCOMPARE(app.main->packs()->status(id), u"进入"_qs);
        QVERIFY(app.button(u"清理缓存"_qs));
    }

    void clearing_a_game_in_use_waits_for_the_next_start() {
        const QString id = serve_game();
        App app(*server, On::Phone);
        QCOMPARE(app.install(id), QString());
        // Activating puts the package in use, which is the only difference from the test that
        // clears at once.
        QCOMPARE(app.main->packs()->activate(id), QString());
        app.go(u"settings"_qs);
        QVERIFY(app.press(app.button(u"清理缓存"_qs)));
        QVERIFY(app.press(app.dialog_button(u"确定"_qs)));
        QVERIFY(app.button(u"重启后清理"_qs));
        // The game is only marked: its file stays on disk, and a new install is refused until the
        // restart has carried out the clearing.
        QCOMPARE(app.main->packs()->status(id), u"待清理"_qs);
        QCOMPARE(files_of(app, id).size(), 1);
        QCOMPARE(app.install(id), u"请先重启Zorvik"_qs);
        // Pressed again, it asks again and the game stays marked.
        QVERIFY(app.press(app.button(u"重启后清理"_qs)));
        QVERIFY(app.main->shell().dialog && app.main->shell().dialog->isVisible());
        QVERIFY(app.press(app.dialog_button(u"确定"_qs)));
        QVERIFY(app.button(u"重启后清理"_qs));
        // Confirming twice leaves the same mark, so a repeated press neither removes it nor
        // deletes the file early.
        QVERIFY(app.main->packs()->registry.get_bool(id, u"purge"_qs));
    }

    void the_version_card_shows_the_build_and_checks_for_updates() {
        QCoreApplication::setApplicationVersion(u"1.0.0"_qs);
        App app(*server, On::Desktop);
        app.go(u"settings"_qs);
        QVERIFY(app.page_texts().contains(u"Zorvik  1.0.0 (14)"_qs));
        // The start-up check has already asked for the catalog, so it is dropped from the log and
        // the single request counted below is the button's.
        server->clear_log();
        QVERIFY(app.press(app.button(u"检查更新"_qs)));
        QTRY_COMPARE(app.main->shell().status_text(), u"当前已是最新版本"_qs);
        QCOMPARE(server->log_for("/api/catalog").size(), 1);
    }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
