// The app's views as phones show them: the smallest and a tall phone, at the
// normal and a larger text size, turned sideways, and with the on-screen
// keyboard open. Each view is staged as the screenshot tool draws it.
#include "core/simulated_android.h"
#include "main/main.h"
#include "staged_view.h"
#include "ui/confirm_dialog.h"
#include "ui/kit_button.h"
#include "ui/kit_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

// Lets a PhoneShape travel in a QVariant, which the test data columns need. The macro specialises
// a Qt template and therefore has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(PhoneShape)

namespace {

const QStringList VIEWS = {u"auth"_qs,         u"register"_qs,     u"home"_qs,
                           u"messages"_qs,     u"leaderboard"_qs,  u"profile"_qs,
                           u"edit"_qs,         u"settings"_qs,     u"password"_qs,
                           u"configure"_qs,    u"room-host"_qs,    u"room-guest"_qs,
                           u"chat-bubbles"_qs, u"find-results"_qs, u"settings-blocked"_qs,
                           u"update"_qs,       u"crop"_qs};

// The views with a form: the last field, with the keyboard open, and the
// primary button that sends it must both be in sight.
const QStringList FORMS = {u"auth"_qs, u"register"_qs, u"home"_qs,
                           u"edit"_qs, u"password"_qs, u"chat-bubbles"_qs};

// In window coordinates, so that widgets nested at different depths can be compared with one
// another.
QRect in_window(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// A widget scrolled out of the viewport still counts as visible to Qt, so the checks below cover
// the whole page and not just the part on screen.
bool shown(const QWidget* widget) {
    return widget->isVisible() && widget->width() > 0;
}

// What of `main` lies beyond the window's sides.
QStringList overflow(Main& main) {
    QStringList found;
    const int width = main.shell().window()->width();
    const auto widgets = main.shell().findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        // Widgets in a window of their own, such as the confirm dialog, have other coordinates and
        // are left out.
        if (!shown(widget) || qobject_cast<const ConfirmDialog*>(widget->window()) ||
            widget->window() != main.shell().window())
            continue;
        // Left and right are checked but not top and bottom, since a page may well be taller than
        // the screen and scroll.
        const QRect rect = in_window(widget);
        if (rect.left() < 0 || rect.right() >= width + 1)
            found << QStringLiteral("%1 \"%2\" at %3..%4")
                         .arg(QString::fromLatin1(widget->metaObject()->className()),
                              widget->accessibleName())
                         .arg(rect.left())
                         .arg(rect.right());
    }
    return found;
}

// Texts that carry information and were cut: a button too narrow or too
// low for its text, wrapped or not, a room's name or code, a tab caption that lost part of its
// count.
QStringList cut_texts(Main& main) {
    QStringList found;
    const auto buttons = main.shell().findChildren<KitButton*>();
    // A button fails if it is narrower than its minimum hint. Beyond that a wrapping one must be
    // high enough for its text at its present width, and a one-line one as wide as its full hint.
    // Tabs are skipped here because their captions are examined as labels below.
    for (const KitButton* button : buttons)
        if (shown(button) && button->kind() != KitButton::Kind::Tab && !button->text().isEmpty() &&
            (button->width() < button->minimumSizeHint().width() ||
             (button->hasHeightForWidth() &&
              button->height() < button->heightForWidth(button->width())) ||
             (!button->hasHeightForWidth() && button->width() < button->sizeHint().width())))
            found << u"button "_qs + button->text();
    const auto labels = main.shell().findChildren<KitLabel*>();
    // Only room headers and tab captions are examined; another label may be shortened without
    // failing.
    for (KitLabel* label : labels) {
        if (!shown(label))
            continue;
        // The header is known by the start of its detail line. Measured against the full size
        // hint, neither the name nor the code may be shortened.
        const bool room_header = label->detail().startsWith(u"房号"_qs);
        if (room_header && label->width() < label->sizeHint().width())
            found << u"room header "_qs + label->text() + u" "_qs + label->detail();
        // A wrapping caption loses whole lines and not letters, so its height is what tells.
        if (label->objectName() == u"caption" && label->mode() == KitLabel::Mode::Wrap &&
            label->heightForWidth(label->width()) > label->height())
            found << u"tab caption "_qs + label->text();
        // On a single line the width of the text decides.
        if (label->objectName() == u"caption" && label->mode() != KitLabel::Mode::Wrap &&
            label->fontMetrics().horizontalAdvance(label->text()) > label->width())
            found << u"tab caption "_qs + label->text();
    }
    return found;
}

// The controls a finger must hit (buttons, text fields, sliders) that answer on
// less than 48 × 48.
QStringList small_touch_areas(Main& main) {
    QStringList found;
    const auto widgets = main.shell().window()->findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        // Disabled controls are exempt, as a tap on them does nothing. Both sides count: a field
        // of 200 × 40 is listed, a button of 48 × 48 is not.
        if ((!button && !qobject_cast<const QLineEdit*>(widget) &&
             !qobject_cast<const QSlider*>(widget)) ||
            !shown(widget) || !widget->isEnabled() ||
            (widget->width() >= 48 && widget->height() >= 48))
            continue;
        // Buttons without text and the other controls are named by their accessible name, so that
        // a failure can be traced to one of them.
        const QString text = button ? button->text() : QString();
        found << QStringLiteral("%1 \"%2\" %3×%4")
                     .arg(QString::fromLatin1(widget->metaObject()->className()),
                          text.isEmpty() ? widget->accessibleName() : text)
                     .arg(widget->width())
                     .arg(widget->height());
    }
    return found;
}

