/*
 * Drives the leaderboard and profile screens of a running app against a scripted HTTP server and
 * checks what the user reads and can press. Each screen test scripts the server's answers it
 * depends on, builds an App, which starts and signs in without a login request, then navigates
 * with go() and press(). Answers arrive asynchronously, so tests poll for texts or request counts,
 * and hold answers back with delays to examine loading, overtaken and abandoned requests. Rows,
 * error texts and scroll position are checked in the window, while page offset and loaded data are
 * read from the screens' own state.
 */
#include "core/desktop_os.h"
#include "main/account/profile_screens.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "main/messaging/contacts.h"
#include "network/network.h"
#include "support/app_screen.h"
#include "support/json_text.h"
#include "support/server_test.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "ui/confirm_dialog.h"
#include "ui/kit_label.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using test::json;
using test::q;

namespace {

// Being the first base of App, this is constructed before TestApp, which takes the address of the
// desktop, and destroyed after it. Moving the desktop into App as a member would reverse both.
struct Devices {
    DesktopOs desktop;
};

// A signed-in desktop app on the test server, on the view it is given.
struct App : Devices, test::DeploymentFolder, test::TestApp<>, test::OnScreen<App> {
    // Bases are built in the order they are declared, so the folder made by DeploymentFolder
    // exists by the time its path is handed to TestApp.
    explicit App(TestServer& server, const QJsonObject& state)
        : DeploymentFolder(server), TestApp(folder.path(), {}, &desktop) {
        main->start();
        // The catalog check that start() sets off has to finish first, so that it cannot overlap
        // with the state and requests of the test itself.
        QTRY_VERIFY(!main->flows().catalog->checking_catalog);
        main->net()->token = QStringLiteral("signed-in");
        main->set_state(state);
        main->shell().show();
    }
    ProfileScreens& screens() { return *main->flows().profile; }
};

// The summary gives the figures the profile test expects: 12 + 7 + 1 = 20 matches, and 12 of 20 is
// a rate of 60%.
const QJsonObject SIGNED_IN =
    json(q("{'me':{'id':1,'username':'xiaoan','nickname':'小安','avatar':2,'avatar_hash':'',"
           "'short_id':'123456'},'room':{},'contacts':[],"
           "'online_summary':{'wins':12,'losses':7,'draws':1,'best_streak':4}}"));

// A leaderboard page of `count` players from `offset` on.
QByteArray ranking(int offset, int count, bool has_more, const QByteArray& mine = "{}") {
    QJsonArray players;
    // Positions and names continue across pages, so offset 30 starts at 玩家31, but wins start again
    // from 50 on each page. The second row of a page has a total of 0, which gives the tests a
    // player without a rate beside others with 60 matches.
    for (int i = 0; i < count; ++i)
        players.append(QJsonObject{{u"position"_qs, offset + i + 1},
                                   {u"id"_qs, 100 + offset + i},
                                   {u"nickname"_qs, u"玩家%1"_qs.arg(offset + i + 1)},
                                   {u"avatar"_qs, 1},
                                   {u"avatar_hash"_qs, QString()},
                                   {u"wins"_qs, 50 - i},
                                   {u"total"_qs, i == 1 ? 0 : 60}});
    QJsonObject page{{u"players"_qs, players}, {u"has_more"_qs, has_more}};
    // The default "{}" leaves the user's own entry empty, which the screen shows as not yet
    // ranked.
    page[u"mine"_qs] = json(mine);
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

// Three finished matches, newest first, against one opponent.
const QByteArray RECENT =
    q("{'matches':["
      "{'match_id':'m3','game_id':'bomb_plane','result':'win','reason':'destroyed',"
      "'ended_at':1767000000,'opponent':{'id':7,'nickname':'阿北','avatar':3,'avatar_hash':''}},"
      "{'match_id':'m2','game_id':'bomb_plane','result':'loss','reason':'timeout',"
      "'ended_at':1766900000,'opponent':{'id':7,'nickname':'阿北','avatar':3,'avatar_hash':''}},"
      "{'match_id':'m1','game_id':'bomb_plane','result':'draw','reason':'place_timeout',"
      "'ended_at':1766800000,'opponent':{'id':7,'nickname':'阿北','avatar':3,'avatar_hash':''}}]}");

// A missing or non-numeric offset gives -1, so it cannot pass for a request for the first page,
// whose offset is 0.
int offset_of(const LoggedRequest& request) {
    return json(request.body).value(u"offset"_qs).toInt(-1);
}

} // namespace

class ProfileScreensTest : public test::ServerTest {
    Q_OBJECT

