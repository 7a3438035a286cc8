/*
 * Runs the update offer from the catalog's announcement to the installer file, on a phone and on a
 * desktop. The fixture serves a signed catalog announcing build 15 together with the matching
 * bytes; each test starts an App on it and works through the overlay's buttons or calls
 * offer_update() directly. On a phone the file is downloaded behind the overlay and handed to the
 * system, while a desktop closes the overlay and saves to a chosen path. Progress ticks follow the
 * app's manual clock, but the bytes arrive in real time, so tests advance the one and wait for the
 * other.
 */
#include "main/settings/update_offer.h"
#include "main/settings/update_overlay.h"
#include "packages/update_worker.h"
#include "settings_fixture.h"
#include "support/server_test.h"
#include "support/wait.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>

using namespace settings;
using fixture::sha256_hex;

namespace {

// Shared by the served route, the announced address and the log lookups, which have to agree.
const QByteArray APK_PATH = "/downloads/zorvik-15.apk";
const QString OFFER_TITLE = u"发现新版本"_qs;

// An installer-sized stand-in whose bytes differ everywhere.
QByteArray installer(int size = 300'000) {
    // Left uninitialized because the loop below writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // The shift by i >> 8 keeps neighbouring 256-byte blocks from being equal: byte 0 is 97 and
    // byte 256 is 97 + 7936 + 1, which is 98 as a char. Blocks swapped with their neighbours would
    // therefore change the hash.
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i * 31 + (i >> 8));
    return bytes;
}

// The release fields a catalog announces, for `base` (the service's address).
QJsonObject release_catalog(const QString& base, const QByteArray& apk, int version = 15) {
    // Size and hash are taken from the bytes passed in, so a download of those bytes passes the
    // check. The line breaks around the changelog are there to be trimmed by the app.
    QJsonObject catalog = fixture::catalog_of({});
    catalog[u"version_code"_qs] = version;
    catalog[u"version_name"_qs] = u"1.2.0"_qs;
    catalog[u"apk_url"_qs] = base + QString::fromLatin1(APK_PATH);
    catalog[u"apk_sha256"_qs] = QString::fromLatin1(sha256_hex(apk));
    catalog[u"apk_size"_qs] = apk.size();
    catalog[u"changelog"_qs] = u"\n  修复了房间列表的刷新问题。\n"_qs;
    return catalog;
}

// The percentage the overlay is expected to show. It stops at 99 until the file is handed over:
// 299000 of 300000 bytes rounds to 100 and is cut to 99.
int percent(qint64 received, qint64 total) {
    return std::min(99, int(std::lround(100.0 * double(received) / double(total))));
}

} // namespace

class UpdateOfferTest : public test::ServerTest {
    Q_OBJECT

    QByteArray apk = installer();

    // The default route sends the whole installer at once; tests that need to catch the download
    // under way replace it through serve_slowly().
    void routes() override {
        fixture::serve_catalog(*server, signing_key(), release_catalog(server->base_url(), apk));
        Answer body;
        body.body = apk;
        server->on("GET", APK_PATH, body);
    }
    // The installer in pieces, slowly enough to watch.
    void serve_slowly(int piece = 8192, int every_ms = 40) {
        // The default splits 300000 bytes into 37 pieces, about 1.5 seconds in all. Call this
        // before the download starts, as it replaces the route.
        Answer slow;
        slow.body = apk;
        slow.drip_bytes = piece;
        slow.drip_every_ms = every_ms;
        server->on("GET", APK_PATH, slow);
    }

