/*
 * Drives the app through navigation calls, buttons, keys and touches, and checks the view, tab and
 * history that result. Each case builds its own App, whose constructor swaps in recording flows
 * for chat, crop and update, waits for the catalog check, signs in by setting a token and a state,
 * and ends on home. A case then changes the state or the view and reads the outcome back from the
 * app, its shell or the recording flows. Cases with a _data partner run once for each row, with a
 * new App each time.
 */
#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/desktop_os.h"
#include "core/simulated_android.h"
#include "main/account/auth_screens.h"
#include "main/account/profile_editor.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "main/messaging/chat_thread.h"
#include "main/rooms/room_screen.h"
#include "main/settings/update_offer.h"
#include "network/network.h"
#include "support/app_screen.h"
#include "support/json_text.h"
#include "support/test_app.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/confirm_dialog.h"

#include <QFrame>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using test::json;
using test::q;

namespace {

// Stand-ins for the flows whose screens navigation only opens and closes.
class CountingChat : public ChatThread {
public:
    using ChatThread::ChatThread;
    int loads = 0;
    // The base method is not called, so a load here only raises the count. That lets a case tell a
    // view that was merely shown from a chat that was loaded.
    void load_chat() override { ++loads; }
};

// A case sets the flag itself, so no picture is needed to have the crop view count as open. Within
// this class only close_crop clears it, so a flag that is still true means navigation left the
// view alone.
class FakeCrop : public ProfileEditor {
public:
    using ProfileEditor::ProfileEditor;
    bool cropping = false;
    bool crop_open() const override { return cropping; }
    void close_crop() override { cropping = false; }
};

// Works like FakeCrop: the case opens it by setting the flag, and close_update clears the flag
// whatever argument it is given.
class FakeOffer : public UpdateOffer {
public:
    using UpdateOffer::UpdateOffer;
    bool open = false;
    bool update_open() const override { return open; }
    void close_update(bool) override { open = false; }
};

// A signed-in app on a phone or a desktop, with no service behind it: the
// navigation never needs one.
// A desktop that records the quit instead of ending the test, and a clock the test moves.
struct Devices {
    struct Desktop : DesktopOs {
        bool quit_requested = false;
        void quit() override { quit_requested = true; }
    } desktop;
    // Time moves only when a case advances it, so the limit between two back presses can be tested
    // to the exact millisecond.
    ManualClock clock;
};

// The order of the bases matters. They are built from left to right, so the desktop, the clock and
// the deployment folder exist before TestApp receives their addresses and the folder's path. They
// are destroyed in reverse, so all three also outlive the TestApp part.
struct App : Devices, test::DeploymentFolder, test::TestApp<>, test::OnScreen<App> {
    CountingChat* chat = nullptr;
    FakeCrop* crop = nullptr;
    FakeOffer* offer = nullptr;

    // With mobile set, no desktop is passed and the app runs on the simulated phone that cases
    // reach as app.phone. The server is optional and stays owned by the case, which has to declare
    // it before the App so that it lives longer.
    explicit App(bool mobile = false, TestServer* server = nullptr)
        : DeploymentFolder(server ? server->base_url() : QString(), TestCa::get().ca_pem),
          TestApp(folder.path(), {}, mobile ? nullptr : &desktop, &clock) {
        main->shell().resize(500, 860);
        main->start();
        Flows& f = main->flows();
        // replace hands back the new flow under its own type, which is how a case gets at the
        // counters and flags that the base class does not have.
        chat = f.replace(f.chat, new CountingChat(*main));
        crop = f.replace(f.editor, new FakeCrop(*main));
        offer = f.replace(f.update, new FakeOffer(*main));
        // The start-up catalog check re-renders "home" when it ends; let it end first.
        QTRY_VERIFY(!f.catalog->checking_catalog);
        // Signing in is done by hand: a token, then a state with a nickname and one accepted
        // friend. The nickname matters, because a user without one counts as still onboarding and
        // gets different navigation.
        main->net()->token = QStringLiteral("signed-in");
        main->set_state(json(q("{'me':{'id':1,'nickname':'小安'},'room':{},'contacts':["
                               "{'id':3,'nickname':'阿明','accepted':true,'unread':0}]}")));
        main->go(QStringLiteral("home"));
        main->shell().show();
    }
    Os& os() { return *main->env().os; }
    // Puts a room into the state and does not ask for the room view; cases call go for that, or
    // switch to a tab that remembers it. The default id serves where any room will do, and a
    // second id such as 8 means that the room was exchanged for another.
    void enter_room(int id = 5) {
        main->set_state_value(u"room"_qs,
                              QJsonObject{{u"id"_qs, id}, {u"phase"_qs, u"WAITING"_qs}});
    }
    // Blocks until the switch has finished, so a case can compare the view and history on its very
    // next line.
    void switch_to(const char* tab) { test::wait_for(main->switch_tab(QString::fromLatin1(tab))); }
    // The accessible name of the messages tab includes its unread count, so finding a button under
    // "消息 · 99" is itself the check of the title.
    QPushButton* tab(const QString& accessible_name) const {
        return screen().nav().find<QPushButton>(accessible_name);
    }
};

} // namespace