    // Pages of 30 without end, each answered after the delay its offset is given.
    void serve_pages(QHash<int, int> delays = {}) {
        // The handler holds its own copy of the delays, as it runs long after serve_pages() has
        // returned. An offset without an entry gets 0 from value() and is answered without delay.
        server->on("POST", "/api/leaderboard", [delays](const LoggedRequest& request) {
            const int offset = offset_of(request);
            return Answer{.body =
                              ranking(offset, 30, true, q("{'position':17,'wins':12,'total':20}")),
                          .delay_ms = delays.value(offset)};
        });
    }

private slots:
    // Qt Test pairs this table with the test of the same name without "_data" and runs that once
    // per row. The edge rows are 1 of 8, which is 12.5% and becomes 13%, and 1 of 200, which is
    // 0.5% and becomes 1%. A total of 0 must give a dash and not a division.
    void win_rate_rounds_halves_up_and_needs_a_match_data() {
        QTest::addColumn<int>("wins");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("rate");
        QTest::newRow("no matches") << 0 << 0 << u"—"_qs;
        QTest::newRow("no wins") << 0 << 5 << u"0%"_qs;
        QTest::newRow("an exact half goes up") << 1 << 8 << u"13%"_qs;
        QTest::newRow("half of one percent goes up") << 1 << 200 << u"1%"_qs;
        QTest::newRow("below a half goes down") << 1 << 3 << u"33%"_qs;
        QTest::newRow("above a half goes up") << 2 << 3 << u"67%"_qs;
        QTest::newRow("every match won") << 7 << 7 << u"100%"_qs;
    }
    void win_rate_rounds_halves_up_and_needs_a_match() {
        QFETCH(int, wins);
        QFETCH(int, total);
        QFETCH(QString, rate);
        QCOMPARE(ProfileScreens::win_rate(wins, total), rate);
    }

    void the_profile_shows_identity_statistics_and_the_menu() {
        App app(*server, SIGNED_IN);
        app.main->go(u"profile"_qs);
        // The texts are collected once, before any button is pressed, so all the expectations
        // below concern the same picture of the profile.
        const QStringList texts = app.texts();
        for (const QString& expected :
             {u"我的"_qs, u"小安"_qs, u"ID  123456"_qs, u"账号  xiaoan"_qs, u"联机战绩"_qs,
              u"20"_qs, u"60%"_qs, u"4"_qs, u"对局场次"_qs, u"胜率"_qs, u"最高连胜"_qs,
              u"12 胜\u30007 负\u30001 和"_qs})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        // On a desktop the account line's tooltip is the account name alone.
        QCOMPARE(app.label(u"账号  xiaoan"_qs)->toolTip(), u"xiaoan"_qs);
        for (const QString& row : {u"编辑资料"_qs, u"通用设置"_qs, u"修改密码"_qs, u"退出登录"_qs})
            QVERIFY2(app.button(row), qPrintable(row));

        QVERIFY(app.press(u"编辑资料"_qs));
        QCOMPARE(app.main->view(), u"edit"_qs);
        // Pressing the first row has left the profile, so the test has to return before the next
        // row can be pressed.
        app.main->go(u"profile"_qs);
        QVERIFY(app.press(u"修改密码"_qs));
        QCOMPARE(app.main->view(), u"password"_qs);
    }

    void a_profile_without_finished_matches_shows_zeros_and_no_rate() {
        QJsonObject state = SIGNED_IN;
        // Without a summary each count must fall back to zero, and a total of zero turns the rate
        // into a dash instead of 0%.
        state.remove(u"online_summary"_qs);
        App app(*server, state);
        app.main->go(u"profile"_qs);
        const QStringList texts = app.texts();
        QVERIFY(texts.contains(u"0"_qs));
        QVERIFY(texts.contains(u"—"_qs));
        QVERIFY(texts.contains(u"0 胜\u30000 负\u30000 和"_qs));
    }

    void signing_out_from_the_profile_asks_and_then_signs_out() {
        server->on("POST", "/api/logout", Answer::json(q("{}")));
        App app(*server, SIGNED_IN);
        app.main->go(u"profile"_qs);
        QVERIFY(app.press(u"退出登录"_qs));
        // The dialog is checked before its labels are searched, since the pointer is followed
        // right after. Nothing is sent to the server until the question is accepted.
        QVERIFY(app.main->shell().dialog && app.main->shell().dialog->isVisible());
        QStringList dialog_texts;
        for (auto* label : app.main->shell().dialog->findChildren<QLabel*>())
            dialog_texts << label->text();
        QVERIFY(dialog_texts.contains(u"确定退出当前账号？"_qs));
        app.main->shell().dialog->accept();
        QTRY_COMPARE(app.main->view(), u"auth"_qs);
        QVERIFY(app.main->net()->token.isEmpty());
        QCOMPARE(server->log_for("/api/logout").size(), 1);
    }