    static UpdateOffer& offer(App& app) { return *app.main->flows().update; }
    static QStringList overlay_texts(App& app) {
        QStringList texts;
        if (offer(app).update_overlay)
            for (auto* label : offer(app).update_overlay->findChildren<QLabel*>())
                texts << label->text();
        return texts;
    }
    // Needs an open offer, because the overlay is used without a check; only a missing scroll area
    // gives null.
    static QLabel* notes(App& app) {
        auto* box = offer(app).update_overlay->findChild<QScrollArea*>();
        return box ? box->widget()->findChild<QLabel*>() : nullptr;
    }
    // Searches inside the overlay alone, so a button with the same text elsewhere in the window is
    // not picked up. The offer has to be open.
    static QPushButton* overlay_button(App& app, const QString& text) {
        return app.button(text, offer(app).update_overlay);
    }
    // A new run on the same preferences: nothing offered yet.
    static void next_run(App& app) {
        if (offer(app).update_open())
            offer(app).close_update(false);
        // Start-up on a phone leaves 15 here, which would silence the next automatic offer of that
        // build.
        offer(app).prompted_version = 0;
    }

private slots:
    // Starting the app is enough: the offer is already open when the constructor returns, without
    // any wait.
    void a_phone_is_offered_a_newer_build_at_start_up() {
        App app(*server, On::Phone);
        QVERIFY(offer(app).update_open());
        QCOMPARE(offer(app).update_version, 15);
        QCOMPARE(offer(app).prompted_version, 15);
        const QStringList texts = overlay_texts(app);
        QVERIFY(texts.contains(OFFER_TITLE));
        // 300000 bytes are shown as 0.3 MB.
        QVERIFY2(texts.contains(u"Zorvik 1.2.0  ·  0.3 MB"_qs), qPrintable(texts.join(u'|')));
        QCOMPARE(notes(app)->text(), u"修复了房间列表的刷新问题。"_qs);
        QVERIFY(overlay_button(app, u"取消"_qs));
        QVERIFY(overlay_button(app, u"立刻更新"_qs));
        QCheckBox* ignore = offer(app).update_ignore;
        QVERIFY(ignore && !ignore->isChecked());
        QCOMPARE(ignore->text(), u"忽略此版本"_qs);
        // On a phone the box takes no focus, whereas on a desktop it is the first to get it.
        QCOMPARE(ignore->focusPolicy(), Qt::NoFocus);
        // Offered once per run: a later automatic check stays silent.
        offer(app).close_update(true);
        offer(app).offer_update(false);
        QVERIFY(!offer(app).update_open());
    }

    // The desktop gets the same catalog at start-up but stays silent; the button in the settings
    // brings the offer up.
    void a_desktop_is_offered_only_when_the_user_checks() {
        App app(*server, On::Desktop);
        QVERIFY(!offer(app).update_open());
        app.go(u"settings"_qs);
        QVERIFY(app.press(app.button(u"检查更新"_qs)));
        QTRY_VERIFY(offer(app).update_open());
        QVERIFY(offer(app).update_ignore->hasFocus());
    }

    void what_the_catalog_announces_decides_the_offer_data() {
        // A double, because the JSON number may carry a fraction.
        QTest::addColumn<double>("version");
        QTest::addColumn<QString>("apk_url");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("told");
        // The server's address is known only at run time, so `<service>` stands in for it until
        // the test fills in the endpoint.
        const QString good = u"<service>/downloads/zorvik-15.apk"_qs;
        QTest::newRow("same build, automatic") << 14.0 << good << false << false << QString();
        QTest::newRow("same build, manual")
            << 14.0 << good << true << false << u"当前已是最新版本"_qs;
        QTest::newRow("older build, manual")
            << 9.0 << good << true << false << u"当前已是最新版本"_qs;
        QTest::newRow("no build, manual") << 0.0 << good << true << false << u"当前已是最新版本"_qs;
        // An address the app does not accept is passed over silently in an automatic check and
        // explained in a manual one.
        QTest::newRow("other host, automatic")
            << 15.0 << u"https://elsewhere.example/downloads/zorvik-15.apk"_qs << false << false
            << QString();
        QTest::newRow("other host, manual")
            << 15.0 << u"https://elsewhere.example/downloads/zorvik-15.apk"_qs << true << false
            << u"新版安装包暂不可用"_qs;
        // The right host is not enough: the path has to lie under /downloads/ too.
        QTest::newRow("outside downloads, manual") << 15.0 << u"<service>/packages/zorvik-15.apk"_qs
                                                   << true << false << u"新版安装包暂不可用"_qs;
        QTest::newRow("newer build, automatic") << 15.0 << good << false << true << QString();
        QTest::newRow("newer build, manual") << 15.0 << good << true << true << QString();
        QTest::newRow("newer build with a fraction") << 15.2 << good << true << true << QString();
        // The fraction is cut off, not rounded: 14.9 counts as 14, the installed build, and 15.2
        // in the row above as 15.
        QTest::newRow("same build with a fraction")
            << 14.9 << good << true << false << u"当前已是最新版本"_qs;
    }
    void what_the_catalog_announces_decides_the_offer() {
        QFETCH(double, version);
        QFETCH(QString, apk_url);
        QFETCH(bool, manual);
        QFETCH(bool, offered);
        QFETCH(QString, told);
        App app(*server, On::Phone);
        // The phone has already offered build 15 at start-up, so that offer is closed and
        // forgotten before the row's values go in.
        next_run(app);
        app.go(u"settings"_qs);
        // A reference, so the edits below reach the catalog that offer_update() reads.
        QJsonObject& catalog = app.main->packs()->catalog;
        catalog[u"version_code"_qs] = version;
        catalog[u"apk_url"_qs] = apk_url.replace(u"<service>"_qs, app.main->net()->endpoint);
        offer(app).offer_update(manual);
        QCOMPARE(offer(app).update_open(), offered);
        QCOMPARE(app.main->shell().status_text(), told);
    }