class NavigationTest : public QObject {
    Q_OBJECT

private slots:
    // Going straight from home to a chat brings the messages tab to the front, yet the history
    // holds home, so back crosses to the other tab again. The load count stays 0 because go shows
    // the chat view without loading it.
    void a_chat_opened_from_home_returns_home() {
        App app;
        app.main->set_peer(3);
        app.main->go(u"chat"_qs);
        QCOMPARE(app.main->tab_name(), u"messages"_qs);
        QCOMPARE(app.main->history(), QStringList{u"home"_qs});
        app.main->go_back();
        QCOMPARE(app.main->view(), u"home"_qs);
        QCOMPARE(app.chat->loads, 0);
    }

    // The counterpart of the case above: with the messages list visited in between, back stops
    // there and not at home.
    void a_chat_opened_from_messages_returns_to_messages() {
        App app;
        app.main->go(u"messages"_qs);
        app.main->go(u"chat"_qs);
        app.main->go_back();
        QCOMPARE(app.main->view(), u"messages"_qs);
    }

    // The history leaves out the view on show, so at chat it reads messages, find. Going forward
    // to find, which is already listed, cuts the list from that entry on and leaves only messages;
    // otherwise back could circle between the same views. The last two steps then add find alone:
    // settings is not recorded when password opens from it.
    void a_step_forward_to_a_view_in_the_history_cuts_it_back() {
        App app;
        app.main->go(u"messages"_qs);
        app.main->go(u"find"_qs);
        app.main->go(u"chat"_qs);
        QCOMPARE(app.main->history(), (QStringList{u"messages"_qs, u"find"_qs}));
        app.main->go(u"find"_qs);
        QCOMPARE(app.main->history(), QStringList{u"messages"_qs});
        app.main->go(u"settings"_qs);
        app.main->go(u"password"_qs);
        QCOMPARE(app.main->history(), (QStringList{u"messages"_qs, u"find"_qs}));
    }

    // The room belongs to the home tab, so opening it from a chat changes tabs and replaces the
    // history with home alone. Back must therefore lead to home, not to the chat that was on show
    // just before.
    void entering_the_room_from_another_tab_puts_home_behind_it() {
        App app;
        app.main->go(u"messages"_qs);
        app.main->set_peer(3);
        app.main->go(u"chat"_qs);
        app.enter_room();
        app.main->go(u"room"_qs);
        QCOMPARE(app.main->tab_name(), u"home"_qs);
        QCOMPARE(app.main->history(), QStringList{u"home"_qs});
        // The tab being left is remembered under its name together with its page. The switch
        // further down relies on this entry to bring the chat back.
        QCOMPARE(
            app.main->tab_pages().value(u"messages"_qs).toObject().value(u"page"_qs).toString(),
            u"chat"_qs);
        app.main->go_back();
        QCOMPARE(app.main->view(), u"home"_qs);

        // The tab that was left comes back where it was, its chat reloaded.
        app.main->go(u"room"_qs);
        app.switch_to("messages");
        QCOMPARE(app.main->view(), u"chat"_qs);
        QCOMPARE(app.main->peer(), 3);
        // This one load comes from the switch, since the earlier go to the chat counts none. A
        // restored chat may have missed messages while another tab was in front.
        QCOMPARE(app.chat->loads, 1);
        QCOMPARE(app.main->history(), QStringList{u"messages"_qs});
    }