// Whether `widget` lies wholly in the part of the page on screen.
bool in_sight(Main& main, const QWidget* widget) {
    // A widget of the scrolled page is judged by the viewport, because a position inside the
    // window may still be hidden by the scrolling. Anything outside the page is judged by the
    // window.
    const QWidget* viewport = main.shell().scroller->viewport();
    if (!viewport->isAncestorOf(widget))
        return main.shell().window()->rect().contains(in_window(widget));
    // The position moves with the scrolling: a field 40 px down a page that is scrolled by 100 px
    // maps to -60 and is not in sight. The whole rectangle has to fit, not just a part.
    return viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()));
}

// Finds the nearest visible primary button that starts at or below the field's lower edge. With
// the edge at 200 and buttons at 150, 260 and 400, it is the one at 260. Null if the field is not
// part of the page or nothing suitable follows it.
QWidget* next_primary_button(Main& main, const QWidget* field) {
    QWidget* content = main.shell().scroller->widget();
    if (!content->isAncestorOf(field))
        return nullptr;
    // Measured in the page's own coordinates, so the answer does not depend on how far the page is
    // scrolled.
    const int below = field->mapTo(content, QPoint(0, field->height())).y();
    QWidget* best = nullptr;
    const auto buttons = content->findChildren<KitButton*>();
    for (KitButton* button : buttons) {
        const int y = button->mapTo(content, QPoint(0, 0)).y();
        if (button->kind() == KitButton::Kind::Primary && shown(button) && y >= below &&
            (!best || y < best->mapTo(content, QPoint(0, 0)).y()))
            best = button;
    }
    return best;
}

} // namespace

class PhoneLayoutTest : public QObject {
    Q_OBJECT

    QJsonObject fixture_ = read_fixture(u":/screenshots/state.json"_qs);

    // Fills the table with 17 views in 5 shapes, 85 rows in all: two phone sizes at two text
    // sizes, and the tall phone turned sideways. None of them has the keyboard open.
    static void add_shapes() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<PhoneShape>("shape");
        const PhoneShape shapes[] = {
            {{320, 568}, 1, 1.0, 0, false}, {{320, 568}, 1, 1.3, 0, false},
            {{412, 915}, 1, 1.0, 0, false}, {{412, 915}, 1, 1.3, 0, false},
            {{412, 915}, 1, 1.0, 0, true},
        };
        for (const QString& view : VIEWS)
            for (const PhoneShape& shape : shapes)
                QTest::newRow(qPrintable(view + u" "_qs + shape.suffix())) << view << shape;
    }

