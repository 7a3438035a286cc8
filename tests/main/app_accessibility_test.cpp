// The app as an assistive tool drives it: controls found and pressed
// through Qt's accessibility interface, by their names and actions.
#include "main/account/profile_editor.h"
#include "main/messaging/contacts.h"
#include "main/rooms/home_screen.h"
#include "main/rooms/rule_chips.h"
#include "main/views.h"
#include "messaging_fixture.h"
#include "rooms_fixture.h"
#include "support/accessibility.h"
#include "support/app_screen.h"
#include "support/json_text.h"

#include "core/desktop_os.h"
#include "support/wait.h"
#include "ui/kit_label.h"
#include "ui/kit_panel.h"

#include <QAbstractButton>
#include <QTest>

using rooms::member;
using test::accessible;
using test::json;
using test::q;

namespace {

// Qt's own names for the two actions, so test::act asks for exactly what an assistive tool would
// ask for, and a renamed or missing action makes the step fail.
const QString TOGGLE = QAccessibleActionInterface::toggleAction();
const QString PRESS = QAccessibleActionInterface::pressAction();

// The shown control a screen reader calls `name`.
QAbstractButton* named(Main& main, const QString& name) {
    // The search goes by the spoken name, which may differ from the text on the button: "下载 对决" is
    // spoken where "下载" is shown. Callers check the result for null before they rely on it, or
    // hand it on to test::act.
    return test::screen(main).heard_as(name);
}

// Gives an empty string when no widget has the focus, so a comparison with an expected name fails
// instead of reading a null pointer.
QString focused(Main& main) {
    QWidget* widget = main.shell().window()->focusWidget();
    return widget ? accessible(widget)->text(QAccessible::Name) : QString();
}

// A game with three time options, each a list of seconds written as strings. Two labels are plain
// 'x' and 'y', yet the tests find chips called "每方总用时" and "每回合用时", so those spoken names do not
// come from the labels here. A value is spoken in words as well: '0' is heard as "不限时" and '360'
// as "6 分钟".
QJsonObject bomb_plane() {
    return {{u"id"_qs, u"bomb_plane"_qs},
            {u"name"_qs, u"炸飞机"_qs},
            {u"rules_version"_qs, 1},
            {u"room_options"_qs,
             QJsonArray{
                 json(q("{'key':'place_time_sec','label':'布阵时间','choices':['0','60','90']}")),
                 json(q("{'key':'total_time_sec','label':'x','choices':['0','360','600']}")),
                 json(q("{'key':'move_time_sec','label':'y','choices':['0','30','45']}")),
             }}};
}

} // namespace