    // A remembered page is checked against the current state when its tab is opened again, since
    // the room may have ended or changed in the meantime.
    void a_tab_whose_room_is_gone_opens_home_or_the_new_room() {
        App app;
        app.enter_room(5);
        app.main->go(u"room"_qs);
        app.switch_to("profile");
        // The room ends while the profile tab is in front, so the home tab still remembers a room
        // that no longer exists.
        app.main->set_state_value(u"room"_qs, QJsonObject{});
        app.switch_to("home");
        QCOMPARE(app.main->view(), u"home"_qs);

        app.enter_room(5);
        app.main->go(u"room"_qs);
        app.switch_to("profile");
        // Room 8 takes the place of room 5 behind the tab's back. The tab still opens the room
        // view, because there is a room to show, and home remains the step behind it.
        app.enter_room(8);
        app.switch_to("home");
        QCOMPARE(app.main->view(), u"room"_qs);
        QCOMPARE(app.main->history(), QStringList{u"home"_qs});
    }

    // The messages tab remembers a chat with friend 3, but the contact list is emptied before the
    // return, so the tab falls back to the list of chats.
    void a_tab_whose_chat_partner_is_gone_opens_messages() {
        App app;
        app.main->set_peer(3);
        app.main->go(u"chat"_qs);
        app.switch_to("home");
        app.main->set_state_value(u"contacts"_qs, QJsonArray{});
        app.switch_to("messages");
        QCOMPARE(app.main->view(), u"messages"_qs);

        // The system channel is always there.
        app.main->set_peer(0);
        app.main->go(u"chat"_qs);
        app.switch_to("home");
        app.switch_to("messages");
        QCOMPARE(app.main->view(), u"chat"_qs);
        QCOMPARE(app.main->peer(), 0);
    }

    void typed_text_and_scroll_survive_a_tab_switch() {
        App app;
        // Replaces the home page with one field and 80 lines of text, enough to make the page
        // taller than the window by more than the 300 pixels scrolled below.
        app.main->add_page(u"home"_qs, [m = app.main.get()] {
            m->shell().field(m->shell().page, u"房间号"_qs, 4);
            for (int i = 0; i < 80; ++i)
                m->shell().label(m->shell().page, u"第 %1 行"_qs.arg(i));
        });
        // Home is already on show, but the new page builder has to run, so the view is requested
        // once more.
        app.main->go(u"home"_qs);
        QVERIFY(QTest::qWaitForWindowExposed(&app.main->shell()));
        auto* field = app.main->shell().page->findChild<QLineEdit*>();
        QVERIFY(field);
        field->setText(u"4821"_qs);
        // The scroll range grows only when the layout has run. A scroll bar limits a value to its
        // current maximum, so setting 300 too early would leave a smaller number.
        QTRY_VERIFY(app.main->shell().scroller->verticalScrollBar()->maximum() > 300);
        app.main->shell().scroller->verticalScrollBar()->setValue(300);
        QCOMPARE(app.main->shell().scroller->verticalScrollBar()->value(), 300);
        app.switch_to("leaderboard");
        // The other tab starts at the top. This shows that the 300 found after the return was
        // restored and not simply left standing in the scroller, which both tabs share.
        QCOMPARE(app.main->shell().scroller->verticalScrollBar()->value(), 0);
        app.switch_to("home");
        // The field is looked up again because the widget found earlier belonged to the page shown
        // before the switch and need not exist any more.
        QCOMPARE(app.main->shell().page->findChild<QLineEdit*>()->text(), u"4821"_qs);
        QCOMPARE(app.main->shell().scroller->verticalScrollBar()->value(), 300);
    }