    // Ticking the box stores nothing by itself here; the choice is checked in the preferences
    // after the offer is dismissed.
    void an_ignored_version_stays_away_until_a_newer_one() {
        App app(*server, On::Phone);
        offer(app).update_ignore->setChecked(true);
        QVERIFY(app.press(overlay_button(app, u"取消"_qs)));
        QVERIFY(!offer(app).update_open());
        QCOMPARE(app.stored_preferences().get_int(u"updates"_qs, u"ignored_version"_qs), 15);

        // Clears the once-per-run mark, so the silence that follows comes from the stored 15 and
        // not from prompted_version.
        next_run(app);
        offer(app).offer_update(false);
        QVERIFY(!offer(app).update_open());
        // The user's own check still offers it, with the box checked.
        offer(app).offer_update(true);
        QVERIFY(offer(app).update_open());
        QVERIFY(offer(app).update_ignore->isChecked());
        // A newer build is offered on its own again.
        next_run(app);
        // Only the number changes; the address still names the file of build 15, which does not
        // matter as nothing is downloaded.
        app.main->packs()->catalog[u"version_code"_qs] = 16;
        offer(app).offer_update(false);
        QVERIFY(offer(app).update_open());
        QVERIFY(!offer(app).update_ignore->isChecked());
        // Dismissing another version leaves the ignored one alone.
        QVERIFY(app.press(overlay_button(app, u"取消"_qs)));
        QCOMPARE(app.stored_preferences().get_int(u"updates"_qs, u"ignored_version"_qs), 15);
    }

    void unchecking_the_ignored_version_forgets_it() {
        // The callback puts 15 in the preferences ahead of the start-up check, which therefore
        // offers nothing.
        App app(*server, On::Phone, [](App& earlier) {
            earlier.bridge->preferences.set(u"updates"_qs, u"ignored_version"_qs, 15);
        });
        QVERIFY(!offer(app).update_open());
        offer(app).offer_update(true);
        QVERIFY(offer(app).update_ignore->isChecked());
        offer(app).update_ignore->setChecked(false);
        QVERIFY(app.press(overlay_button(app, u"取消"_qs)));
        // The default of -1 tells a stored 0 from a missing key: dismissing with the box cleared
        // writes 0.
        QCOMPARE(app.stored_preferences().get_int(u"updates"_qs, u"ignored_version"_qs, -1), 0);
    }

    void the_cancel_key_and_back_close_the_offer_and_keep_the_choice() {
        App app(*server, On::Desktop);
        offer(app).offer_update(true);
        QVERIFY(offer(app).update_open());
        offer(app).update_ignore->setChecked(true);
        // The key goes to the box because that is where the focus lies when a desktop offer opens.
        QTest::keyClick(offer(app).update_ignore, Qt::Key_Escape);
        QVERIFY(!offer(app).update_open());
        QCOMPARE(app.stored_preferences().get_int(u"updates"_qs, u"ignored_version"_qs), 15);

        // A manual check, since 15 has just been ignored and an automatic one would stay silent.
        offer(app).offer_update(true);
        app.go(u"settings"_qs);
        // Going back is used up by closing the offer, so the view underneath stays on the
        // settings.
        app.main->go_back();
        QVERIFY(!offer(app).update_open());
        QCOMPARE(app.main->view(), u"settings"_qs);
    }