    void the_first_visit_shows_loading_until_the_page_arrives() {
        // The delay of 300 ms leaves time to see the loading text, which is checked straight after
        // go() without polling.
        server->on("POST", "/api/leaderboard",
                   Answer{.body = ranking(0, 3, false), .delay_ms = 300});
        App app(*server, SIGNED_IN);
        app.main->go(u"leaderboard"_qs);
        QCOMPARE(app.main->shell().heading->text(), u"排行榜"_qs);
        QVERIFY(app.texts().contains(u"正在加载排名…"_qs));
        QTRY_VERIFY(app.texts().contains(u"玩家1"_qs));
        QCOMPARE(offset_of(server->log_for("/api/leaderboard").value(0)), 0);
        const QStringList texts = app.texts();
        QVERIFY(!texts.contains(u"正在加载排名…"_qs));
        // Unranked, one short page: no paging row.
        QVERIFY(texts.contains(u"完成首场有效联机对局后上榜"_qs));
        // The page starts at offset 0 and has_more is false, so there is nowhere to go in either
        // direction and both buttons are left out, not just disabled.
        QVERIFY(!app.button(u"下一页"_qs) && !app.button(u"上一页"_qs));
        QVERIFY(texts.contains(u"50 胜"_qs));
        // The first player has 50 wins in 60 matches, 83.3%, which rounds down.
        QVERIFY(texts.contains(u"83%"_qs));
        // A player without finished matches has no rate.
        QVERIFY(texts.contains(u"—"_qs));
        // The top three stand out.
        QCOMPARE(qobject_cast<KitLabel*>(app.label(u"3"_qs))->color(), Ui::BLUE);
    }

    void a_failed_load_shows_its_error_and_keeps_the_page_shown() {
        // The answers are used up in order, one per request: the first visit fails, the refresh
        // succeeds, and the step to the second page fails.
        server->on("POST", "/api/leaderboard",
                   QList<Answer>{Answer{.status = 503, .body = q("{'error':'服务繁忙'}")},
                                 Answer::json(ranking(0, 30, true)),
                                 Answer{.status = 503, .body = q("{'error':'服务繁忙'}")}});
        App app(*server, SIGNED_IN);
        app.main->go(u"leaderboard"_qs);
        QTRY_VERIFY(app.texts().contains(u"服务繁忙"_qs));
        QVERIFY(!app.texts().contains(u"正在加载排名…"_qs));
        QVERIFY(!app.label(u"我的排名"_qs));

        QVERIFY(app.press(u"刷新"_qs));
        QTRY_VERIFY(app.texts().contains(u"玩家1"_qs));
        QVERIFY(!app.texts().contains(u"服务繁忙"_qs));
        // The reader scrolls down to the last row of the page.
        QScrollBar* bar = app.main->shell().scroller->verticalScrollBar();
        // The scroll range is 0 until the new rows have been laid out, and setting the bar before
        // that would not move it.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QTRY_VERIFY(app.texts().contains(u"玩家30"_qs));
        QVERIFY(!app.button(u"上一页"_qs)->isEnabled());
        QVERIFY(app.button(u"下一页"_qs)->isEnabled());
        QVERIFY(app.texts().contains(u"第 1 页"_qs));

        QVERIFY(app.press(u"下一页"_qs));
        QTRY_VERIFY(app.texts().contains(u"服务繁忙"_qs));
        // The offset moves only when a page has arrived. The failed request for offset 30
        // therefore leaves it at 0, with the old rows in place and the next button ready for
        // another try.
        QCOMPARE(app.screens().state().rank_offset, 0);
        QVERIFY(app.texts().contains(u"玩家30"_qs));
        QVERIFY(app.button(u"下一页"_qs)->isEnabled());
    }

