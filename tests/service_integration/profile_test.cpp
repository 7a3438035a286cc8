/*
 * Checks the profile editor, the first sign-in, the leaderboard and the profile page of the real
 * app against a running service. Accounts and records are prepared through the service or by SQL
 * before the app starts, and App then drives the widgets. Saved values are often checked twice, in
 * the app's copy and in a fresh answer from the service, so that neither can hide an error in the
 * other. An uploaded portrait is followed all the way from the photo picker through the crop page
 * and the service to a friend's app.
 */
#include "core/sha256.h"
#include "main/account/crop_page.h"
#include "main/account/profile_editor.h"
#include "main/account/profile_screens.h"
#include "main/main.h"
#include "network/network.h"
#include "service_test.h"
#include "support/service_player.h"
#include "support/wait.h"
#include "ui/confirm_dialog.h"
#include "ui/rounded_picture.h"

#include <QBuffer>
#include <QFrame>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The app on its own data folder, signed in with `token` against the running service.
struct App : test::ServicePlayer {
    App(ServiceHarness& service, const QString& token)
        : ServicePlayer(service.deployment_dir(), token) {}
    ProfileEditor& editor() { return *main->flows().editor; }
    // Read as JSON so that a test can tell a field that is absent from one that is present but
    // empty.
    QJsonObject draft() { return editor().state().saved_edit.to_json(); }
    QLineEdit* nickname() const { return field(u"你的昵称"_qs); }
    // True only if the panel and all its parents are visible, so the window must be shown too.
    bool nav_shown() { return main->shell().nav_panel->isVisible(); }
    // Picks `path` in the phone's photo picker and frames it untouched.
    void upload(const QString& path) {
        // The answer is laid ready before the press, because the simulated activity takes it when
        // the picker is opened.
        phone.android_activity.next_answer =
            AndroidActivity::Result{AndroidActivity::RESULT_OK, path};
        QVERIFY(press(u"上传头像"_qs));
        QTRY_VERIFY(editor().crop_open());
        QVERIFY(press(u"完成"_qs));
        // The picture reaches the draft some time after the crop is confirmed; a save before that
        // would go out without it.
        QTRY_VERIFY(!draft().value(u"avatar_image"_qs).toString().isEmpty());
    }
};

// The photo is wider than high and has an off-centre block, so a shifted or mirrored picture would
// have different pixels. The file lives only as long as `dir`.
QString write_photo(const QTemporaryDir& dir) {
    QImage photo(640, 480, QImage::Format_RGBA8888);
    photo.fill(QColor(20, 120, 90));
    QPainter painter(&photo);
    painter.fillRect(QRect(80, 0, 300, 240), QColor(250, 200, 40));
    // Drawing has to be finished before the image is saved.
    painter.end();
    const QString path = dir.filePath(u"me.png"_qs);
    photo.save(path, "PNG");
    return path;
}

