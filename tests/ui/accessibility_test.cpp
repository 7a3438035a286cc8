// What a screen reader meets in the kit and the shell: masked fields that
// never report their text, the status line and announcements as
// notifications, dialogs that read their message, cards as groupings,
// switches with their state, names without decorative glyphs, and the
// focus kept where the user was when a view is rebuilt.
#include "support/accessibility.h"
#include "support/wait.h"
#include "ui_fixture.h"

#include "ui/confirm_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using test::accessible;
using test::AccessibleEvents;

namespace {

// Joins inserted and removed text, so a letter leaking through a deletion is caught as well as one
// leaking through typing. No events give an empty string, which a caller must rule out before it
// reads anything into a missing letter.
QString typed_text(const QList<AccessibleEvents::Event>& events) {
    QString all;
    for (const AccessibleEvents::Event& event : events)
        all += event.inserted + event.removed;
    return all;
}

// Asks the window for its focus widget, which Qt remembers even while the window is not active, so
// most callers need not wait for activation. With nothing focused the name is empty.
QString focused_name(const Ui& ui) {
    QWidget* focused = ui.window()->focusWidget();
    return focused ? accessible(focused)->text(QAccessible::Name) : QString();
}

} // namespace

// Qt Test runs each private slot as a test. The tests build their own shell and then read either
// the recorded events or the accessible interface of a single control.
class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AccessibleEvents::install(); }
    // Runs before every test and every data row, so events of an earlier one cannot satisfy or
    // break the checks of the next.
    void init() { AccessibleEvents::install().clear(); }

    void a_masked_field_reports_only_its_mask() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        QLineEdit* secret = app.ui->field(app.ui->page, u"密码 · 6–32 位"_qs, 32, true);
        QLineEdit* plain = app.ui->field(app.ui->page, u"账号"_qs, 20);
        app.ui->show();
        secret->setFocus();
        QTest::keyClicks(secret, u"secret123"_qs);
        // Removes the 3 again, so the recording holds a deletion as well as insertions and the
        // text ends as secret12.
        QTest::keyClick(secret, Qt::Key_Backspace);
        plain->setFocus();
        QTest::keyClicks(plain, u"xiaoan"_qs);

        const QList<AccessibleEvents::Event> masked = AccessibleEvents::install().of(secret);
        QString reported = typed_text(masked);
        QCOMPARE(secret->text(), u"secret12"_qs);
        // Without this an empty recording would pass the loop below, and at(0) further down needs
        // at least one character.
        QVERIFY(!reported.isEmpty());
        for (const QChar c : u"secret123"_qs)
            QVERIFY2(!reported.contains(c), qPrintable(reported));
        QVERIFY(reported.count(reported.at(0)) == reported.size()); // one mask character
        QVERIFY(!accessible(secret)->text(QAccessible::Value).contains(u's'));
        // The same recording sees what is typed into a plain field.
        QCOMPARE(typed_text(AccessibleEvents::install().of(plain)), u"xiaoan"_qs);
    }

    void typing_reports_each_insertion_not_the_whole_text_again() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        QLineEdit* field = app.ui->field(app.ui->page, u"房号"_qs, 4);
        app.ui->show();
        field->setFocus();
        // Five digits go into a field limited to four: the 5 must be missing from the text and
        // from the reported insertions alike.
        QTest::keyClicks(field, u"48215"_qs);
        QCOMPARE(field->text(), u"4821"_qs);
        QStringList inserted;
        for (const AccessibleEvents::Event& event : AccessibleEvents::install().of(field)) {
            // A TextUpdated event stands for replaced text, which is how a reader would get the
            // whole content again after each key.
            QVERIFY2(event.type != QAccessible::TextUpdated, qPrintable(event.inserted));
            if (event.type == QAccessible::TextInserted && !event.inserted.isEmpty())
                inserted << event.inserted;
        }
        // Comparing lists fixes the order and the size of each report: a single insertion of 48
        // would fail although the joined text is the same.
        QCOMPARE(inserted, (QStringList{u"4"_qs, u"8"_qs, u"2"_qs, u"1"_qs}));
    }

    void each_tell_raises_a_notification_with_its_text() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        // Reads the whole recording afresh on each call and keeps the names of shown notifications
        // in the order they were raised.
        const auto notices = [] {
            QStringList said;
            for (const AccessibleEvents::Event& event : AccessibleEvents::install().events)
                if (event.type == QAccessible::ObjectShow &&
                    event.role == QAccessible::Notification)
                    said << event.name;
            return said;
        };
        // Four calls must give three notices: the same text told twice is spoken twice, the empty
        // text is not spoken, and announce adds the last.
        app.ui->tell(u"账号或密码错误"_qs);
        app.ui->tell(u"账号或密码错误"_qs);
        app.ui->tell(QString());
        app.ui->announce(u"鲍勃：晚上一起玩吗"_qs);
        QCOMPARE(notices(), (QStringList{u"账号或密码错误"_qs, u"账号或密码错误"_qs,
                                         u"鲍勃：晚上一起玩吗"_qs}));
        // What is only spoken takes no room on the screen.
        QVERIFY(app.ui->announcer->width() <= 1);
        // The empty tell cleared the status line, and the announcement after it must not have
        // written there.
        QCOMPARE(app.ui->status_text(), QString());
    }

    void a_confirmation_reads_its_message_as_its_description() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        app.ui->confirm(u"退出登录"_qs, u"确定退出当前账号？"_qs, [] {});
        // The dialog is read straight after confirm returns, so its name and description must be
        // set by then and not on a later event.
        QAccessibleInterface* dialog = accessible(app.ui->dialog);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), u"退出登录"_qs);
        QCOMPARE(dialog->text(QAccessible::Description), u"确定退出当前账号？"_qs);
    }

    void cards_and_the_navigation_bar_are_groupings() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        QWidget* column = app.ui->card(app.ui->page);
        // The card function returns the inner column that takes the content; the grouping role
        // sits on the frame around it, hence the parent.
        QCOMPARE(accessible(column->parentWidget())->role(), QAccessible::Grouping);
        QCOMPARE(accessible(app.ui->nav_panel)->role(), QAccessible::Grouping);
    }

    void the_page_is_no_tab_stop() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->rebuild_page([&] {
            app.ui->button(app.ui->page, u"一"_qs, {});
            app.ui->button(app.ui->page, u"二"_qs, {});
        });
        app.ui->show();
        QVERIFY(QTest::qWaitForWindowActive(app.ui.get()));
        QVERIFY(!accessible(app.ui->scroller)->state().focusable);
        app.screen().find(u"一"_qs)->setFocus();
        QStringList stops;
        // Four steps from the first button go beyond the second one, so the check also covers what
        // follows the page's own buttons in the tab order.
        for (int i = 0; i < 4; ++i) {
            // Each key goes to whichever widget holds the focus at that moment, as a real
            // keyboard's would.
            QTest::keyClick(app.ui->window()->focusWidget(), Qt::Key_Tab);
            QWidget* now = app.ui->window()->focusWidget();
            QVERIFY(now != app.ui->scroller && now != app.ui->scroller->viewport());
            stops << focused_name(*app.ui);
        }
        QVERIFY2(stops.contains(u"二"_qs), qPrintable(stops.join(u',')));
    }

    void a_rebuild_gives_the_focus_back_to_the_control_of_the_same_name() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        bool on = true;
        // Reads the flag through its reference on every run, so changing it before a rebuild
        // changes the view. The composer is emptied here first, so its button exists only after a
        // build with the flag on.
        const auto build = [&] {
            Ui::wipe(app.ui->composer);
            app.ui->button(app.ui->page, u"第一"_qs, {});
            // The name stays the same while the shown text changes with the state; matching by the
            // shown text would lose this control on the next build.
            app.ui->switch_button(app.ui->page, u"音效"_qs, on ? u"音效　开"_qs : u"音效　关"_qs,
                                  on, {});
            if (on)
                app.ui->button(app.ui->composer, u"只在开时"_qs, {});
            app.ui->composer->show();
        };
        app.ui->rebuild_page(build);
        QPushButton* before = app.screen().find<QPushButton>(u"音效"_qs);
        before->setFocus();
        on = false;
        app.ui->rebuild_page(build);
        QPushButton* after = app.screen().find<QPushButton>(u"音效"_qs);
        // A different address shows that the switch was built anew, so the focus was handed over
        // and not merely left alone. The old pointer is only compared, never followed.
        QVERIFY(after && after != before);
        QCOMPARE(app.ui->window()->focusWidget(), after);

        // Gone from the new build: the view's first control instead of the header.
        on = true;
        app.ui->rebuild_page(build);
        test::let_posted_events_run(); // the composer's new button is shown
        app.screen().find(u"只在开时"_qs)->setFocus();
        QCOMPARE(focused_name(*app.ui), u"只在开时"_qs);
        on = false;
        // No control of the remembered name exists in this build, so the focus falls to the first
        // button of the page.
        app.ui->rebuild_page(build);
        QCOMPARE(focused_name(*app.ui), u"第一"_qs);
    }

    void a_new_view_puts_the_focus_on_its_first_control() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        app.ui->back_button->show();
        // Starts with the focus outside the page, so the check below can pass only if enter_page
        // moves it.
        app.ui->back_button->setFocus();
        app.ui->rebuild_page([&] {
            app.ui->label(app.ui->page, u"设置"_qs, 23);
            // The label before it takes no focus and the button lies inside a card, so the search
            // has to skip the one and descend into the other.
            app.ui->button(app.ui->card(app.ui->page), u"检查更新"_qs, {});
        });
        app.ui->enter_page();
        QCOMPARE(focused_name(*app.ui), u"检查更新"_qs);

        // On a phone no field is focused unasked: that would open the keyboard.
        UiFixture phone(true);
        phone.ui->build_shell([] {});
        phone.ui->show();
        phone.ui->rebuild_page([&] { phone.ui->field(phone.ui->page, u"房号"_qs, 4); });
        phone.ui->enter_page();
        // The cast gives null both for no focus at all and for a focus on some other control;
        // either is accepted here.
        QVERIFY(!qobject_cast<QLineEdit*>(phone.ui->window()->focusWidget()));
    }

    void a_switch_is_a_checkable_control_whose_state_is_told() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        int flips = 0;
        QPushButton* sound = app.ui->switch_button(app.ui->page, u"音效"_qs, u"音效　开"_qs, true,
                                                   Action([&] { ++flips; }));
        QCOMPARE(sound->text(), u"音效　开"_qs);
        QAccessibleInterface* face = accessible(sound);
        QCOMPARE(face->text(QAccessible::Name), u"音效"_qs);
        QVERIFY(face->state().checkable);
        QVERIFY(face->state().checked);
        // The accessible "toggle" changes it without a click, and counts.
        QVERIFY(test::act(sound, QAccessibleActionInterface::toggleAction()));
        // One flip for the accessible action, then a second for the real click, so both ways run
        // the same action exactly once.
        QCOMPARE(flips, 1);
        QVERIFY(!face->state().checked);
        sound->click();
        QCOMPARE(flips, 2);
    }

    void names_leave_out_decorative_glyphs_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("online dot") << u"● 在线"_qs << u"在线"_qs;
        // Between two words the dot becomes a comma, which keeps a pause; at the start of a text
        // or line, as in the other rows, it is dropped.
        QTest::newRow("host mark") << u"鲍勃 · 房主"_qs << u"鲍勃，房主"_qs;
        // Two rules meet here: the dot turns into a comma and the dash between two numbers is
        // spoken as 到.
        QTest::newRow("range") << u"密码 · 6–32 位"_qs << u"密码，6到32 位"_qs;
        QTest::newRow("help mark") << u"?  游戏规则"_qs << u"游戏规则"_qs;
        // The dots go at the start of each line, while the line break itself stays.
        QTest::newRow("list dots") << u"· 修复问题\n· 更快"_qs << u"修复问题\n更快"_qs;
        QTest::newRow("plain") << u"创建房间"_qs << u"创建房间"_qs;
    }
    void names_leave_out_decorative_glyphs() {
        QFETCH(QString, shown);
        QFETCH(QString, spoken);
        UiFixture app(false);
        app.ui->build_shell([] {});
        QLabel* label = app.ui->label(app.ui->page, shown);
        QPushButton* button = app.ui->button(app.ui->page, shown, {});
        QLineEdit* field = app.ui->field(app.ui->page, shown, 10);
        // Only the spoken name is cleaned; what the control shows must stay as given. For the
        // field that is the placeholder, which may be longer than its limit of 10: the range row
        // has 11 characters.
        QCOMPARE(label->text(), shown);
        QCOMPARE(button->text(), shown);
        QCOMPARE(field->placeholderText(), shown);
        for (QWidget* control : {static_cast<QWidget*>(label), static_cast<QWidget*>(button),
                                 static_cast<QWidget*>(field)})
            QCOMPARE(accessible(control)->text(QAccessible::Name), spoken);
        // A label's text set later is read the same way.
        label->setText(u"↑ 新版本"_qs);
        QCOMPARE(accessible(label)->text(QAccessible::Name), u"新版本"_qs);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated code has to be included
// after it.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