    void paging_moves_to_the_top_and_refreshing_keeps_the_place() {
        serve_pages();
        App app(*server, SIGNED_IN);
        // A small window makes 30 rows much taller than the view, which gives the scroll bar the
        // range needed below.
        app.main->shell().resize(400, 600);
        app.main->go(u"leaderboard"_qs);
        QTRY_VERIFY(app.texts().contains(u"玩家1"_qs));
        QScrollBar* bar = app.main->shell().scroller->verticalScrollBar();
        // A scroll bar clamps its value to its maximum, so 400 would be cut short if it were set
        // before the range had grown past it.
        QTRY_VERIFY(bar->maximum() > 400);
        bar->setValue(400);

        QVERIFY(app.press(u"刷新"_qs));
        QTRY_COMPARE(server->log_for("/api/leaderboard").size(), 2);
        // The log shows that the request was made, not that its answer has been displayed. The
        // pause lets the refreshed rows settle before the position is compared.
        test::expect_nothing_more_for(100);
        QCOMPARE(bar->value(), 400);

        QVERIFY(app.press(u"下一页"_qs));
        QTRY_VERIFY(app.texts().contains(u"玩家31"_qs));
        QCOMPARE(bar->value(), 0);
        QCOMPARE(app.screens().state().rank_offset, 30);
        QVERIFY(app.texts().contains(u"第 2 页"_qs));
        // The rank and counts come from the "mine" entry in serve_pages(), which is the same on
        // every page, so the user's own line does not depend on the page shown.
        QVERIFY(app.texts().contains(u"第 17 名\u3000·\u300012 胜 / 20 场"_qs));
        QCOMPARE(qobject_cast<KitLabel*>(app.label(u"31"_qs))->color(), Ui::MUTED);
        QVERIFY(app.press(u"上一页"_qs));
        QTRY_COMPARE(app.screens().state().rank_offset, 0);
    }

    void refreshing_keeps_the_unchanged_rows_and_rebuilds_a_changed_one() {
        QJsonObject changed = json(ranking(0, 3, false));
        QJsonArray players = changed.value(u"players"_qs).toArray();
        // Qt's JSON values are copies, so the changed player has to be put back into the array and
        // the array back into the page. Only the wins of the second row differ, 77 instead of 49.
        QJsonObject second = players[1].toObject();
        second[u"wins"_qs] = 77;
        players[1] = second;
        changed[u"players"_qs] = players;
        server->on("POST", "/api/leaderboard",
                   QList<Answer>{Answer::json(ranking(0, 3, false)),
                                 Answer::json(QJsonDocument(changed).toJson())});
        App app(*server, SIGNED_IN);
        app.main->go(u"leaderboard"_qs);
        QTRY_VERIFY(app.texts().contains(u"玩家1"_qs));
        // A QPointer becomes null when its label is destroyed, which lets the test tell a row that
        // was kept from one that was rebuilt with the same text.
        QPointer<QLabel> first = app.label(u"玩家1"_qs);
        QPointer<QLabel> third = app.label(u"玩家3"_qs);
        QPointer<QLabel> before = app.label(u"玩家2"_qs);
        QVERIFY(app.press(u"刷新"_qs));
        QTRY_VERIFY(app.texts().contains(u"77 胜"_qs));
        // Widgets released with deleteLater() live on until their deferred deletion is processed.
        // Forcing it here makes the null check on the old label reliable.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(app.label(u"玩家1"_qs), first.data());
        QCOMPARE(app.label(u"玩家3"_qs), third.data());
        QVERIFY(!before);
        QVERIFY(app.label(u"玩家2"_qs));
        QVERIFY(!app.texts().contains(u"49 胜"_qs));
        QVERIFY(app.texts().contains(u"50 胜"_qs) && app.texts().contains(u"48 胜"_qs));
    }

    void an_answer_overtaken_by_a_newer_load_is_dropped() {
        // Only the second page is slow. Its answer comes after 400 ms, when the refresh sent later
        // has long been answered.
        serve_pages({{30, 400}});
        App app(*server, SIGNED_IN);
        app.main->go(u"leaderboard"_qs);
        QTRY_VERIFY(app.texts().contains(u"玩家1"_qs));
        // The slow second page was asked for first, the first page again after it.
        QVERIFY(app.press(u"下一页"_qs));
        // The second page has not arrived, so the refresh still asks for offset 0. The log then
        // holds three requests: the first visit, the next page and this one.
        QVERIFY(app.press(u"刷新"_qs));
        QTRY_COMPARE(server->log_for("/api/leaderboard").size(), 3);
        // Waiting 700 ms outlasts the 400 ms delay, so the late answer has come in and been
        // ignored by the time the state is read.
        test::expect_nothing_more_for(700);
        QCOMPARE(app.screens().state().rank_offset, 0);
        QVERIFY(app.texts().contains(u"玩家1"_qs));
        QVERIFY(!app.texts().contains(u"玩家31"_qs));
    }