    // Tab runs box, cancel, install and round to the box again, and Backtab the other way. The
    // arrow keys pass over the box: Right on the install button wraps to cancel, and Left on
    // cancel wraps to install.
    void keyboard_focus_stays_in_the_offer_on_a_desktop() {
        App app(*server, On::Desktop);
        offer(app).offer_update(true);
        QCheckBox* ignore = offer(app).update_ignore;
        QPushButton* cancel = overlay_button(app, u"取消"_qs);
        QPushButton* install = overlay_button(app, u"立刻更新"_qs);
        QVERIFY(ignore->hasFocus());
        QTest::keyClick(ignore, Qt::Key_Tab);
        QVERIFY(cancel->hasFocus());
        QTest::keyClick(cancel, Qt::Key_Tab);
        QVERIFY(install->hasFocus());
        QTest::keyClick(install, Qt::Key_Tab);
        QVERIFY(ignore->hasFocus());
        QTest::keyClick(ignore, Qt::Key_Backtab);
        QVERIFY(install->hasFocus());
        QTest::keyClick(install, Qt::Key_Right);
        QVERIFY(cancel->hasFocus());
        QTest::keyClick(cancel, Qt::Key_Left);
        QVERIFY(install->hasFocus());
    }

    void the_card_follows_the_window_size() {
        App app(*server, On::Phone);
        QWidget* card = offer(app).update_overlay->column()->parentWidget();
        QCOMPARE(card->width(), 368);
        app.main->shell().resize(300, 860);
        QCOMPARE(card->width(), 268);
        // The card was 32 px narrower than the 300 px window. At 150 that would leave 118, so the
        // lower limit of 180 applies and the card is wider than the window.
        app.main->shell().resize(150, 300);
        QCOMPARE(card->width(), 180);
        QCOMPARE(offer(app).update_overlay->geometry(), app.main->shell().rect());
        // Long notes scroll in a box of 23 % of the window height, 48 to 152.
        auto* box = offer(app).update_overlay->findChild<QScrollArea*>();
        // Text this long would fill any height, which leaves the window as the only limit: 400
        // gives 92, 1000 gives 230 cut to 152, and 100 gives 23 raised to 48.
        notes(app)->setText(QString(u"很长的更新说明。"_qs).repeated(200));
        app.main->shell().resize(400, 400);
        QCOMPARE(box->height(), 92);
        app.main->shell().resize(400, 1000);
        QCOMPARE(box->height(), 152);
        app.main->shell().resize(400, 100);
        QCOMPARE(box->height(), 48);
    }

    // Eight short lines are all within reach: the box grows with them up to
    // 152 px and scrolls the rest. It is fitted again when the download puts
    // one line in their place.
    void the_notes_box_holds_every_line_and_follows_the_text() {
        const QString lines = u"1. 新增聊天\n2. 修复房间\n3. 优化下载\n4. 新头像\n5. 更快启动\n"
                              "6. 修复提示\n7. 新音效\n8. 其他改进"_qs;
        QJsonObject catalog = release_catalog(server->base_url(), apk);
        catalog[u"changelog"_qs] = lines;
        fixture::serve_catalog(*server, signing_key(), catalog);
        // 74 pieces at 200 ms take about 15 seconds, so the one-line text is still up while the
        // box is measured.
        serve_slowly(4096, 200);
        App app(*server, On::PhoneWithNotifications);
        auto* box = offer(app).update_overlay->findChild<QScrollArea*>();
        QLabel* text = notes(app);
        QCOMPARE(text->text(), lines);
        const int spacing = QFontMetrics(text->font()).lineSpacing();
        // As tall as the lines up to 152 px, and the rest within reach of the scroll bar.
        QVERIFY2(text->height() >= 8 * spacing - 4, qPrintable(QString::number(text->height())));
        QCOMPARE(box->height(), std::min(text->heightForWidth(text->width()), 152));
        // The scroll bar's maximum plus the visible height is the lowest point the user can reach.
        QVERIFY(box->verticalScrollBar()->maximum() + box->viewport()->height() >= text->height());

        QVERIFY(app.press(overlay_button(app, u"立刻更新"_qs)));
        QCOMPARE(text->text(), u"准备下载安装包…"_qs);
        // The text changes at once but the box may be fitted a little later, hence the wait.
        QTRY_VERIFY(box->height() < 2 * spacing);
        QCOMPARE(box->height(), text->heightForWidth(text->width()));
        // Ends the slow download instead of leaving it to run on.
        offer(app).close_update(false);
    }