// Qt Test runs each private slot as a test of its own, and each builds its own app and service.
// What they share is the recorder of accessibility events, which keeps what earlier tests left in
// it; a test that reads the recorder therefore empties it first.
class AppAccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots, so the recorder is in place before the first window
    // exists. Later calls to install() hand back the same recorder with its events, which is how
    // the tests below clear it and read it.
    void initTestCase() { test::AccessibleEvents::install(); }

    void rule_chips_are_radio_buttons_an_assistive_tool_can_set() {
        rooms::Service service;
        service.start();
        Main& m = *service.main;
        m.flows().home->choose_config(bomb_plane());
        QAbstractButton* classic = named(m, u"对局模式，经典"_qs);
        QAbstractButton* casual = named(m, u"对局模式，休闲"_qs);
        QVERIFY(classic && casual);
        QCOMPARE(accessible(classic)->role(), QAccessible::RadioButton);
        // The casual preset is the one chosen at the start, so toggling the classic one has to
        // change both chips.
        QVERIFY(accessible(casual)->state().checked);
        QVERIFY(!accessible(classic)->state().checked);

        // Toggling "经典" as a screen reader does sets the three times, and
        // "创建房间", pressed the same way, sends them.
        QVERIFY(test::act(classic, TOGGLE));
        // Both chips are asked, since a radio group must also clear the one chosen before.
        QVERIFY(accessible(classic)->state().checked);
        QVERIFY(!accessible(casual)->state().checked);
        // The preset has moved the single options too: 360 seconds is 360 / 60 = 6 minutes, the
        // spoken name of that chip.
        QVERIFY(accessible(named(m, u"每方总用时，6 分钟"_qs))->state().checked);
        QVERIFY(test::act(named(m, u"创建房间"_qs), PRESS));
        // The request leaves through the event loop, so the test waits for it before it reads the
        // body.
        QTRY_COMPARE(service.bodies("create").size(), 1);
        // The classic preset stands for the middle choice of each list, 60, 360 and 30, and the
        // values go out as strings, just as the options list them.
        QCOMPARE(service.bodies("create")[0].value(u"payload"_qs).toObject(),
                 json(q("{'place_time_sec':'60','total_time_sec':'360','move_time_sec':'30'}")));
    }

    void tab_reaches_a_chip_group_at_its_chosen_chip() {
        // Declared before the service, which holds a plain pointer to it: locals are destroyed in
        // reverse order, so the desktop outlives its user. The pointer is set before start().
        DesktopOs desktop;
        rooms::Service service;
        service.os = &desktop;
        service.start();
        Main& m = *service.main;
        // A window that is not active gets no keyboard focus events, so the Tab steps below have
        // to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&m.shell()));
        m.flows().home->choose_config(bomb_plane());
        // 30 is the second of the choices 0, 30 and 45. A Tab that merely went to the first chip
        // of the group would land on "不限时" and fail the check below.
        QVERIFY(test::act(named(m, u"每回合用时，30 秒"_qs), TOGGLE));
        // Starts in the group just before, so that one Tab crosses the border between the two
        // groups.
        named(m, u"每方总用时，不限时"_qs)->setFocus();
        QTest::keyClick(m.shell().window()->focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused(m), u"每回合用时，30 秒"_qs);
        // A chip group is one stop for Tab: the next press leaves it and does not walk on to the
        // 45 second chip.
        QTest::keyClick(m.shell().window()->focusWidget(), Qt::Key_Tab);
        QVERIFY(!focused(m).startsWith(u"每回合用时"_qs));

        // On a phone no chip takes the keyboard's focus, chosen or not.
        rooms::Service phone;
        phone.start();
        phone.main->flows().home->choose_config(bomb_plane());
        QVERIFY(test::act(named(*phone.main, u"每回合用时，30 秒"_qs), TOGGLE));
        for (RuleChip* chip : phone.main->shell().page->findChildren<RuleChip*>())
            QCOMPARE(chip->focusPolicy(), Qt::NoFocus);
    }

    void the_navigation_tabs_tell_which_is_selected() {
        rooms::Service service;
        service.start();
        Main& m = *service.main;
        QAbstractButton* home = named(m, u"首页"_qs);
        QAbstractButton* mine = named(m, u"我的"_qs);
        QVERIFY(home && mine);
        QCOMPARE(accessible(home)->role(), QAccessible::PageTab);
        QVERIFY(accessible(home)->state().selected);
        QVERIFY(!accessible(mine)->state().selected);
        QVERIFY(test::act(mine, PRESS));
        QCOMPARE(m.view(), u"profile"_qs);
        // The same two buttons are asked again after the view has changed: the tabs outlive the
        // change of view, unlike the switch in the settings test, which is built anew.
        QVERIFY(accessible(mine)->state().selected);
        QVERIFY(!accessible(home)->state().selected);
    }

    void the_preset_avatars_tell_which_is_chosen() {
        rooms::Service service;
        service.start();
        Main& m = *service.main;
        m.go(Views::EDIT);
        QAbstractButton* second = named(m, u"头像 2"_qs);
        QAbstractButton* fifth = named(m, u"头像 5"_qs);
        QVERIFY(second && fifth);
        QCOMPARE(accessible(fifth)->role(), QAccessible::RadioButton);
        // The account the service starts with has the second avatar, so pressing the fifth must
        // move the mark.
        QVERIFY(accessible(second)->state().checked);
        QVERIFY(!accessible(fifth)->state().checked);
        QVERIFY(test::act(fifth, PRESS));
        // The chips found before the press are still the ones shown, so the choice changes in
        // place.
        QVERIFY(accessible(fifth)->state().checked);
        QVERIFY(!accessible(second)->state().checked);
    }

    void settings_switches_tell_their_state_and_keep_the_focus() {
        DesktopOs desktop;
        rooms::Service service;
        service.os = &desktop;
        service.start();
        Main& m = *service.main;
        QVERIFY(QTest::qWaitForWindowActive(&m.shell()));
        m.go(Views::SETTINGS);
        // A new view puts the focus on its first control.
        QCOMPARE(focused(m), u"音效"_qs);
        QAbstractButton* sound = named(m, u"音效"_qs);
        // The shown text carries the state behind a wide space, while the spoken name stays "音效".
        // A screen reader learns the state from the checked flag and can find the switch by one
        // name, on or off.
        QCOMPARE(sound->text(), u"音效\u3000开"_qs);
        QCOMPARE(accessible(sound)->role(), QAccessible::CheckBox);
        QVERIFY(accessible(sound)->state().checked);

        QVERIFY(test::act(sound, TOGGLE));
        QVERIFY(!m.bridge().is_sfx_enabled());
        // Toggling builds the page again, so the switch has to be looked up anew. The old pointer
        // serves just for comparing addresses and is not read through after this.
        QAbstractButton* rebuilt = named(m, u"音效"_qs);
        QVERIFY(rebuilt != sound);
        QCOMPARE(rebuilt->text(), u"音效\u3000关"_qs);
        QVERIFY(!accessible(rebuilt)->state().checked);
        // The focus must follow to the new switch; otherwise a keyboard or screen reader user
        // would lose their place after each toggle.
        QCOMPARE(m.shell().window()->focusWidget(), rebuilt);
    }

    void the_ready_toggle_is_set_by_its_accessible_toggle() {
        rooms::Service service;
        // The room is given to 7 here and the ready button appears. In buttons_name_their_object
        // it is given to 1, and the button to remove 鲍勃 appears instead.
        const QJsonArray members{member(7, u"鲍勃"_qs), member(1, u"小安"_qs)};
        service.add_game({{u"id"_qs, u"duel"_qs}});
        service.start(rooms::room_of(u"duel"_qs, 7, members));
        Main& m = *service.main;
        QAbstractButton* ready = named(m, u"准备"_qs);
        QVERIFY(ready);
        QVERIFY(!accessible(ready)->state().checked);
        QVERIFY(test::act(ready, TOGGLE));
        QTRY_COMPARE(service.bodies("ready").size(), 1);
        // The request says which state is wanted, as a JSON true, and not merely that it should
        // flip.
        QCOMPARE(service.bodies("ready")[0].value(u"ready"_qs), QJsonValue(true));
    }

    void who_comes_leaves_or_gets_ready_is_spoken() {
        rooms::Service service;
        service.add_game({{u"id"_qs, u"duel"_qs}, {u"name"_qs, u"对决"_qs}});
        service.start(rooms::room_of(u"duel"_qs, 1, {member(1, u"小安"_qs)}));
        test::AccessibleEvents& events = test::AccessibleEvents::install();
        // Returns the notifications shown since the last call and empties the recorder, so each
        // comparison below sees the effect of one room change alone.
        const auto spoken = [&events] {
            QStringList said;
            for (const auto& event : std::as_const(events.events))
                if (event.type == QAccessible::ObjectShow &&
                    event.role == QAccessible::Notification)
                    said << event.name;
            events.clear();
            return said;
        };
        // Throws away what opening the room itself may have announced.
        spoken();
        const QJsonObject bob = member(7, u"鲍勃"_qs);
        // A copy: setting "ready" on it leaves bob as he was, so the two rooms differ in that one
        // field.
        QJsonObject ready_bob = bob;
        ready_bob[u"ready"_qs] = true;
        // Each call hands over a whole room. What is spoken comes from how it differs from the one
        // before: a member more, a flag changed, a member less.
        QVERIFY(service.show_room(rooms::room_of(u"duel"_qs, 1, {member(1, u"小安"_qs), bob})));
        QCOMPARE(spoken(), QStringList{u"鲍勃 加入了房间"_qs});
        QVERIFY(
            service.show_room(rooms::room_of(u"duel"_qs, 1, {member(1, u"小安"_qs), ready_bob})));
        QCOMPARE(spoken(), QStringList{u"鲍勃 已准备"_qs});
        QVERIFY(service.show_room(rooms::room_of(u"duel"_qs, 1, {member(1, u"小安"_qs)})));
        QCOMPARE(spoken(), QStringList{u"鲍勃 离开了房间"_qs});
    }

    void a_finished_download_is_spoken() {
        rooms::Service service;
        service.add_game({{u"id"_qs, u"duel"_qs}, {u"name"_qs, u"对决"_qs}});
        service.start();
        test::AccessibleEvents::install().clear();
        QVERIFY(test::act(named(*service.main, u"下载 对决"_qs), PRESS));
        // The same game's button changes its spoken name from "下载" to "进入" once the download is
        // done, which serves as the signal to wait for.
        QTRY_VERIFY(named(*service.main, u"进入 对决"_qs));
        QStringList said;
        for (const auto& event : std::as_const(test::AccessibleEvents::install().events))
            if (event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification)
                said << event.name;
        // Asks whether the sentence is among those spoken, as other notices may come along the
        // way; on failure the message lists what was heard.
        QVERIFY2(said.contains(u"对决 下载完成"_qs), qPrintable(said.join(u',')));
    }

    void buttons_name_their_object() {
        rooms::Service service;
        service.add_game({{u"id"_qs, u"bomb_plane"_qs}, {u"name"_qs, u"炸飞机"_qs}});
        const QJsonArray members{member(1, u"小安"_qs), member(7, u"鲍勃"_qs)};
        const QJsonArray contacts{json(q("{'id':9,'nickname':'鲍勃','avatar':3,'accepted':false,"
                                         "'sender':9,'note':'一起玩'}"))};
        service.start({}, contacts);
        Main& m = *service.main;
        QAbstractButton* download = named(m, u"下载 炸飞机"_qs);
        QVERIFY(download);
        // The short text is enough for the eye, beside the game's card; the spoken name adds the
        // object, since a list of bare "下载" buttons could not be told apart.
        QCOMPARE(download->text(), u"下载"_qs);

        m.set_state({});
        service.set_room(rooms::room_of(u""_qs, 1, members), contacts);
        QVERIFY(service.test_sync());
        m.go(Views::ROOM);
        QAbstractButton* kick = named(m, u"移出 鲍勃"_qs);
        QVERIFY(kick);
        QCOMPARE(kick->text(), u"移出"_qs);

        m.go(Views::MESSAGES);
        QAbstractButton* accept = named(m, u"同意 鲍勃的好友申请"_qs);
        QVERIFY(accept);
        QCOMPARE(accept->text(), u"同意"_qs);
        QVERIFY(named(m, u"拒绝 鲍勃的好友申请"_qs));
    }

    void chat_bubbles_carry_their_author_and_arrivals_are_spoken() {
        TestServer server;
        QVERIFY(server.listen());
        QList<QJsonObject> thread{test::text_message(1, 1000, 3, u"在吗"_qs)};
        // The route reads `thread` through a reference, so messages appended later are in the next
        // answer.
        server.on("POST", "/api/chat",
                  [&thread](const LoggedRequest&) { return Answer::json(test::page_of(thread)); });
        test::MessagingApp app(server);
        // Noted before the chat is entered: the version rising above it shows that the first page
        // has been taken in, not merely asked for.
        const int shown = app.chat().chat_version;
        app.flows().contacts->enter_chat(3);
        QTRY_VERIFY(!server.log_for("/api/chat").isEmpty());
        QTRY_VERIFY(app.chat().chat_version > shown);
        test::AccessibleEvents::install().clear();

        // Message 2 comes from 7, the user's own account, and message 3 from the friend.
        thread << test::text_message(2, 1010, 7, u"在的"_qs)
               << test::text_message(3, 1020, 3, u"晚上一起玩吗"_qs);
        QVERIFY(test::wait_for(app.chat().load_chat(false)));
        QStringList spoken;
        for (const auto& event : test::AccessibleEvents::install().events)
            if (event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification)
                spoken << event.name;
        // Of the two new messages the friend's alone is spoken, with its author in front. The
        // user's own is not, nor is "在吗", which was there before.
        QCOMPARE(spoken, QStringList{u"阿明：晚上一起玩吗"_qs});

        QStringList bubbles;
        // The panel's spoken name is the author and its label's the words, so each bubble becomes
        // "author|words". Panels without a label or not shown are passed over.
        for (auto* panel : app.main->shell().page_frame->findChildren<KitPanel*>())
            if (auto* text = panel->findChild<KitLabel*>();
                text && panel->isVisibleTo(&app.main->shell()))
                bubbles << accessible(panel)->text(QAccessible::Name) + u'|' +
                               accessible(text)->text(QAccessible::Name);
        QCOMPARE(bubbles, (QStringList{u"阿明|在吗"_qs, u"小安|在的"_qs, u"阿明|晚上一起玩吗"_qs}));
    }
};

QTEST_MAIN(AppAccessibilityTest)
#include "app_accessibility_test.moc"