    void an_answer_after_leaving_the_leaderboard_is_dropped_and_the_next_visit_reloads() {
        serve_pages({{0, 300}});
        App app(*server, SIGNED_IN);
        app.main->go(u"leaderboard"_qs);
        app.main->go(u"profile"_qs);
        test::expect_nothing_more_for(500);
        // The dropped answer leaves no data behind, and that is why the next visit sends a second
        // request.
        QVERIFY(app.screens().state().rank_data.isEmpty());
        app.main->go(u"leaderboard"_qs);
        QTRY_VERIFY(app.texts().contains(u"玩家1"_qs));
        QCOMPARE(server->log_for("/api/leaderboard").size(), 2);
    }

    void the_profile_lists_recent_matches_with_result_reason_and_date() {
        server->on("POST", "/api/matches", Answer{.body = RECENT});
        App app(*server, SIGNED_IN);
        app.main->go(u"profile"_qs);
        QTRY_VERIFY(app.label(u"你击落了对方全部 3 架飞机"_qs));
        const QStringList texts = app.texts();
        for (const QString& expected :
             {u"最近对局"_qs, u"阿北"_qs, u"胜"_qs, u"负"_qs, u"平"_qs, u"你用完了时间"_qs,
              u"双方都没有按时布阵"_qs, app.main->flows().contacts->message_time(1767000000)})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        // The profile asks for no more than the five latest matches.
        QCOMPARE(json(server->log_for("/api/matches").first().body).value(u"limit"_qs).toInt(), 5);
    }

    void a_profile_without_matches_says_so_and_a_failed_load_keeps_the_page() {
        server->on("POST", "/api/matches", Answer{.body = q("{'matches':[]}")});
        App app(*server, SIGNED_IN);
        app.main->go(u"profile"_qs);
        QTRY_VERIFY(app.label(u"还没有对局记录"_qs));
        app.main->go(u"home"_qs);
        // This replaces the earlier answer for the same path, so the second visit to the profile
        // fails after the first one succeeded.
        server->on("POST", "/api/matches",
                   Answer{.status = 500, .body = q("{'error':'服务暂时不可用'}")});
        app.main->go(u"profile"_qs);
        QTRY_VERIFY(app.label(u"服务暂时不可用"_qs));
        QVERIFY(app.label(u"联机战绩"_qs));
        QVERIFY(app.button(u"编辑资料"_qs));
        // The empty list from the first visit stays on show beside the error, as a failed load
        // does not discard what was loaded before.
        QVERIFY(app.label(u"还没有对局记录"_qs));
    }

    void a_matches_answer_after_leaving_the_profile_or_signing_out_is_dropped() {
        server->on("POST", "/api/matches", Answer{.body = RECENT, .delay_ms = 300});
        App app(*server, SIGNED_IN);
        app.main->go(u"profile"_qs);
        QVERIFY(app.label(u"正在加载对局记录…"_qs));
        app.main->go(u"home"_qs);
        // The request must have reached the server before the wait starts, or the 500 ms might not
        // cover its delay of 300 ms.
        QTRY_COMPARE(server->log_for("/api/matches").size(), 1);
        test::expect_nothing_more_for(500);
        QVERIFY(!app.screens().state().matches_loaded);

        app.main->go(u"profile"_qs);
        QTRY_COMPARE(server->log_for("/api/matches").size(), 2);
        // The sign-out is carried out directly, without the dialog or a logout request, while the
        // second matches answer is still on its way.
        app.main->net()->set_token(QString());
        app.main->signed_out();
        test::expect_nothing_more_for(500);
        QVERIFY(app.screens().state() == ProfileScreens::State{});
    }

    void signing_out_drops_the_answer_on_its_way_and_starts_the_next_account_on_page_one() {
        serve_pages({{30, 300}});
        App app(*server, SIGNED_IN);
        app.main->go(u"leaderboard"_qs);
        QTRY_VERIFY(app.texts().contains(u"玩家1"_qs));
        QVERIFY(app.press(u"下一页"_qs));
        app.main->net()->set_token(QString());
        app.main->signed_out();
        test::expect_nothing_more_for(500);
        // Comparing with a fresh State covers all that it compares at once: neither the first page
        // already loaded nor the late second page may remain for the next account.
        QVERIFY(app.screens().state() == ProfileScreens::State{});
    }
};

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// here, after the class.
QTEST_MAIN(ProfileScreensTest)
#include "profile_screens_test.moc"