    // The offer is put off, not dropped: it opens once the dialog closes, without a second call to
    // offer_update().
    void an_automatic_offer_waits_for_the_confirmation_to_close() {
        App app(*server, On::Phone);
        next_run(app);
        app.main->shell().confirm(
            u"退出Zorvik"_qs, u"确定退出Zorvik？"_qs, [] {}, u"退出"_qs);
        offer(app).offer_update(false);
        QVERIFY(!offer(app).update_open());
        QVERIFY(app.press(app.dialog_button(u"取消"_qs)));
        QTRY_VERIFY(offer(app).update_open());
    }

    void the_phone_downloads_with_progress_and_hands_the_file_to_the_installer() {
        serve_slowly();
        App app(*server, On::PhoneWithNotifications);
        Packages& packs = *app.main->packs();
        QPushButton* install = overlay_button(app, u"立刻更新"_qs);
        QVERIFY(app.press(install));
        // Disabled while the download runs, so a second press cannot start another.
        QVERIFY(!install->isEnabled());
        QVERIFY(offer(app).update_ignore->isHidden());
        QCOMPARE(notes(app)->text(), u"准备下载安装包…"_qs);
        // The request is null until the download has begun, so it is tested before its count is
        // read.
        QVERIFY(QTest::qWaitFor(
            [&] { return packs.update_request && packs.update_request->received() > 0; }, 10000));
        int last = -1;
        // Reads the count before and after each tick, since bytes may arrive in between; the
        // number shown has to lie within that span. If the request is gone after the tick, the
        // download is over and the full size is the upper bound.
        for (int tick = 0; tick < 3 && packs.update_request; ++tick) {
            const qint64 before = packs.update_request->received();
            app.clock.advance(UpdateOffer::PROGRESS_MS);
            const qint64 after =
                packs.update_request ? packs.update_request->received() : apk.size();
            const QString text = notes(app)->text();
            QVERIFY2(text.startsWith(u"正在下载  "_qs) && text.endsWith(u'%'), qPrintable(text));
            // Four characters and two spaces come before the number, and the percent sign is
            // dropped from the end: `正在下载  37%` gives 37.
            const int shown = text.mid(6).chopped(1).toInt();
            QVERIFY(shown >= percent(before, apk.size()) && shown <= percent(after, apk.size()));
            QVERIFY(shown >= last);
            last = shown;
            // Real time for the next pieces, which come every 40 ms; advancing the app's clock
            // does not bring them.
            QTest::qWait(60);
        }
        // Still -1 if the loop never ran, so this makes sure at least one tick was checked.
        QVERIFY(last >= 0);
        const QString handed = u"安装包已校验，请在系统安装界面确认更新。"_qs;
        QTRY_COMPARE_WITH_TIMEOUT(notes(app)->text(), handed, 20000);
        const QString path = QFileInfo(packs.UPDATE_FILE).absoluteFilePath();
        QCOMPARE(app.android.installer_opened, QStringList{path});
        QCOMPARE(fixture::read_file(path), apk);
        QVERIFY(install->isEnabled());
        QCOMPARE(install->text(), u"重新打开安装"_qs);
        QVERIFY(overlay_button(app, u"关闭"_qs));
        // Once the download is over the ticks stop.
        app.clock.advance(UpdateOffer::PROGRESS_MS * 4);
        QCOMPARE(notes(app)->text(), handed);

        // Reopening uses the verified file again, without a download.
        server->clear_log();
        // The button now reads as a reopening. The log was cleared just before, so any request for
        // the installer found below would come from this press.
        QVERIFY(app.press(install));
        QTRY_COMPARE(app.android.installer_opened.size(), 2);
        QVERIFY(server->log_for(APK_PATH).isEmpty());
    }

