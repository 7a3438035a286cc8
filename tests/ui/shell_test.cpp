/*
 * Drives the app's window frame through a UiFixture and checks its margins, header, status line,
 * scroll grabber, confirm dialogs, page changes and tab indicator. Tests set up the simulated
 * phone where they need one, call build_shell(), and then act on the public parts of `ui`. Safe
 * areas and keyboard heights are given in physical pixels, while margins are read in layout units.
 * Results due at once are compared directly; those that need timers, animations or layout events
 * are awaited with the QTRY macros.
 */
#include "support/wait.h"
#include "ui_fixture.h"

#include "ui/confirm_dialog.h"
#include "ui/kit_button.h"
#include "ui/rounded_picture.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

// The shell's outer margins, which carry the side gutters, the safe area and the keyboard height
// together.
QMargins margins(const Ui& ui) {
    return ui.shell_inset->layout()->contentsMargins();
}

// Brings widgets with different parents to the window's coordinates, so that their heights can be
// compared.
int y_in(const Ui& ui, const QWidget* widget) {
    return widget->mapTo(&ui, QPoint(0, 0)).y();
}

// Looks for a visible dialog because an answered one can remain a child of the window until its
// deferred deletion runs.
ConfirmDialog* open_dialog(const Ui& ui) {
    for (ConfirmDialog* dialog : ui.findChildren<ConfirmDialog*>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void side_gutters_centre_a_column_of_560_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("side");
        // Half of what the column leaves over: (1000 - 560) / 2 = 220, and likewise (700 - 560) /
        // 2 = 70.
        QTest::newRow("1000") << 1000 << 220;
        QTest::newRow("700") << 700 << 70;
        // The last width at which the column keeps its full 560, as (592 - 560) / 2 is just the
        // smallest gutter of 16.
        QTest::newRow("592") << 592 << 16;
        // Halving 500 - 560 would give -30, so the gutter stays at 16 and the column shrinks to
        // 468.
        QTest::newRow("500") << 500 << 16;
    }
    void side_gutters_centre_a_column_of_560() {
        QFETCH(int, width);
        QFETCH(int, side);
        UiFixture app(false, {width, 760});
        app.ui->build_shell([] {});
        QCOMPARE(margins(*app.ui).left(), side);
        QCOMPARE(margins(*app.ui).right(), side);
        // And again after the window changes size.
        app.ui->show();
        // The gutter must follow the resize by itself; build_shell() isn't called again.
        app.ui->resize(1000, 760);
        QCOMPARE(margins(*app.ui).left(), 220);
    }

    void desktops_keep_the_plain_top_and_bottom_margins() {
        UiFixture app(false, {1000, 760});
        app.ui->build_shell([] {});
        app.ui->show();
        QCOMPARE(margins(*app.ui).top(), 12);
        QCOMPARE(margins(*app.ui).bottom(), 8);
        // Polling on a desktop must not add anything to the bottom margin.
        app.ui->poll_keyboard();
        QCOMPARE(margins(*app.ui).bottom(), 8);
    }

    void phones_keep_inside_the_safe_area() {
        UiFixture app(true, {400, 860});
        app.phone.window = QSize(1200, 2580); // three physical pixels per unit
        // Set before build_shell(), because the margins are read right after it with no event run
        // between.
        app.phone.safe = QMargins(0, 90, 0, 60);
        app.ui->build_shell([] {});
        // The safe area comes on top of the plain margin: 90 / 3 = 30 above and 60 / 3 = 20 below.
        QCOMPARE(margins(*app.ui).top(), 12 + 30);
        QCOMPARE(margins(*app.ui).bottom(), 8 + 20);
        // Kept in physical pixels, unlike the margin made from it.
        QCOMPARE(app.ui->safe_bottom, 60);
    }

    void the_keyboard_raises_the_bottom_within_80_ms_and_lowers_it_again() {
        UiFixture app(true, {400, 860});
        app.phone.window = QSize(1200, 2580);
        app.phone.safe = QMargins(0, 0, 0, 60);
        app.ui->build_shell([] {});
        app.ui->show();
        app.ui->poll_keyboard(); // the poll of this moment
        app.phone.keyboard = 900;
        // The clock is moved by hand, so the limit between polls is tested without real waiting.
        // At 40 ms the explicit poll must still leave the old margin.
        app.clock.advance(40);
        app.ui->poll_keyboard();
        QCOMPARE(margins(*app.ui).bottom(), 8 + 20); // polled at most every 80 ms
        app.clock.advance(40);
        // The shell's own frame timer takes the next poll.
        QTRY_COMPARE(margins(*app.ui).bottom(), 8 + 300);
        QCOMPARE(app.ui->ime_height, 900);
        app.phone.keyboard = 0;
        app.clock.advance(80);
        // With the keyboard gone the safe area counts again, so the margin returns to 28 and not
        // to 8.
        QTRY_COMPARE(margins(*app.ui).bottom(), 8 + 20);
    }

    void a_navigation_inset_larger_than_the_keyboard_is_ignored_data() {
        QTest::addColumn<int>("keyboard");
        QTest::addColumn<int>("navigation");
        QTest::addColumn<int>("sdk");
        QTest::addColumn<int>("bottom");
        // Taking the bar off a closed keyboard would give 0 - 150, a negative height, so the
        // margin must stay at 8.
        QTest::newRow("closed, bar inset") << 0 << 150 << 34 << 8;
        // The keyboard counts in full: 600 / 3 = 200. Less the bar it would be (600 - 150) / 3 =
        // 150.
        QTest::newRow("open, bar inset") << 600 << 150 << 34 << 8 + 200;
        QTest::newRow("old android") << 600 << 150 << 29 << 8 + 200;
    }
    void a_navigation_inset_larger_than_the_keyboard_is_ignored() {
        QFETCH(int, keyboard);
        QFETCH(int, navigation);
        QFETCH(int, sdk);
        QFETCH(int, bottom);
        UiFixture app(true, {400, 860});
        app.phone.window = QSize(1200, 2580);
        app.phone.sdk = sdk;
        app.phone.keyboard = keyboard;
        app.phone.navigation = navigation;
        app.ui->build_shell([] {});
        app.ui->poll_keyboard();
        QCOMPARE(margins(*app.ui).bottom(), bottom);
        // Guards the stored height itself, as a negative one could be hidden by a margin that is
        // cut off at 8.
        QVERIFY(app.ui->ime_height >= 0);
    }

    void the_shell_stacks_header_status_page_composer_and_navigation() {
        UiFixture app(false, {1000, 760});
        app.ui->build_shell([] {});
        app.ui->composer->show();
        app.ui->tell(u"房间已开始"_qs);
        app.ui->show();
        QTRY_VERIFY(app.ui->alert->isVisible());
        QCOMPARE(app.ui->heading->text(), u"Zorvik"_qs);
        QVERIFY(app.ui->back_button->isHidden());
        QVERIFY(app.ui->header_actions->isHidden());
        QVERIFY(app.ui->brand_icon->isVisible());
        QCOMPARE(app.ui->brand_icon->size(), QSize(30, 30));
        // Listed from top to bottom. Each neighbouring pair is compared below, which settles the
        // whole order, and a failure prints the name of the lower widget.
        const QList<QWidget*> order = {app.ui->heading, app.ui->alert, app.ui->scroller,
                                       app.ui->composer, app.ui->nav_panel};
        for (int i = 1; i < order.size(); ++i)
            QVERIFY2(y_in(*app.ui, order[i - 1]) < y_in(*app.ui, order[i]),
                     qPrintable(order[i]->objectName()));
        QCOMPARE(app.ui->scroller->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void an_empty_header_actions_row_leaves_the_connection_text_in_place() {
        UiFixture app(false, {1000, 760});
        app.ui->build_shell([] {});
        app.ui->status_label->setText(u"● 在线"_qs);
        app.ui->show();
        QTRY_VERIFY(app.ui->status_label->isVisible());
        // The position with the actions row hidden, the base for both checks that follow.
        const int hidden_row = app.ui->status_label->x();
        app.ui->header_actions->show();
        test::expect_nothing_more_for(20);
        // An empty row must not bring its gap along, or the text would jump by 10 when the row is
        // shown.
        QCOMPARE(app.ui->status_label->x(), hidden_row);
        // A control in the row moves the text aside by its width and the gap.
        QPushButton* action =
            app.ui->icon_button(app.ui->header_actions, u"添加好友"_qs, u"settings"_qs, {});
        // Awaited, because the layout has to run before the new button takes its width.
        QTRY_COMPARE(app.ui->status_label->x(), hidden_row - action->width() - 10);
    }

    void the_scroll_bar_leaves_the_page_its_full_width() {
        UiFixture app(false, {1000, 500});
        app.ui->build_shell([] {});
        app.ui->show();
        // Enough buttons to overflow a window 500 high; without overflow the grabber would have
        // nothing to scroll.
        for (int i = 0; i < 20; ++i)
            app.ui->button(app.ui->page, u"按钮 %1"_qs.arg(i), {});
        QTRY_VERIFY(app.ui->scroller->verticalScrollBar()->maximum() > 0);
        // The header's width is the measure: a scroll bar that took space inside the page would
        // make the page narrower than the header.
        QCOMPARE(app.ui->page->width(), app.ui->heading->parentWidget()->width());
        auto* grabber = app.ui->findChild<QWidget*>(u"scroll_grabber"_qs);
        QVERIFY(grabber);
        QTRY_VERIFY(grabber->isVisible());
        // It stands in the gutter beside the column and follows the position.
        QCOMPARE(grabber->x(),
                 app.ui->scroller->mapTo(app.ui.get(), QPoint()).x() + app.ui->scroller->width());
        // An angle of -120 is one notch of a common mouse wheel, turned towards the user. No pixel
        // delta is given, so the handler has to work from the angle.
        QWheelEvent wheel(QPointF(4, 40), grabber->mapToGlobal(QPointF(4, 40)), {}, QPoint(0, -120),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        // Sent to the grabber and not to the scroller, to show that the wheel works over the
        // gutter too.
        QCoreApplication::sendEvent(grabber, &wheel);
        QVERIFY(app.ui->scroller->verticalScrollBar()->value() > 0);
    }

    void tell_shows_the_status_line_and_an_empty_message_hides_it() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        QVERIFY(app.ui->alert->isHidden());
        app.ui->tell(u"登录已失效，请重新登录"_qs);
        QCOMPARE(app.ui->status_text(), u"登录已失效，请重新登录"_qs);
        // isHidden() asks whether the label itself was hidden, so the answer doesn't wait for the
        // window to be on screen.
        QVERIFY(!app.ui->alert->isHidden());
        app.ui->tell(QString());
        QVERIFY(app.ui->alert->isHidden());
        QCOMPARE(app.ui->status_text(), QString());
    }

    void the_back_button_calls_its_action() {
        UiFixture app(false);
        int backs = 0;
        app.ui->build_shell([&] { ++backs; });
        // The shell starts with this button hidden, so it is shown before it is pressed.
        app.ui->back_button->show();
        app.ui->back_button->click();
        QCOMPARE(backs, 1);
        QCOMPARE(app.ui->back_button->accessibleName(), u"返回"_qs);
    }

    void the_dialog_fits_a_narrow_window_and_wraps_its_texts() {
        UiFixture app(false, {300, 600});
        app.ui->build_shell([] {});
        app.ui->show();
        app.ui->confirm(
            u"退出Zorvik"_qs,
            u"确定退出Zorvik？这是一段很长的说明文字，需要在对话框里换行显示出来。"_qs, [] {},
            u"退出"_qs);
        ConfirmDialog* dialog = open_dialog(*app.ui);
        QVERIFY(dialog);
        // 24 less than the window's 300, so the dialog keeps clear of its edges.
        QCOMPARE(dialog->width(), 276);
        QVERIFY(dialog->height() >= 166);
        QCOMPARE(dialog->windowTitle(), u"退出Zorvik"_qs);
        // The dialog has other labels, so the message is picked out by how its text begins.
        QLabel* message = nullptr;
        for (QLabel* text : dialog->findChildren<QLabel*>())
            if (text->text().startsWith(u"确定退出"_qs))
                message = text;
        QVERIFY(message);
        // 276 less 28 for the space around the text. The height is checked after this wait because
        // wrapping depends on the final width.
        QTRY_COMPARE(message->width(), 248);
        // Taller than two lines of its font less 2 pixels of slack, so the text must have wrapped
        // and not been cut to one line.
        QVERIFY(message->height() > 2 * QFontMetrics(message->font()).height() - 2);
        QVERIFY(test::Screen(dialog).button(u"退出"_qs));
        QVERIFY(test::Screen(dialog).button(u"取消"_qs));
    }

    // "取消" has the theme's plain button look, so the two buttons of the
    // row stand equally tall side by side.
    void the_dialogs_buttons_are_the_plain_and_the_confirm_look_and_equally_tall() {
        UiFixture app(true, {320, 568});
        app.ui->build_shell([] {});
        app.ui->show();
        app.ui->confirm(u"退出登录"_qs, u"确定退出当前账号？"_qs, [] {});
        ConfirmDialog* dialog = open_dialog(*app.ui);
        QVERIFY(dialog);
        auto* no = qobject_cast<KitButton*>(test::Screen(dialog).button(u"取消"_qs));
        auto* yes = qobject_cast<KitButton*>(test::Screen(dialog).button(u"确定"_qs));
        // The casts give null for a button of another class, so this must come before the looks
        // are read.
        QVERIFY(no && yes);
        QCOMPARE(no->kind(), KitButton::Kind::Plain);
        QCOMPARE(no->look().radius, 10);
        QCOMPARE(no->look().pad, 8);
        QCOMPARE(yes->kind(), KitButton::Kind::Confirm);
        QTRY_COMPARE(no->box_rect().height(), yes->box_rect().height());
        // box_rect() is in each button's own coordinates, so both corners are moved into the
        // dialog before they are compared. Equal heights alone would still allow one button to
        // stand lower.
        QCOMPARE(no->mapTo(dialog, no->box_rect().topLeft()).y(),
                 yes->mapTo(dialog, yes->box_rect().topLeft()).y());
    }

    // The page behind the dialog is dimmed as the game dims its own, and only
    // while the dialog is open.
    void an_open_dialog_dims_the_whole_window_behind_it_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void an_open_dialog_dims_the_whole_window_behind_it() {
        QFETCH(bool, confirmed);
        UiFixture app(false, {400, 860});
        app.ui->build_shell([] {});
        app.ui->show();
        // Taken before the dialog opens, at the same point that is read again later, so the two
        // colours differ just by the dimming.
        const QColor page = app.ui->grab().toImage().pixelColor(200, 700);
        app.ui->confirm(u"离开房间"_qs, u"确定离开？"_qs, [] {});
        ConfirmDialog* dialog = open_dialog(*app.ui);
        QVERIFY(dialog);
        auto* backdrop = app.ui->findChild<QWidget*>(u"dialog_backdrop"_qs);
        QVERIFY(backdrop && backdrop->isVisible());
        QCOMPARE(backdrop->geometry(), app.ui->rect());
        const QColor dimmed = app.ui->grab().toImage().pixelColor(200, 700);
        // Lightness runs from 0 to 255; asking for a drop of more than 30 rules out small
        // differences in drawing.
        QVERIFY2(dimmed.lightness() < page.lightness() - 30,
                 qPrintable(u"%1 -> %2"_qs.arg(page.name(), dimmed.name())));
        // The backdrop must follow the window while the dialog is open, or a strip of the page
        // would be left undimmed.
        app.ui->resize(500, 700);
        QCOMPARE(backdrop->geometry(), app.ui->rect());

        // The backdrop may already be deleted by the time press() returns, so it is watched
        // through a QPointer that turns null.
        QPointer<QWidget> gone = backdrop;
        QVERIFY(test::Screen(dialog).press(confirmed ? u"确定"_qs : u"取消"_qs));
        QVERIFY(!gone || !gone->isVisible());
        // Hiding isn't enough: a backdrop left behind would pile up with each dialog.
        QTRY_VERIFY(!gone);
    }

    void a_second_confirm_while_one_is_open_never_runs() {
        UiFixture app(false, {400, 860});
        app.ui->build_shell([] {});
        app.ui->show();
        QStringList ran;
        app.ui->confirm(u"离开房间"_qs, u"确定离开？"_qs, [&] { ran << u"first"_qs; });
        ConfirmDialog* first = open_dialog(*app.ui);
        app.ui->confirm(u"删除好友"_qs, u"确定删除？"_qs, [&] { ran << u"second"_qs; });
        // The second call is dropped, not queued: the same dialog stays open with its own title.
        QCOMPARE(open_dialog(*app.ui), first);
        QCOMPARE(first->windowTitle(), u"离开房间"_qs);
        QPointer<ConfirmDialog> gone = first;
        QVERIFY(test::Screen(first).press(u"确定"_qs));
        // Read straight after the press, so the action has to run within the click itself. The
        // second one must be missing here.
        QCOMPARE(ran, QStringList{u"first"_qs});
        // Deletes the answered dialog now, so that the next confirm() meets a clean window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gone);
        // Once answered, a new confirmation opens again.
        app.ui->confirm(u"删除好友"_qs, u"确定删除？"_qs, [&] { ran << u"third"_qs; });
        QVERIFY(open_dialog(*app.ui));
    }

    void cancelling_runs_only_the_cancel_action_data() {
        QTest::addColumn<bool>("by_back");
        QTest::newRow("cancel button") << false;
        QTest::newRow("back request") << true;
    }
    void cancelling_runs_only_the_cancel_action() {
        QFETCH(bool, by_back);
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        QStringList ran;
        app.ui->confirm(
            u"返回登录"_qs, u"离开资料设置，返回登录页？"_qs, [&] { ran << u"ok"_qs; },
            u"返回登录"_qs, [&] { ran << u"cancel"_qs; });
        ConfirmDialog* dialog = open_dialog(*app.ui);
        // Both ways of leaving must end in the same cancel action, whether the button is pressed
        // or the dialog is rejected from outside.
        if (by_back)
            app.ui->dialog->reject();
        else
            QVERIFY(test::Screen(dialog).press(u"取消"_qs));
        // The whole list is compared, which also catches a cancel action that runs twice or
        // follows the confirm action.
        QCOMPARE(ran, QStringList{u"cancel"_qs});
        QVERIFY(!open_dialog(*app.ui));
    }

    void entering_a_page_restarts_the_transition() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        app.ui->enter_page();
        // Moved a third of the way in, whatever the machine's speed.
        QPointer<QAbstractAnimation> first = app.ui->transition;
        QVERIFY(first);
        // Sets the animation's time directly, with no event loop between here and the checks. The
        // values then lie strictly between start and end: opacity above 0.65 and below 1, top
        // margin below 10.
        first->setCurrentTime(60);
        QVERIFY(app.ui->page_opacity() > 0.65);
        QVERIFY(app.ui->page_opacity() < 1.0);
        QVERIFY(app.ui->page_frame->layout()->contentsMargins().top() < 10);
        app.ui->enter_page();
        // A restart may stop the old animation or delete it; either way it must not go on writing
        // to the same opacity and margin.
        QVERIFY(!first || first->state() == QAbstractAnimation::Stopped);
        // Back at the starting values at once, before any timer tick, so the new page is never
        // drawn fully opaque first.
        QCOMPARE(app.ui->page_opacity(), 0.65);
        QCOMPARE(app.ui->page_frame->layout()->contentsMargins().top(), 10);
        QTRY_COMPARE(app.ui->page_opacity(), 1.0);
        QTRY_COMPARE(app.ui->page_frame->layout()->contentsMargins().top(), 0);
    }

    void a_rebuilt_page_is_shown_and_laid_out_at_once() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.ui.get()));
        // A value set by hand on the page's layout, to see below that rebuilding carries it over.
        app.ui->page->layout()->setSpacing(6);
        app.ui->rebuild_page([&] { app.ui->label(app.ui->page, u"旧的"_qs); });
        // Held weakly, since the rebuild below gets rid of the label and the test follows its end.
        QPointer<QLabel> old = app.screen().find<QLabel>(u"旧的"_qs);
        QVERIFY(old);
        QLineEdit* field = nullptr;
        QPushButton* button = nullptr;
        app.ui->rebuild_page([&] {
            field = app.ui->field(app.ui->page, u"房间号"_qs, 4);
            button = app.ui->button(app.ui->page, u"加入"_qs, {});
        });
        // No event has run yet: the new controls already stand on screen in
        // place, the wiped one is off screen and goes at the end of the frame.
        QVERIFY(field->isVisible());
        QVERIFY(button->isVisible());
        QVERIFY(y_in(*app.ui, button) > y_in(*app.ui, field));
        // The spacing of 6 has to survive although the page's content was replaced.
        QCOMPARE(app.ui->page->layout()->spacing(), 6);
        QCOMPARE(app.ui->page->parentWidget(), app.ui->page_frame.data());
        // Exactly the two new controls in the order they were made, so the wiped label is no
        // longer a child of the page even though it still exists.
        QCOMPARE(app.ui->page->findChildren<QWidget*>(), (QList<QWidget*>{field, button}));
        // Off screen but alive until deferred deletes run, which lets code that is still using the
        // old control finish.
        QVERIFY(old && !old->isVisible());
        QVERIFY(!app.screen().find<QLabel>(u"旧的"_qs));
        QCOMPARE(app.screen().find<QPushButton>(u"加入"_qs), button);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        QVERIFY(button->isVisible());
    }

    void a_button_may_rebuild_its_own_page() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        int rebuilt = 0;
        // A std::function because the builder has to name itself: the button it makes runs it
        // again. It is captured by reference, so `build` must outlive the clicks.
        std::function<void()> build = [&] {
            app.ui->button(app.ui->page, u"刷新"_qs, [&] {
                ++rebuilt;
                app.ui->rebuild_page(build);
            });
        };
        app.ui->rebuild_page(build);
        for (int i = 0; i < 3; ++i) {
            QPointer<QPushButton> pressed = app.screen().find<QPushButton>(u"刷新"_qs);
            QVERIFY(pressed);
            QTest::mouseClick(pressed, Qt::LeftButton);
            // The pressed button is wiped by its own click handler, so it must still exist when
            // the handler returns. Deleting it at once would pull it away in the middle of its
            // click.
            QVERIFY(pressed && !pressed->isVisible());
            // One button, not two: the wiped one has already left the page before its deletion.
            QCOMPARE(app.ui->page->findChildren<QPushButton*>().size(), 1);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!pressed);
        }
        QCOMPARE(rebuilt, 3);
    }

    void a_rebuild_during_the_page_enter_keeps_the_fade() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        app.ui->enter_page();
        app.ui->rebuild_page([&] { app.ui->label(app.ui->page, u"消息"_qs); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The rebuild must neither finish the fade nor drop it, so the opacity is still on its way
        // up.
        QVERIFY(app.ui->page_opacity() < 1.0);
        QTRY_COMPARE(app.ui->page_opacity(), 1.0);
        // Once opaque the page draws directly again.
        QTRY_VERIFY(!app.ui->scroller->viewport()->graphicsEffect());
    }

    void the_indicator_snaps_to_its_tab_and_glides_to_the_next() {
        UiFixture app(false, {1000, 760});
        app.ui->build_shell([] {});
        QList<QPushButton*> tabs;
        // The tabs go straight into the navigation row, whose layout gives them the geometry that
        // the indicator copies.
        for (const QString& title : {u"首页"_qs, u"消息"_qs, u"排行榜"_qs})
            tabs << app.ui->button(app.ui->nav, title, {});
        // Chosen before the window is shown, so that the first layout already knows where the
        // indicator belongs.
        app.ui->nav_target = tabs[0];
        app.ui->show();
        // The layout of the tab row places the indicator by itself.
        QTRY_VERIFY(app.ui->nav_indicator->isVisible());
        QCOMPARE(app.ui->nav_indicator->geometry(), tabs[0]->geometry());
        app.ui->nav_target = tabs[2];
        app.ui->align_indicator(true);
        // Asking for a glide starts an animation. The destination is known at once, while the
        // indicator's own geometry gets there later and is awaited.
        QVERIFY(app.ui->nav_tween);
        QCOMPARE(app.ui->indicator_destination, tabs[2]->geometry());
        QTRY_COMPARE(app.ui->nav_indicator->geometry(), tabs[2]->geometry());
    }

    void a_hidden_navigation_bar_leaves_the_indicator_alone() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->nav_target = app.ui->button(app.ui->nav, u"首页"_qs, {});
        app.ui->show();
        // Hidden through its panel, while a target tab is still set, so the target alone must not
        // be enough to bring up the indicator.
        app.ui->nav_panel->hide();
        app.ui->align_indicator(false);
        QVERIFY(app.ui->nav_indicator->isHidden());
    }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