    void back_walks_the_chain_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("nickname");
        QTest::addColumn<QString>("to");
        QTest::newRow("profile goes to the home tab") << u"profile"_qs << true << u"home"_qs;
        QTest::newRow("messages goes to the home tab") << u"messages"_qs << true << u"home"_qs;
        QTest::newRow("password returns to profile") << u"password"_qs << true << u"profile"_qs;
        QTest::newRow("settings returns to profile") << u"settings"_qs << true << u"profile"_qs;
        QTest::newRow("a finished edit returns to profile") << u"edit"_qs << true << u"profile"_qs;
        QTest::newRow("find returns to messages") << u"find"_qs << true << u"messages"_qs;
        QTest::newRow("configure before a room returns home")
            << u"configure"_qs << true << u"home"_qs;
    }
    // With the history cleared, back has no recorded step to take and must use the view's fixed
    // parent: find leads to messages, password to profile, and profile itself to home.
    void back_walks_the_chain() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        App app;
        app.main->go(from, false);
        app.main->clear_history();
        app.main->go_back();
        QCOMPARE(app.main->view(), to);
        // A view with a parent must not ask about quitting. The dialog pointer may be null or may
        // point to a hidden dialog, and both count as no question.
        QVERIFY(!app.main->shell().dialog || !app.main->shell().dialog->isVisible());
    }

    void back_on_a_root_asks_to_quit_data() {
        QTest::addColumn<QString>("from");
        QTest::newRow("home") << u"home"_qs;
        QTest::newRow("leaderboard") << u"leaderboard"_qs;
        QTest::newRow("sign-in") << u"auth"_qs;
    }
    // A root view has no parent, so back asks first. The case answers twice: cancelling must leave
    // the app running and able to ask again, and confirming must reach the desktop's quit, which
    // only sets a flag here.
    void back_on_a_root_asks_to_quit() {
        QFETCH(QString, from);
        App app;
        app.main->go(from);
        app.main->go_back();
        QVERIFY(app.main->shell().dialog && app.main->shell().dialog->isVisible());
        QCOMPARE(app.dialog_texts(), (QStringList{u"退出Zorvik"_qs, u"确定退出Zorvik？"_qs}));
        QVERIFY(app.dialog_button(u"取消"_qs));
        QVERIFY(app.confirm(u"取消"_qs));
        QTRY_VERIFY(!app.main->shell().dialog || !app.main->shell().dialog->isVisible());
        QVERIFY(!app.desktop.quit_requested);

        app.main->go_back();
        QVERIFY(app.confirm(u"退出"_qs));
        QTRY_VERIFY(app.desktop.quit_requested);
    }

    // Back counts as pressing cancel in an open dialog: the cancel callback runs, the confirm
    // callback does not, and the view stays. Home is a root, so without this rule the same press
    // would ask to quit.
    void back_closes_an_open_dialog_first() {
        App app;
        bool cancelled = false;
        bool confirmed = false;
        app.main->shell().confirm(
            u"删除好友"_qs, u"确定？"_qs, [&] { confirmed = true; }, u"删除"_qs,
            [&] { cancelled = true; });
        QVERIFY(app.main->shell().dialog->isVisible());
        app.main->go_back();
        // Waits because the callback need not run within go_back itself.
        QTRY_VERIFY(cancelled);
        QVERIFY(!confirmed);
        QCOMPARE(app.main->view(), u"home"_qs);
    }

    void back_on_the_registration_form_returns_to_sign_in_unless_busy() {
        App app;
        // The mode is set before the view is shown, so that the auth page is drawn as the
        // registration form with its back button.
        app.main->flows().auth->reg_mode = true;
        app.main->go(u"auth"_qs);
        // isVisibleTo asks whether the button would show along with the shell, so the result does
        // not depend on the window really being on screen.
        QVERIFY(app.main->shell().back_button->isVisibleTo(&app.main->shell()));
        // While a request is running, back does nothing and the form stays. Once the flag is
        // cleared, the same press leads to sign-in, which is the same view in another mode, so the
        // view name does not change.
        app.main->flows().auth->auth_busy = true;
        app.main->go_back();
        QVERIFY(app.main->flows().auth->reg_mode);
        app.main->flows().auth->auth_busy = false;
        app.main->go_back();
        QVERIFY(!app.main->flows().auth->reg_mode);
        QCOMPARE(app.main->view(), u"auth"_qs);
        QVERIFY(!app.main->shell().back_button->isVisibleTo(&app.main->shell()));
    }

    // A user with an id but an empty nickname is still onboarding. Going back from there means
    // giving up the session, so it asks first and then clears the token as well as changing the
    // view.
    void leaving_onboarding_asks_and_signs_out() {
        App app;
        app.main->set_state_value(u"me"_qs,
                                  QJsonObject{{u"id"_qs, 1}, {u"nickname"_qs, QString()}});
        // Set so that the last check means something: the user must land on the sign-in form, not
        // on the registration form used before.
        app.main->flows().auth->reg_mode = true;
        app.main->go(u"edit"_qs);
        app.main->go_back();
        QCOMPARE(app.dialog_texts(),
                 (QStringList{u"返回登录"_qs, u"离开资料设置，返回登录页？"_qs}));
        QVERIFY(app.confirm(u"返回登录"_qs));
        QTRY_COMPARE(app.main->view(), u"auth"_qs);
        QVERIFY(app.main->net()->token.isEmpty());
        QVERIFY(!app.main->flows().auth->reg_mode);
    }

    // The first press goes from chat to find. The second comes 199 ms later and is dropped; the
    // third comes at exactly 200 ms and acts. The third is only 1 ms after the dropped press, so a
    // dropped press must not restart the waiting time.
    void two_system_backs_within_200_ms_act_once() {
        App app;
        app.main->go(u"messages"_qs);
        app.main->go(u"find"_qs);
        app.main->go(u"chat"_qs);
        app.main->window_back();
        app.clock.advance(199);
        app.main->window_back();
        QCOMPARE(app.main->view(), u"find"_qs);
        app.clock.advance(1);
        app.main->window_back();
        QCOMPARE(app.main->view(), u"messages"_qs);
    }

    // On a phone the first back press belongs to the keyboard: it is hidden and the view stays.
    // Only the next press navigates, and it goes home because that is where settings was opened
    // from.
    void a_system_back_with_the_keyboard_up_only_hides_it() {
        App app(true);
        app.main->go(u"settings"_qs);
        app.phone.keyboard = 600;
        app.main->window_back();
        QCOMPARE(app.main->view(), u"settings"_qs);
        QCOMPARE(app.phone.calls.filter(u"hide_keyboard"_qs).size(), 1);
        // Without this step the second press would fall within the 200 ms limit and be dropped as
        // a repeat.
        app.clock.advance(200);
        app.main->window_back();
        QCOMPARE(app.main->view(), u"home"_qs);
    }

    // Unlike the system back, one click on the header button does both things: it hides the
    // keyboard and leaves the view.
    void the_header_back_button_hides_the_keyboard_on_the_way() {
        App app(true);
        app.main->go(u"settings"_qs);
        app.phone.keyboard = 600;
        app.main->shell().back_button->click();
        QCOMPARE(app.main->view(), u"home"_qs);
        QVERIFY(app.phone.calls.contains(u"hide_keyboard"_qs));
    }

    // The count is written out up to 99 and becomes "99+" from 100 on, and zero leaves the bare
    // title. The rows sit on both sides of that limit.
    void the_messages_title_counts_unread_data() {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("title");
        QTest::newRow("none") << 0 << u"消息"_qs;
        QTest::newRow("99") << 99 << u"消息 · 99"_qs;
        QTest::newRow("100") << 100 << u"消息 · 99+"_qs;
    }
    void the_messages_title_counts_unread() {
        QFETCH(int, unread);
        QFETCH(QString, title);
        App app;
        app.main->set_state_value(u"system"_qs, QJsonObject{{u"unread"_qs, unread}});
        app.main->draw_nav();
        QVERIFY2(app.tab(title), qPrintable(title));
        QVERIFY(app.tab(u"首页"_qs) && app.tab(u"排行榜"_qs) && app.tab(u"我的"_qs));
        // Drawing the bar again must replace the old buttons. If they stayed, there would be more
        // than four here.
        QCOMPARE(app.main->shell().nav->findChildren<QPushButton*>().size(), 4);
    }

    void a_tab_button_switches_tabs() {
        App app;
        app.tab(u"排行榜"_qs)->click();
        // The click does not wait for the switch as switch_to does, so the view is polled.
        QTRY_COMPARE(app.main->view(), u"leaderboard"_qs);
        QCOMPARE(app.main->tab_name(), u"leaderboard"_qs);
    }

    void the_current_tab_is_written_in_blue_and_the_others_muted() {
        App app;
        app.switch_to("leaderboard");
        test::let_the_layout_settle();
        // The colour of the caption's strongest ink, as it is painted.
        auto ink = [](QWidget* caption) {
            const QImage shot = caption->grab().toImage();
            QColor strongest = Qt::white;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (QColor c = shot.pixelColor(x, y); c.lightness() < strongest.lightness())
                        strongest = c;
            return strongest;
        };
        // Painted ink may differ slightly from the palette, so the colour is matched to the nearer
        // of the two and not compared exactly. The distance adds up the channel differences: 10
        // off in red and 5 off in blue gives 15.
        auto nearer_blue = [](const QColor& c) {
            auto distance = [&c](const QColor& to) {
                return std::abs(c.red() - to.red()) + std::abs(c.green() - to.green()) +
                       std::abs(c.blue() - to.blue());
            };
            return distance(Ui::BLUE) < distance(Ui::MUTED);
        };
        for (auto* tab : app.main->shell().nav->findChildren<QPushButton*>()) {
            auto* caption = tab->findChild<QLabel*>(u"caption"_qs);
            QVERIFY(caption);
            // The comparison works both ways: the leaderboard caption must be nearer to blue, and
            // every other caption must not be.
            QCOMPARE(nearer_blue(ink(caption)), tab->objectName() == u"leaderboard");
        }
    }

    // Three groups of rows: views that hide the bar, views that show it, and onboarding, which
    // hides it even on home, where it is shown otherwise.
    void the_navigation_bar_shows_where_it_belongs_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("nickname");
        QTest::addColumn<bool>("visible");
        for (const char* v : {"auth", "chat", "chat_settings", "configure"})
            QTest::addRow("%s", v) << QString::fromLatin1(v) << true << false;
        for (const char* v : {"home", "room", "messages", "find", "leaderboard", "profile",
                              "settings", "password", "loading", "offline"})
            QTest::addRow("%s", v) << QString::fromLatin1(v) << true << true;
        for (const char* v : {"edit", "home"})
            QTest::addRow("%s while onboarding", v) << QString::fromLatin1(v) << false << false;
    }
    void the_navigation_bar_shows_where_it_belongs() {
        QFETCH(QString, view);
        QFETCH(bool, nickname);
        QFETCH(bool, visible);
        App app;
        // The nickname is emptied before the view is shown, so that the view is drawn for a user
        // who is still onboarding.
        if (!nickname)
            app.main->set_state_value(u"me"_qs,
                                      QJsonObject{{u"id"_qs, 1}, {u"nickname"_qs, QString()}});
        app.main->go(view, false);
        QCOMPARE(app.main->shell().nav_panel->isVisibleTo(&app.main->shell()), visible);
    }

    // In a chat the heading depends on the peer: 0 gives the system channel, 3 gives the friend's
    // nickname from the contacts, and 9, who is not a contact, gives a general word.
    void headings_follow_the_view_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<qint64>("peer");
        QTest::addColumn<QString>("heading");
        QTest::newRow("home") << u"home"_qs << qint64(0) << u"Zorvik"_qs;
        QTest::newRow("messages") << u"messages"_qs << qint64(0) << u"消息"_qs;
        QTest::newRow("system channel") << u"chat"_qs << qint64(0) << u"系统"_qs;
        QTest::newRow("friend") << u"chat"_qs << qint64(3) << u"阿明"_qs;
        QTest::newRow("stranger") << u"chat"_qs << qint64(9) << u"会话"_qs;
    }
    void headings_follow_the_view() {
        QFETCH(QString, view);
        QFETCH(qint64, peer);
        QFETCH(QString, heading);
        App app;
        app.main->set_peer(peer);
        app.main->go(view);
        QCOMPARE(app.main->shell().heading->text(), heading);
    }

    void every_view_change_clears_the_status_line() {
        App app;
        app.main->shell().tell(u"出错了"_qs);
        // The app is on home already, so showing the same view again is enough to clear the line.
        app.main->go(u"home"_qs);
        QCOMPARE(app.main->shell().status_text(), QString());
    }

    void the_offline_view_offers_a_retry() {
        TestServer server;
        QVERIFY(server.listen());
        // The delayed answer keeps the loading view on show long enough to be seen between the
        // click and the return to home.
        server.on(
            "POST", "/api/state",
            Answer{.body = q("{'me':{'id':1,'nickname':'小安'},'room':{}}"), .delay_ms = 200});
        App app(false, &server);
        app.main->go(u"offline"_qs);
        QStringList texts;
        for (auto* label : app.main->shell().page->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(u"暂时连接不上平台"_qs));
        QPushButton* retry = nullptr;
        for (auto* button : app.main->shell().page->findChildren<QPushButton*>())
            if (button->text() == u"重试连接")
                retry = button;
        QVERIFY(retry);
        retry->click();
        QCOMPARE(app.main->view(), u"loading"_qs);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        // The log covers the whole case, so a count of 1 shows that the retry sent a single
        // request and that starting the app sent none.
        QCOMPARE(server.log_for("/api/state").size(), 1);
    }

    // Up to 12 pixels of movement still count as a tap, since a finger is rarely still. From 13 on
    // it is a scroll, and the keyboard stays.
    void a_tap_on_the_chats_empty_space_hides_the_keyboard_data() {
        QTest::addColumn<int>("drag");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("still tap") << 0 << true;
        QTest::newRow("moved 12") << 12 << true;
        QTest::newRow("scroll of 13") << 13 << false;
    }
    void a_tap_on_the_chats_empty_space_hides_the_keyboard() {
        QFETCH(int, drag);
        QFETCH(bool, hidden);
        App app(true);
        app.main->set_peer(0);
        app.main->go(u"chat"_qs);
        QVERIFY(QTest::qWaitForWindowExposed(&app.main->shell()));
        QWidget* window = app.main->shell().window();
        const QPoint start =
            app.main->shell().scroller->mapTo(window, app.main->shell().scroller->rect().center());
        // Static, so that all rows share one touch device instead of registering a new one each
        // time.
        static QPointingDevice* finger = QTest::createTouchDevice();
        // Each touchEvent sequence is sent when its statement ends, so the three lines deliver
        // press, move and release as separate events, as a real finger would.
        QTest::touchEvent(window, finger).press(0, start, window);
        QTest::touchEvent(window, finger).move(0, start + QPoint(0, drag), window);
        QTest::touchEvent(window, finger).release(0, start + QPoint(0, drag), window);
        QCOMPARE(app.phone.calls.contains(u"hide_keyboard"_qs), hidden);
    }

    // The chat page is replaced by a single button, so that the tap is sure to land on a control.
    // Such a tap belongs to the button and must not count as a tap on empty space.
    void a_tap_on_a_button_in_the_chat_keeps_the_keyboard() {
        App app(true);
        QPointer<QPushButton> pressed;
        app.main->add_page(u"chat"_qs, [&] {
            pressed = app.main->shell().button(app.main->shell().page, u"加载更早"_qs, {});
        });
        app.main->go(u"chat"_qs);
        QVERIFY(QTest::qWaitForWindowExposed(&app.main->shell()));
        // The button's position is only final after the layout has run. Measured earlier, the tap
        // could miss it and hit empty space.
        test::let_the_layout_settle();
        QWidget* window = app.main->shell().window();
        const QPoint at = pressed->mapTo(window, pressed->rect().center());
        static QPointingDevice* finger = QTest::createTouchDevice();
        QTest::touchEvent(window, finger).press(0, at, window);
        QTest::touchEvent(window, finger).release(0, at, window);
        QVERIFY(!app.phone.calls.contains(u"hide_keyboard"_qs));
    }

    void the_cancel_key_closes_the_crop_view_on_desktop_only_data() {
        QTest::addColumn<bool>("mobile");
        QTest::newRow("desktop") << false;
        QTest::newRow("phone") << true;
    }
    // On a desktop the key closes the crop view, so the flag ends up false; on a phone it stays
    // true. The expected value is therefore the mobile flag itself.
    void the_cancel_key_closes_the_crop_view_on_desktop_only() {
        QFETCH(bool, mobile);
        App app(mobile);
        app.crop->cropping = true;
        QTest::keyClick(&app.main->shell(), Qt::Key_Escape);
        QCOMPARE(app.crop->cropping, mobile);
    }

    // The crop view is closed only by a key that the focused control has left unused, unlike the
    // update offer in the next case, which takes the key first.
    void a_cancel_key_a_field_uses_does_not_close_the_crop_view() {
        App app;
        app.main->add_page(u"home"_qs, [m = app.main.get()] {
            m->shell().field(m->shell().page, u"房间号"_qs, 4);
        });
        app.main->go(u"home"_qs);
        app.crop->cropping = true;
        test::let_the_layout_settle();
        QLineEdit* field = app.main->shell().page->findChild<QLineEdit*>();
        // A control that uses the key for itself keeps it.
        struct Swallow : QObject {
            bool eventFilter(QObject*, QEvent* e) override {
                // Both steps are needed to use up the key. Returning true keeps it from the field,
                // and accepting it stops Qt from passing the press on to the parent widgets.
                if (e->type() == QEvent::KeyPress) {
                    e->accept();
                    return true;
                }
                return false;
            }
        } swallow;
        field->installEventFilter(&swallow);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(app.crop->cropping);
    }

    // The field has a filter that counts key presses without stopping them. The offer must close
    // while the count stays 0, so the key has to be caught before Qt delivers it to the field.
    void the_cancel_key_closes_an_open_update_offer_before_anything_sees_it() {
        App app;
        app.main->add_page(u"home"_qs, [m = app.main.get()] {
            m->shell().field(m->shell().page, u"房间号"_qs, 4);
        });
        app.main->go(u"home"_qs);
        app.offer->open = true;
        QLineEdit* field = app.main->shell().page->findChild<QLineEdit*>();
        int seen_by_field = 0;
        struct Count : QObject {
            int& seen;
            explicit Count(int& s) : seen(s) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::KeyPress)
                    ++seen;
                return false;
            }
        } count(seen_by_field);
        field->installEventFilter(&count);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!app.offer->open);
        QCOMPARE(seen_by_field, 0);
        // With the offer closed, an ordinary key does reach the field. This also proves that the
        // counter works, so the 0 above was not an accident.
        QTest::keyClick(field, Qt::Key_A);
        QCOMPARE(seen_by_field, 1);
    }

    // The tutorial lies over the room as a child of the shell, outside the page, so drawing
    // another page does not remove it by itself. Drawing the room again must keep it, and leaving
    // the room must drop it.
    void the_tutorial_goes_when_another_view_is_shown_even_from_its_own_button() {
        App app;
        app.enter_room();
        app.main->go(u"room"_qs);
        auto* overlay = new QWidget(&app.main->shell());
        QPointer<QWidget> tutorial = overlay;
        app.main->flows().room->room_book = overlay;
        // The button sits inside the overlay and its own click leads to the overlay's removal.
        // Deleting the overlay at once would destroy the button while its click is still being
        // handled.
        QPushButton* leave = app.main->shell().button(overlay, u"离开"_qs,
                                                      [m = app.main.get()] { m->go(u"home"_qs); });
        app.main->render();
        QVERIFY(tutorial); // stays on the room view
        leave->click();
        QCOMPARE(app.main->view(), u"home"_qs);
        // The flow forgets the overlay immediately, while the widget itself may be destroyed
        // later, once events run; hence the waiting check that follows.
        QVERIFY(!app.main->flows().room->room_book);
        QTRY_VERIFY(!tutorial);
    }

    // The line has two sources: on home it shows the app's own connection, and in a friend's chat
    // that friend's presence. At the end it reads offline for the friend although the app is
    // connected.
    void the_connection_text_follows_the_channel() {
        App app;
        app.main->go(u"home"_qs);
        QCOMPARE(app.main->shell().status_label->text(), u"连接中…"_qs);
        app.main->net()->connected = true;
        // Setting the flag does not redraw the text in this case, so the update is requested
        // explicitly.
        app.main->connection_status();
        QCOMPARE(app.main->shell().status_label->text(), u"● 在线"_qs);
        app.main->set_state_value(
            u"contacts"_qs,
            QJsonArray{
                QJsonObject{{u"id"_qs, 3}, {u"accepted"_qs, true}, {u"presence"_qs, u"离线"_qs}}});
        app.main->set_peer(3);
        app.main->go(u"chat"_qs);
        QCOMPARE(app.main->shell().status_label->text(), u"离线"_qs);
    }
};

// Supplies main with an application object for widgets. The moc file has to be included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(NavigationTest)
#include "navigation_test.moc"