    // Without the companion the same verified file goes out through open_file, and the installer
    // call is not used.
    void a_phone_without_the_companion_opens_the_file_with_the_system() {
        App app(*server, On::Phone);
        QVERIFY(app.press(overlay_button(app, u"立刻更新"_qs)));
        QTRY_COMPARE_WITH_TIMEOUT(notes(app)->text(),
                                  u"安装包已校验，请在系统安装界面确认更新。"_qs, 20000);
        const QString path = QFileInfo(app.main->packs()->UPDATE_FILE).absoluteFilePath();
        QVERIFY(app.android.calls.contains(u"open_file "_qs + path));
        QVERIFY(app.android.installer_opened.isEmpty());
    }

    void a_failed_hand_over_or_download_offers_a_retry_data() {
        QTest::addColumn<bool>("served");
        QTest::addColumn<QString>("shown");
        QTest::newRow("installer refuses") << true << u"未能打开系统安装界面，请重试。"_qs;
        QTest::newRow("download fails") << false << u"安装包下载或校验失败，请重试"_qs;
    }
    // Both failures end alike, with the button enabled as a retry and cancel still on offer; only
    // the note tells them apart.
    void a_failed_hand_over_or_download_offers_a_retry() {
        QFETCH(bool, served);
        QFETCH(QString, shown);
        if (!served)
            server->on("GET", APK_PATH, Answer::json("{\"error\":\"gone\"}", 404));
        App app(*server, On::PhoneWithNotifications);
        // Set for both rows, but it matters only where the file arrives, as a failed download
        // never reaches the installer.
        app.android.installer_result = false;
        QPushButton* install = overlay_button(app, u"立刻更新"_qs);
        QVERIFY(app.press(install));
        QTRY_COMPARE_WITH_TIMEOUT(notes(app)->text(), shown, 20000);
        QCOMPARE(install->text(), u"重试"_qs);
        QVERIFY(install->isEnabled());
        QCOMPARE(overlay_button(app, u"取消"_qs) != nullptr, true);
    }

    void closing_the_offer_cancels_the_download() {
        serve_slowly(4096, 50);
        App app(*server, On::PhoneWithNotifications);
        Packages& packs = *app.main->packs();
        QVERIFY(app.press(overlay_button(app, u"立刻更新"_qs)));
        QVERIFY(QTest::qWaitFor(
            [&] { return packs.update_request && packs.update_request->received() > 0; }, 10000));
        QVERIFY(app.press(overlay_button(app, u"取消"_qs)));
        QVERIFY(!offer(app).update_open());
        // Checked straight after the press without a wait: cancelling has to clear the flag, the
        // request and the part file before it returns.
        QVERIFY(!packs.updating);
        QVERIFY(!packs.update_request);
        QVERIFY(!QFile::exists(app.data.filePath(u"platform-update.part"_qs)));
        QVERIFY(!QFile::exists(packs.UPDATE_FILE));
        // A tick or a hand-over left behind by the closed offer would show up during these steps.
        app.clock.advance(UpdateOffer::PROGRESS_MS * 4);
        test::expect_nothing_more_for(100);
        QVERIFY(app.android.installer_opened.isEmpty());
    }

    void the_app_can_close_while_the_installer_downloads() {
        serve_slowly(4096, 50);
        auto app = std::make_unique<App>(*server, On::PhoneWithNotifications);
        // Refers into the controller, so it must not be used after main is reset below. The App
        // around it lives on, which keeps its clock, folder and recorded calls readable.
        Packages& packs = *app->main->packs();
        QVERIFY(app->press(overlay_button(*app, u"立刻更新"_qs)));
        QVERIFY(QTest::qWaitFor(
            [&] { return packs.update_request && packs.update_request->received() > 0; }, 10000));
        const QString part = app->data.filePath(u"platform-update.part"_qs);
        app->main.reset();
        QVERIFY(!QFile::exists(part));
        // A progress tick still scheduled would now run on an offer that no longer exists.
        app->clock.advance(UpdateOffer::PROGRESS_MS * 4);
        test::expect_nothing_more_for(100);
        QVERIFY(app->android.installer_opened.isEmpty());
    }