private slots:
    // When initTestCase fails, Qt Test skips the remaining tests, so an unreadable fixture is
    // reported once and not for each row.
    void initTestCase() { QVERIFY(!fixture_.isEmpty()); }

    // Qt Test takes the rows for a test from the slot with the same name and the ending _data.
    void nothing_leaves_the_screen_no_information_is_cut_and_every_control_takes_a_finger_data() {
        add_shapes();
    }
    void nothing_leaves_the_screen_no_information_is_cut_and_every_control_takes_a_finger() {
        QFETCH(QString, view);
        QFETCH(PhoneShape, shape);
        StagedView staged(fixture_, view, Screen{Screen::Kind::Shaped, shape});
        QVERIFY2(staged.error().isEmpty(), qPrintable(staged.error()));
        Main& main = staged.main();
        // A maximum of 0 means that the page cannot be scrolled sideways at all.
        QCOMPARE(main.shell().scroller->horizontalScrollBar()->maximum(), 0);
        const QStringList outside = overflow(main);
        // Each helper returns the full list of offenders, so one failure names them all. A failed
        // check ends the row, though, and the later ones are not reached.
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u"; "_qs)));
        const QStringList cut = cut_texts(main);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; "_qs)));
        const QStringList small = small_touch_areas(main);
        QVERIFY2(small.isEmpty(), qPrintable(small.join(u"; "_qs)));
    }

    void the_field_being_typed_in_and_its_button_stay_above_the_keyboard_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<PhoneShape>("shape");
        // Six forms, three sizes and two text sizes make 36 rows. They differ from the shapes
        // above in having the keyboard open.
        for (const QString& view : FORMS)
            for (const QSize size : {QSize(320, 568), QSize(360, 640), QSize(412, 915)})
                for (double text : {1.0, 1.3}) {
                    const PhoneShape shape{size, 1, text, 0.4, false};
                    QTest::newRow(qPrintable(view + u" "_qs + shape.suffix())) << view << shape;
                }
    }
    void the_field_being_typed_in_and_its_button_stay_above_the_keyboard() {
        QFETCH(QString, view);
        QFETCH(PhoneShape, shape);
        StagedView staged(fixture_, view, Screen{Screen::Kind::Shaped, shape});
        QVERIFY2(staged.error().isEmpty(), qPrintable(staged.error()));
        Main& main = staged.main();
        // Staging has already put the focus into the field. It is held in a QPointer because a new
        // layout may delete the widget while the checks wait; it then reads as null and fails
        // instead of dangling.
        QPointer<QWidget> field = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit*>(field));
        // The keyboard has to reach the shell first. Otherwise the next check could pass on the
        // page as it was before it shrank.
        QTRY_VERIFY2(main.shell().ime_height > 0, "the shell saw no keyboard");
        // Read now, since the field may no longer exist when the message is needed.
        const QString name = field->accessibleName();
        QTRY_VERIFY2(field && in_sight(main, field), qPrintable(name));
        // A page without a primary button below the field is accepted; then only the field has to
        // be in sight.
        QPointer<QWidget> button = next_primary_button(main, field);
        if (button)
            QTRY_VERIFY2(button && in_sight(main, button), qPrintable(name));
    }

    // A chat read at its newest message stays there when the keyboard opens.
    void a_chat_at_its_end_stays_at_its_end_when_the_keyboard_opens() {
        StagedView staged(fixture_, u"chat-bubbles"_qs,
                          Screen{Screen::Kind::Shaped, {{320, 568}, 1, 1.3, 0, false}});
        Main& main = staged.main();
        QScrollBar* bar = main.shell().scroller->verticalScrollBar();
        bar->setValue(bar->maximum());
        // Without anything to scroll, value and maximum would both be 0 and the last comparison
        // would prove nothing.
        QVERIFY(bar->maximum() > 0);
        auto& phone = static_cast<SimulatedAndroid&>(staged.os());
        // Four tenths of the window's height: 227 px if the window is 568 high.
        phone.keyboard = main.shell().window()->height() * 4 / 10;
        QTRY_VERIFY(main.shell().ime_height > 0);
        // Waits until the viewport is under 284 px. Before the page has shrunk the bar still
        // stands at its old maximum, and the comparison below would pass too early.
        QTRY_VERIFY(main.shell().scroller->viewport()->height() < 568 / 2);
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    void a_long_message_makes_the_dialog_taller_and_stays_clear_of_its_buttons() {
        StagedView staged(fixture_, u"settings"_qs,
                          Screen{Screen::Kind::Shaped, {{320, 568}, 1, 1.3, 0, false}});
        Main& main = staged.main();
        main.shell().confirm(
            u"退出登录"_qs,
            u"退出后需要重新输入账号和密码才能登录，未发送的草稿会保留在这台设备上。"_qs, [] {});
        // The dialog pointer is tested first, as it may still be null while this polls.
        QTRY_VERIFY(main.shell().dialog && main.shell().dialog->isVisible());
        ConfirmDialog* dialog = main.shell().dialog;
        // A short message fits the standard height; this one has to make the dialog grow.
        QVERIFY(dialog->height() > ConfirmDialog::HEIGHT);
        const KitLabel* message = nullptr;
        for (KitLabel* label : dialog->findChildren<KitLabel*>())
            if (label->text().startsWith(u"退出后"_qs))
                message = label;
        QVERIFY(message);
        // Uses the height the text needs at this width and not the label's own height, so text
        // that spills out of its label is noticed too.
        const int text_bottom =
            message->mapTo(dialog, QPoint(0, 0)).y() + message->heightForWidth(message->width());
        for (KitButton* button : dialog->findChildren<KitButton*>())
            QVERIFY2(button->mapTo(dialog, QPoint(0, 0)).y() >= text_bottom,
                     qPrintable(button->text()));
    }
};

QTEST_MAIN(PhoneLayoutTest)
#include "phone_layout_test.moc"