// QImage compares formats as well as pixels, so both sides of a comparison are brought to one
// format.
QImage rgba(const QPixmap& picture) {
    return picture.toImage().convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

class ProfileServiceTest : public ServiceTest {
    Q_OBJECT

    QJsonObject me_of(const QString& token) {
        // Asks the service itself and not the app, so it shows what was really stored.
        return service->post(u"state"_qs, {}, token).json.value(u"me"_qs).toObject();
    }

    // Players ranked by wins: `me` with 5 of 10, and 34 others.
    QString seed_ranking() {
        const QString me = service->make_user(u"ranked"_qs, u"我"_qs);
        service->sql(u"UPDATE users SET wins = 5, losses = 5 WHERE id = ?"_qs,
                     {service->user_id(me)});
        // The first ten get 9 wins and stand ahead of `me`. The other 24 have 5 wins like `me` but
        // at least 10 losses against 5, so `me` comes 11th of 35.
        for (int i = 0; i < 34; ++i)
            service->sql(u"INSERT INTO users(username, password_hash, nickname, short_id, wins, "
                         "losses, created_at) VALUES(?, 'x', ?, ?, ?, ?, 0)"_qs,
                         {u"p%1"_qs.arg(i), u"玩家%1"_qs.arg(i), QString::number(200000 + i),
                          i < 10 ? 9 : 5, i});
        return me;
    }

private slots:
    void a_chosen_preset_is_saved_and_the_editor_returns_to_the_profile() {
        const QString token = service->make_user(u"xiaoan"_qs, u"小安"_qs);
        App app(*service, token);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        app.main->go(u"edit"_qs);
        QVERIFY(app.press(u"头像 5"_qs));
        QVERIFY(app.press(u"保存资料"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"profile"_qs, 15000);
        // The app's copy and the service's must agree; the nickname must come through the save
        // unchanged.
        QCOMPARE(app.main->me().value(u"avatar"_qs).toInt(), 5);
        QCOMPARE(me_of(token).value(u"avatar"_qs).toInt(), 5);
        QCOMPARE(me_of(token).value(u"nickname"_qs).toString(), u"小安"_qs);
    }

    void an_uploaded_photo_reaches_a_friend_as_a_checked_portrait() {
        const QString own = service->make_user(u"xiaoan"_qs, u"小安"_qs);
        const QString other = service->make_user(u"amin"_qs, u"阿明"_qs);
        QVERIFY(service->befriend(own, other));
        const qint64 own_id = service->user_id(own);
        QTemporaryDir dir;
        App app(*service, own);
        App friend_app(*service, other);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(friend_app.main->view(), u"home"_qs, 15000);
        // The friend must be connected before the upload, since the new portrait is expected to be
        // announced to it while it runs.
        QTRY_VERIFY_WITH_TIMEOUT(friend_app.main->net()->connected, 10000);

        app.main->go(u"edit"_qs);
        app.upload(write_photo(dir));
        // The draft holds the PNG as base64. The digest below is taken over the decoded bytes,
        // which are the ones the service names the portrait by.
        const QByteArray sent =
            QByteArray::fromBase64(app.draft().value(u"avatar_image"_qs).toString().toLatin1());
        const QImage portrait = QImage::fromData(sent, "PNG");
        QCOMPARE(portrait.size(), QSize(256, 256));
        QVERIFY(app.press(u"保存资料"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"profile"_qs, 15000);
        const QString hash = Sha256::of(sent);
        QCOMPARE(app.main->me().value(u"avatar_hash"_qs).toString(), hash);

        // The friend hears of it and downloads the portrait, checked by its digest.
        QTRY_COMPARE_WITH_TIMEOUT(
            friend_app.main->contact(own_id).value(u"avatar_hash"_qs).toString(), hash, 10000);
        // The picture stays null until the download has arrived, hence the wait on it.
        RoundedPicture shown;
        friend_app.main->shell().portrait_for(&shown, friend_app.main->contact(own_id));
        QTRY_VERIFY_WITH_TIMEOUT(!shown.picture().isNull(), 10000);
        // The pixels must match exactly, so nothing on the way may scale or re-encode the portrait
        // with loss.
        QCOMPARE(rgba(shown.picture()), portrait.convertToFormat(QImage::Format_RGBA8888));
        // The same digest in upper case names no picture whose digest it is.
        RoundedPicture refused;
        // A preset is shown first, so that any replacement would be visible in the source.
        refused.show_file(u":/platform/assets/avatars/avatar_01.webp"_qs);
        QJsonObject wrong = friend_app.main->contact(own_id);
        wrong[u"avatar_hash"_qs] = hash.toUpper();
        friend_app.main->shell().portrait_for(&refused, wrong);
        // The request must be over before the source is checked; until then an unchanged picture
        // proves nothing.
        QTRY_COMPARE_WITH_TIMEOUT(friend_app.main->net()->portrait_waiters.size(), 0, 10000);
        QCOMPARE(refused.source(), u":/platform/assets/avatars/avatar_01.webp"_qs);
        // Only the portrait with the right digest was kept; the upper-case name added no entry.
        QCOMPARE(friend_app.main->net()->portrait_cache.size(), 1);

        // Back in the editor, the uploaded portrait can be framed again.
        app.main->go(u"edit"_qs);
        QVERIFY(app.button(u"重新裁剪"_qs));
    }

    void onboarding_ends_when_a_nickname_is_saved() {
        // The account is only registered and has no nickname yet, which is why the app opens in
        // the editor and not on the home page.
        const QString token = service->register_user(u"newbie"_qs);
        App app(*service, token);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"edit"_qs, 15000);
        QVERIFY(!app.nav_shown());
        QVERIFY(app.main->shell().back_button->isVisible());
        // The blanks around the name are deliberate: the service is expected to hold it without
        // them.
        QVERIFY(app.fill(u"你的昵称"_qs, u" 新人 "_qs));
        QVERIFY(app.press(u"保存资料"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        QVERIFY(app.nav_shown());
        QCOMPARE(me_of(token).value(u"nickname"_qs).toString(), u"新人"_qs);
        // No avatar was chosen, so the account ends up with preset 1.
        QCOMPARE(me_of(token).value(u"avatar"_qs).toInt(), 1);
    }

    void onboarding_can_give_up_and_return_to_sign_in() {
        const QString token = service->register_user(u"newbie"_qs);
        App app(*service, token);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"edit"_qs, 15000);
        // Going back asks first. The view stays on the editor until the dialog is accepted, and
        // only then is the token dropped.
        app.main->go_back();
        QVERIFY(app.main->shell().dialog && app.main->shell().dialog->isVisible());
        QCOMPARE(app.main->view(), u"edit"_qs);
        app.main->shell().dialog->accept();
        QCOMPARE(app.main->view(), u"auth"_qs);
        QVERIFY(app.main->net()->token.isEmpty());
    }

    void a_refused_nickname_shows_the_services_error_and_keeps_the_editor() {
        const QString token = service->make_user(u"xiaoan"_qs, u"小安"_qs);
        App app(*service, token);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        app.main->go(u"edit"_qs);
        QVERIFY(app.press(u"头像 3"_qs));
        // Three blanks leave no character once trimmed, which the service refuses; the app has to
        // send them for this error to come back.
        QVERIFY(app.fill(u"你的昵称"_qs, u"   "_qs));
        QVERIFY(app.press(u"保存资料"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(app.main->shell().status_text(), u"昵称需为 1–16 个字"_qs, 15000);
        QCOMPARE(app.main->view(), u"edit"_qs);
        QVERIFY(!app.nickname()->isReadOnly());
        // The text stays as typed, blanks included, and the field can be edited again.
        QCOMPARE(app.nickname()->text(), u"   "_qs);
        QVERIFY(app.button(u"保存资料"_qs)->isEnabled());
        QCOMPARE(app.draft().value(u"avatar"_qs).toInt(), 3);
        // The default "absent" separates the cases: a missing field would give "absent", while a
        // field with an empty text gives the empty string expected here.
        QCOMPARE(app.draft().value(u"avatar_image"_qs).toString(u"absent"_qs), QString());
        QCOMPARE(me_of(token).value(u"avatar"_qs).toInt(), 1);

        // Saving again sends the same avatar choice.
        QVERIFY(app.fill(u"你的昵称"_qs, u"小安安"_qs));
        QVERIFY(app.press(u"保存资料"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"profile"_qs, 15000);
        // The preset was picked before the refusal and not touched since, so a 3 here shows that
        // the draft survived the failed save.
        QCOMPARE(me_of(token).value(u"avatar"_qs).toInt(), 3);
        QCOMPARE(me_of(token).value(u"nickname"_qs).toString(), u"小安安"_qs);
    }

    void the_leaderboard_pages_through_the_ranking_with_the_own_rank_on_top() {
        const QString me = seed_ranking();
        App app(*service, me);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        app.main->go(u"leaderboard"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(app.texts().contains(u"玩家0"_qs), 10000);
        QStringList texts = app.texts();
        // Ten players have more wins, so the own rank is 11; 5 wins and 5 losses make 10 games.
        QVERIFY(texts.contains(u"第 11 名\u3000·\u30005 胜 / 10 场"_qs));
        // The reader scrolls down to the last row of the page.
        QScrollBar* bar = app.main->shell().scroller->verticalScrollBar();
        // The layout must be up to date before the maximum is read, or the scroll would stop short
        // of the last row.
        app.main->shell().lay_out_page();
        bar->setValue(bar->maximum());
        QTRY_VERIFY(app.texts().contains(u"30"_qs));
        texts = app.texts();
        // A page holds 30 of the 35 players. The list is searched for whole texts, so "31" is not
        // found inside a longer label.
        QVERIFY(texts.contains(u"30"_qs) && !texts.contains(u"31"_qs));
        QVERIFY(texts.contains(u"第 1 页"_qs));
        QVERIFY(texts.contains(u"50%"_qs));
        QVERIFY(!app.button(u"上一页"_qs)->isEnabled());

        QVERIFY(app.press(u"下一页"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(app.texts().contains(u"第 2 页"_qs), 10000);
        texts = app.texts();
        // The second page holds the remaining five, 31 to 35, and is the last one; the own rank
        // stays on top although its row is on page one.
        QVERIFY(texts.contains(u"31"_qs) && texts.contains(u"35"_qs) && !texts.contains(u"36"_qs));
        QVERIFY(texts.contains(u"第 11 名\u3000·\u30005 胜 / 10 场"_qs));
        QVERIFY(!app.button(u"下一页"_qs)->isEnabled());
        QVERIFY(app.button(u"上一页"_qs)->isEnabled());

        QVERIFY(app.press(u"上一页"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(app.texts().contains(u"第 1 页"_qs), 10000);
        QCOMPARE(app.main->flows().profile->state().rank_offset, 0);
    }

    void the_profile_reads_the_online_record_from_the_service() {
        const QString me = service->make_user(u"xiaoan"_qs, u"小安"_qs);
        // Set before the app starts, so its first state already has the record. The page should
        // show 7 + 2 + 1 = 10 games and 7 / 10 = 70%, so draws count as games.
        service->sql(
            u"UPDATE users SET wins = 7, losses = 2, draws = 1, best_streak = 3 WHERE id = ?"_qs,
            {service->user_id(me)});
        App app(*service, me);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        app.main->go(u"profile"_qs);
        const QStringList texts = app.texts();
        const QString short_id = me_of(me).value(u"short_id"_qs).toString();
        QCOMPARE(short_id.size(), 6);
        for (const QString& expected : {u"ID  "_qs + short_id, u"账号  xiaoan"_qs, u"10"_qs,
                                        u"70%"_qs, u"3"_qs, u"7 胜\u30002 负\u30001 和"_qs})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
    }

    void a_stale_leaderboard_answer_is_dropped() {
        const QString me = seed_ranking();
        App app(*service, me);
        QTRY_COMPARE_WITH_TIMEOUT(app.main->view(), u"home"_qs, 15000);
        ProfileScreens& screens = *app.main->flows().profile;
        // Left before its answer came: nothing is kept.
        app.main->go(u"leaderboard"_qs);
        // Leaves at once, with no event loop in between, so the answer can only arrive after the
        // page is gone.
        app.main->go(u"profile"_qs);
        test::expect_nothing_more_for(500);
        QVERIFY(screens.state().rank_data.isEmpty());

        // Two loads in flight: whichever answer comes last, the newer one stands.
        app.main->go(u"leaderboard"_qs);
        // The older request is started first but awaited last, so both answers have been handled
        // before the checks.
        auto second_page = screens.load_rankings(30);
        QVERIFY(test::wait_for(screens.load_rankings(0)));
        QVERIFY(test::wait_for(std::move(second_page)));
        QCOMPARE(screens.state().rank_offset, 0);
        // Position 1 shows that the rows belong to the first page as well as the offset; the rows
        // of the older request begin at 31.
        QCOMPARE(screens.state()
                     .rank_data.value(u"players"_qs)
                     .toArray()
                     .first()
                     .toObject()
                     .value(u"position"_qs)
                     .toInt(),
                 1);
    }
};

QTEST_MAIN(ProfileServiceTest)
#include "profile_test.moc"