    void a_desktop_saves_the_installer_where_the_user_chooses() {
        App app(*server, On::Desktop);
        offer(app).offer_update(true);
        // Saving is not dismissing: the box does not count.
        offer(app).update_ignore->setChecked(true);
        // On a desktop this button closes the overlay and opens the file dialog; the download
        // waits until a path is chosen.
        QVERIFY(app.press(overlay_button(app, u"立刻更新"_qs)));
        QVERIFY(!offer(app).update_open());
        QVERIFY(!app.stored_preferences().has_key(u"updates"_qs, u"ignored_version"_qs));
        QFileDialog* dialog = offer(app).save_dialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(), QStringList{u"安卓安装包 (*.apk)"_qs});
        QVERIFY(dialog->width() <= 560 && dialog->height() <= 480);
        QTemporaryDir target;
        const QString chosen = target.filePath(u"zorvik-new.apk"_qs);
        dialog->selectFile(chosen);
        // QFileDialog declares accept() protected, while QDialog has it public. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
        QCOMPARE(app.main->shell().status_text(), u"正在下载并校验安装包…"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->shell().status_text(),
                                  u"安装包已保存，可从文件管理器打开安装"_qs, 20000);
        QCOMPARE(fixture::read_file(chosen), apk);
        QTRY_VERIFY(!offer(app).save_dialog());
    }

    void a_desktop_save_that_fails_says_why_and_a_cancelled_dialog_downloads_nothing() {
        App app(*server, On::Desktop);
        offer(app).offer_update(true);
        QVERIFY(app.press(overlay_button(app, u"立刻更新"_qs)));
        QFileDialog* dialog = offer(app).save_dialog();
        QVERIFY(dialog);
        // The suggested name is the last part of the announced address.
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), u"zorvik-15.apk"_qs);
        server->clear_log();
        dialog->reject();
        QTRY_VERIFY(!offer(app).save_dialog());
        QVERIFY(server->log_for(APK_PATH).isEmpty());

        server->on("GET", APK_PATH, Answer::json("{}", 500));
        // Called directly, which skips the overlay and opens a new dialog for the same catalog.
        offer(app).save_update(app.main->packs()->catalog);
        QTemporaryDir target;
        offer(app).save_dialog()->selectFile(target.filePath(u"out.apk"_qs));
        static_cast<QDialog*>(offer(app).save_dialog())->accept();
        QTRY_COMPARE_WITH_TIMEOUT(app.main->shell().status_text(),
                                  u"安装包下载或校验失败，请重试"_qs, 20000);
    }

    void a_desktop_save_while_a_download_runs_is_refused() {
        serve_slowly(4096, 50);
        App app(*server, On::Desktop);
        Packages& packs = *app.main->packs();
        // Shared with the coroutine, which writes the answer here when the download ends; empty
        // until then.
        auto running = std::make_shared<std::optional<QString>>();
        // Captures nothing and takes both values as parameters: those live in the coroutine's
        // frame, while the lambda object is gone after this statement.
        [](QCoro::Task<QString> task, auto out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        }(packs.download_update(packs.catalog, packs.UPDATE_FILE), running);
        // Already true with no event loop turn in between, since the task runs up to its first
        // wait when it is called.
        QVERIFY(packs.updating);
        offer(app).save_update(packs.catalog);
        QCOMPARE(app.main->shell().status_text(), u"安装包正在下载"_qs);
        QVERIFY(!offer(app).save_dialog());
        // Cancelling resumes the waiting coroutine before it returns, so the answer can be read on
        // the next line without a wait.
        packs.cancel_update();
        QCOMPARE(running->value_or(QString()), u"下载已取消"_qs);
    }
};

QTEST_MAIN(UpdateOfferTest)
#include "update_offer_test.moc"
