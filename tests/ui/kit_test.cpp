/*
 * Builds the kit's labels, rows, fields, buttons and pictures as real widgets and checks them by
 * size, painted pixels, layout position, signals and sound names. Tests that need a kit make their
 * own UiFixture, whose first argument chooses phone or desktop behaviour, and read back either the
 * widget a builder returns or one found by its title. Removed widgets are destroyed by deferred
 * deletion, so tests about their lifetime send those events themselves. Sizes, visibility and
 * motion settle in the event loop, which is why many such checks wait with the QTRY macros.
 */
#include "ui_fixture.h"

#include <QPointer>

#include "ui/copy_id_button.h"
#include "ui/field.h"
#include "ui/icons.h"
#include "ui/kit_button.h"
#include "ui/rounded_picture.h"
#include "ui/sound_player.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

namespace {

// Records which portraits the kit asked for.
class PortraitUi : public Ui {
public:
    using Ui::Ui;
    // Holds the records in the order of the calls, so a test can check both how many requests were
    // made and what each one carried.
    QList<QJsonObject> asked;
    // Replaces the kit's own lookup, so nothing is fetched. QVERIFY returns from this function on
    // failure, so a picture of the wrong type is also not recorded.
    void portrait_for(QWidget* picture, const QJsonObject& person) override {
        QVERIFY(qobject_cast<RoundedPicture*>(picture));
        asked << person;
    }
};

// The parent owns the box. It gets no layout here: the kit's builders give a plain widget one when
// they place a control in it, as the append test relies on.
QWidget* column(QWidget* parent, int width) {
    auto* box = new QWidget(parent);
    box->setFixedWidth(width);
    return box;
}

} // namespace

// A slot ending in _data fills the rows for the slot of the same name, which then runs once for
// each row with a new fixture.
class KitTest : public QObject {
    Q_OBJECT
private slots:
    void labels_from_size_18_are_bold_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bold");
        QTest::newRow("16") << 16 << false;
        // 17 and 18 stand on either side of the limit, so a shift by one in either direction
        // fails.
        QTest::newRow("17") << 17 << false;
        QTest::newRow("18") << 18 << true;
        QTest::newRow("22") << 22 << true;
    }
    void labels_from_size_18_are_bold() {
        QFETCH(int, size);
        QFETCH(bool, bold);
        UiFixture app(false);
        QLabel* text = app.ui->label(app.ui.get(), u"标题"_qs, size);
        QCOMPARE(text->font().pixelSize(), size);
        QCOMPARE(text->font().bold(), bold);
    }

    void a_row_kept_under_an_unchanged_key_moves_to_the_new_page() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        int pressed = 0;
        // Builds two rows, the first under a fixed key and the second under the key passed in, so
        // a second run can change exactly one of them.
        auto rows = [&](const QString& second) {
            for (const QString& key : {u"甲"_qs, second})
                app.ui->kept(app.ui->page, key, [&](QWidget* parent) {
                    QWidget* row = app.ui->line(parent);
                    app.ui->text_pair(row, key, u"说明"_qs);
                    // The action outlives this builder, so it captures only the counter, which
                    // lives as long as the test; the key and the parent are gone when the button
                    // is pressed.
                    app.ui->button(row, key + u"按钮"_qs, [&pressed] { ++pressed; });
                    return row;
                });
        };
        app.ui->rebuild_page([&] { rows(u"乙"_qs); });
        QPushButton* first = app.screen().find<QPushButton>(u"甲按钮"_qs);
        // This button has to die with its row, and QPointer turns null when it does. The first one
        // has to survive, so a plain pointer serves for it.
        QPointer<QPushButton> second = app.screen().find<QPushButton>(u"乙按钮"_qs);
        QVERIFY(first && second);
        app.ui->rebuild_page([&] { rows(u"丙"_qs); });
        // Runs the pending deletions now; without it the replaced row would still be alive when
        // its pointer is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The unchanged row is the very same control, on show in the new page
        // and still doing what it did; the changed one was built anew.
        QCOMPARE(app.screen().find<QPushButton>(u"甲按钮"_qs), first);
        QVERIFY(app.ui->page->isAncestorOf(first));
        QTRY_VERIFY(first->isVisible());
        first->click();
        QCOMPARE(pressed, 1);
        QVERIFY(!second);
        QVERIFY(app.screen().find<QPushButton>(u"丙按钮"_qs));
        // One place each for the moved row and the new one: neither the old second row nor a
        // double of the first may be left in the layout.
        QCOMPARE(app.ui->page->layout()->count(), 2);
    }

    void controls_take_the_default_font() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        QPushButton* button = app.ui->button(app.ui->page, u"创建房间"_qs, {});
        app.ui->menu_action(app.ui->page, u"通用设置"_qs, u"settings"_qs, Ui::BLUE, {});
        QLineEdit* field = app.ui->field(app.ui->page, u"昵称"_qs, 12);
        QTRY_VERIFY(button->isVisible());
        for (QWidget* control :
             {static_cast<QWidget*>(button),
              static_cast<QWidget*>(app.screen().find<QPushButton>(u"通用设置"_qs)),
              static_cast<QWidget*>(field)}) {
            // QFontInfo reports the font really in use, while QFont would only repeat the request,
            // so a family that is not installed shows up here.
            QCOMPARE(QFontInfo(control->font()).pixelSize(), 16);
            QCOMPARE(QFontInfo(control->font()).family(), u"Noto Sans CJK SC"_qs);
        }
    }

    void chinese_text_uses_the_first_installed_family() {
        UiFixture app(false);
        QLabel* text = app.ui->label(app.ui.get(), u"好友房"_qs);
        QCOMPARE(Theme::family(), u"Noto Sans CJK SC"_qs);
        QCOMPARE(QFontInfo(text->font()).family(), u"Noto Sans CJK SC"_qs);
        QVERIFY(QFontMetrics(text->font()).inFont(QChar(u'房')));
    }

    void a_long_word_wraps_inside_the_line() {
        UiFixture app(false);
        QWidget* box = column(app.ui.get(), 200);
        // Sixty letters without a space offer no ordinary place to break, so this line tests the
        // wrapping inside a word.
        QLabel* text = app.ui->label(box, QString(60, u'w'));
        QLabel* short_text = app.ui->label(box, u"短"_qs);
        // A larger minimum would let the label push its column wider than 200.
        QVERIFY(text->minimumSizeHint().width() <= 200);
        QVERIFY(text->heightForWidth(200) >= 2 * short_text->heightForWidth(200));
        // Whatever the label does to make the word breakable must not appear in the text it hands
        // back.
        QCOMPARE(text->text(), QString(60, u'w'));
    }

    void a_wrapping_label_is_as_tall_as_the_text_it_paints_data() {
        QTest::addColumn<QString>("text");
        // The least number of lines the text needs in a column 200 wide; the empty line in the
        // last row counts as one.
        QTest::addColumn<int>("lines");
        QTest::newRow("five lines of an announcement")
            << u"今晚十点维护。\n预计一小时。\n期间无法登录。\n对局会保存。\n感谢理解。"_qs << 5;
        QTest::newRow("eight short lines of a changelog")
            << u"1. 新增聊天\n2. 修复房间\n3. 优化下载\n4. 新头像\n5. 更快启动\n"
               "6. 修复提示\n7. 新音效\n8. 其他改进"_qs
            << 8;
        QTest::newRow("a long line without spaces") << QString(60, u'w') << 3;
        QTest::newRow("an empty line between two") << u"上\n\n下"_qs << 3;
    }

    // The label is painted in a much taller box: every inked row must lie
    // within the height the label asks for, and it asks for every line.
    void a_wrapping_label_is_as_tall_as_the_text_it_paints() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        UiFixture app(false);
        QWidget* box = column(app.ui.get(), 200);
        QLabel* label = app.ui->label(box, text);
        // The extra height has to stay below the text; centred text would move down in the tall
        // image and fail the ink check.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Short texts are measured at their own width and long ones at the column's 200, the
        // narrowest and therefore tallest case.
        const int width = std::min(200, label->sizeHint().width());
        const int height = label->heightForWidth(width);
        // The product is cut to a whole number before comparing: five lines spaced 23.5 apart ask
        // for at least 117.
        QVERIFY2(height >= int(lines * QFontMetricsF(label->font()).lineSpacing()),
                 qPrintable(QString::number(height)));
        // Takes the label out of its column so no layout can undo the resize. It has no parent
        // from here on, so the test must delete it.
        label->setParent(nullptr);
        // The 400 spare rows catch ink that would be clipped, and so go unnoticed, in an image of
        // the asked height.
        label->resize(width, height + 400);
        QImage painted(label->size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        // Empty flags leave out the window background that render draws by default; with it, every
        // pixel would count as ink.
        label->render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
        int lowest = -1;
        // Rows are scanned from the top, so the last assignment leaves the lowest row that has any
        // ink, however faint.
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                if (qAlpha(painted.pixel(x, y)) > 0)
                    lowest = y;
        // Deleted before the checks, since a failing QVERIFY returns at once and would leave the
        // label behind.
        delete label;
        // The start value of -1 survives when nothing was painted, and an empty image must not
        // pass as one that fits.
        QVERIFY(lowest > 0);
        // Rows count from 0, so a height of 100 allows ink down to row 99.
        QVERIFY2(lowest < height, qPrintable(u"ink at %1, height %2"_qs.arg(lowest).arg(height)));
    }

    void single_lines_keep_their_whole_text_and_tooltip_only_on_desktop_data() {
        QTest::addColumn<bool>("mobile");
        QTest::newRow("desktop") << false;
        QTest::newRow("phone") << true;
    }
    void single_lines_keep_their_whole_text_and_tooltip_only_on_desktop() {
        QFETCH(bool, mobile);
        UiFixture app(mobile);
        const QString value = u"一位名字相当长的好友，名字长到放不下"_qs;
        QLabel* text = app.ui->single_line(column(app.ui.get(), 80), value);
        QCOMPARE(text->text(), value);
        // The text is far wider than 80, yet the minimum must stay below that so the column can
        // shorten the line instead of growing.
        QVERIFY(text->minimumSizeHint().width() < 80);
        QCOMPARE(text->toolTip(), mobile ? QString() : value);
    }

    void a_text_pair_is_one_control_found_by_its_title() {
        UiFixture app(false);
        QWidget* row = app.ui->line(column(app.ui.get(), 300));
        app.ui->avatar(row, 2);
        QLabel* pair = app.ui->text_pair(row, u"阿泽"_qs, u"晚上一起玩吗"_qs);
        // The title alone finds the control, although its accessible name joins both lines with a
        // comma.
        QCOMPARE(app.screen().find<QLabel>(u"阿泽"_qs), pair);
        QCOMPARE(pair->accessibleName(), u"阿泽，晚上一起玩吗"_qs);
        QCOMPARE(pair->toolTip(), u"阿泽"_qs);
        // Two lines high, and as narrow as a row likes: both lines take the ellipsis.
        QLabel* title = app.ui->single_line(row, u"阿泽"_qs);
        QVERIFY(pair->sizeHint().height() >=
                title->sizeHint().height() + QFontMetrics(app.ui->theme().font(13)).height());
        // Height must not give way, or a tight layout would cut off the second line; only the
        // width may shrink.
        QCOMPARE(pair->minimumSizeHint().height(), pair->sizeHint().height());
        QVERIFY(pair->minimumSizeHint().width() < 10);
    }

    void avatar_index_is_limited_to_the_presets_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("file");
        // The index is held between 1 and 8: -3 and 0 both become 1, and 9 becomes 8.
        QTest::newRow("below") << -3 << u"avatar_01"_qs;
        QTest::newRow("0") << 0 << u"avatar_01"_qs;
        QTest::newRow("1") << 1 << u"avatar_01"_qs;
        QTest::newRow("5") << 5 << u"avatar_05"_qs;
        QTest::newRow("8") << 8 << u"avatar_08"_qs;
        QTest::newRow("9") << 9 << u"avatar_08"_qs;
    }
    void avatar_index_is_limited_to_the_presets() {
        QFETCH(int, index);
        QFETCH(QString, file);
        UiFixture app(false);
        RoundedPicture* picture = app.ui->avatar(app.ui.get(), index, 50);
        QCOMPARE(picture->source(), u":/platform/assets/avatars/%1.webp"_qs.arg(file));
        // The path alone proves nothing about the file behind it; a picture that is not null was
        // found and decoded.
        QVERIFY(!picture->picture().isNull());
        QCOMPARE(picture->size(), QSize(50, 50));
    }

    void player_avatar_shows_the_preset_then_asks_for_the_portrait() {
        UiFixture app(false);
        // The fixture's own kit has no recording override, so a second one is built on the same
        // bridge and environment.
        PortraitUi ui(*app.bridge, app.ui->env);
        const QJsonObject person{{u"id"_qs, 7}, {u"avatar"_qs, 3}, {u"avatar_hash"_qs, u""_qs}};
        RoundedPicture* picture = ui.player_avatar(&ui, person);
        QCOMPARE(picture->source(), u":/platform/assets/avatars/avatar_03.webp"_qs);
        // No size is passed here, so 46 × 46 is the default of a player's avatar.
        QCOMPARE(picture->size(), QSize(46, 46));
        // One request with the whole record as given; a second request or a trimmed record would
        // both fail.
        QCOMPARE(ui.asked, QList<QJsonObject>{person});
        // A record without an avatar shows the first preset.
        picture = ui.player_avatar(&ui, {{u"id"_qs, 8}});
        QCOMPARE(picture->source(), u":/platform/assets/avatars/avatar_01.webp"_qs);
        // A downloaded picture replaces the preset through the property.
        QPixmap portrait(8, 8);
        portrait.fill(Qt::red);
        // setProperty returns true only for a property the class declares. A misspelt or
        // undeclared name would be stored as a dynamic one and return false.
        QVERIFY(picture->setProperty("picture", portrait));
        // Equal cache keys mean the very same pixmap data, not just a picture that looks alike.
        QCOMPARE(picture->picture().cacheKey(), portrait.cacheKey());
    }

    void a_press_plays_the_tap_then_runs_the_action() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        // The sound signal and the action write into one list, so their order can be compared and
        // not only their number.
        QStringList order;
        connect(app.ui->sounds, &SoundPlayer::played, this,
                [&](const QString& name) { order << name; });
        app.ui->button(
            app.ui->page, u"创建房间"_qs, [&] { order << u"action"_qs; }, true);
        app.screen().find<QPushButton>(u"创建房间"_qs)->click();
        QCOMPARE(order, (QStringList{u"ui_tap"_qs, u"action"_qs}));
        QCOMPARE(app.ui->sounds->loaded(), u"ui_tap"_qs);
    }

    void with_sound_off_nothing_is_loaded_or_played() {
        UiFixture app(false);
        // Switched off before the shell is built and before any press, so there is no moment at
        // which a sound could already have been loaded.
        app.bridge->set_preference(u"sound"_qs, false);
        app.ui->build_shell([] {});
        QSignalSpy played(app.ui->sounds, &SoundPlayer::played);
        int runs = 0;
        app.ui->button(app.ui->page, u"加入"_qs, [&] { ++runs; });
        app.screen().find<QPushButton>(u"加入"_qs)->click();
        // A direct request must stay silent too, not only the tap that a button plays.
        app.ui->sound(u"msg_notify"_qs);
        // Turning the sound off silences the press but must not swallow its action.
        QCOMPARE(runs, 1);
        QCOMPARE(played.size(), 0);
        QCOMPARE(app.ui->sounds->loaded(), QString());
    }

    void a_button_without_a_living_action_only_taps_data() {
        QTest::addColumn<bool>("owned");
        QTest::newRow("owner destroyed") << true;
        QTest::newRow("empty action") << false;
    }
    void a_button_without_a_living_action_only_taps() {
        QFETCH(bool, owned);
        UiFixture app(false);
        app.ui->build_shell([] {});
        QSignalSpy played(app.ui->sounds, &SoundPlayer::played);
        int runs = 0;
        auto* owner = new QObject;
        // An action given an owner is bound to that object's life. The other row passes an action
        // with nothing to run; both must leave the button harmless.
        app.ui->button(app.ui->page, u"邀请"_qs, owned ? Action(owner, [&] { ++runs; }) : Action());
        // The owner has to be gone before the click, as the click is what must find the action
        // dead.
        delete owner;
        app.screen().find<QPushButton>(u"邀请"_qs)->click();
        // The press is still answered with its tap, although nothing runs behind it.
        QCOMPARE(played.size(), 1);
        QCOMPARE(runs, 0);
    }

    void a_button_may_wipe_its_own_page() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        int rebuilt = 0;
        // A std::function captured by reference lets the builder call itself from the button's
        // action. It must outlive every button it makes, as each press uses it again.
        std::function<void()> build = [&] {
            app.ui->button(app.ui->page, u"刷新"_qs, [&] {
                // This destroys the page content while the button is still handling its own click.
                // That works because wipe deletes later, so the button stays alive until the
                // action has returned.
                Ui::wipe(app.ui->page);
                build();
                ++rebuilt;
            });
        };
        build();
        for (int i = 0; i < 3; ++i) {
            // Looked up anew in each round, since the button of the round before has been wiped.
            QPushButton* button = app.screen().find<QPushButton>(u"刷新"_qs);
            QVERIFY(button);
            button->click();
            // Counted before the deferred deletion runs, so the old button must already have left
            // the page by itself.
            QCOMPARE(app.ui->page->findChildren<QPushButton*>().size(), 1);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCOMPARE(rebuilt, 3);
    }

    void wipe_empties_at_once_and_destroys_later() {
        UiFixture app(false);
        QWidget* row = app.ui->line(app.ui.get());
        QPointer<QLabel> text = app.ui->label(row, u"一"_qs);
        app.ui->button(row, u"二"_qs, {});
        Ui::wipe(row);
        // The controls leave the row at once, and the next line shows that the objects themselves
        // still exist: a builder can refill the row while old controls finish their events.
        QVERIFY(row->findChildren<QWidget*>().isEmpty());
        QVERIFY(text);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!text);
        // Wiping an empty container changes nothing, and the row still packs.
        const int items = row->layout()->count();
        Ui::wipe(row);
        QCOMPARE(row->layout()->count(), items);
        QPushButton* again = app.ui->button(row, u"三"_qs, {});
        // The new control takes the first place, ahead of the filler, just as in a row that was
        // never wiped.
        QCOMPARE(row->layout()->indexOf(again), 0);
    }

    void appending_a_control_again_moves_it_and_keeps_the_row_filler_last() {
        UiFixture app(false);
        QWidget* row = app.ui->line(app.ui.get());
        auto* layout = qobject_cast<QBoxLayout*>(row->layout());
        // The way a composer row is built on every render: a field made
        // wider after the builder placed it, then appended again.
        for (int build = 0; build < 4; ++build) {
            Ui::wipe(row);
            QLineEdit* field = app.ui->field(row, u"发消息…"_qs, 200);
            field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // Appending a control that is already there must move it, not add a second entry, and
            // must take up the size policy just changed; the stretch of 1 checked below shows that
            // it did.
            Ui::append(row, field);
            QPushButton* send = app.ui->button(row, u"发送"_qs, {});
            // Field, button and filler: the count must be three in each of the four rounds, so
            // nothing may pile up from one build to the next.
            QCOMPARE(layout->count(), 3);
            QCOMPARE(layout->indexOf(field), 0);
            QCOMPARE(layout->stretch(0), 1);
            QCOMPARE(layout->indexOf(send), 1);
            // The filler must have stayed behind both controls, or it would push them apart.
            QVERIFY(layout->itemAt(2)->spacerItem());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // In a column the control moves to the end.
        auto* column = new QWidget(app.ui.get());
        QLabel* first = app.ui->label(column, u"一"_qs);
        QLabel* second = app.ui->label(column, u"二"_qs);
        Ui::append(column, first);
        QCOMPARE(column->layout()->count(), 2);
        QCOMPARE(column->layout()->indexOf(second), 0);
        // Only the order changes: the first label goes behind the second, and the count stays at
        // two.
        QCOMPARE(column->layout()->indexOf(first), 1);
    }

    void buttons_keep_their_width_in_rows_and_fill_columns() {
        UiFixture app(false, {600, 400});
        app.ui->build_shell([] {});
        app.ui->show();
        QWidget* row = app.ui->line(app.ui->page);
        QPushButton* in_row = app.ui->button(row, u"加入"_qs, {});
        QPushButton* in_column = app.ui->button(app.ui->page, u"重试连接"_qs, {}, true);
        // Waits for the layout to run; right after building, the button does not have its final
        // width yet.
        QTRY_COMPARE(in_column->width(), app.ui->page->width());
        QTRY_COMPARE(in_row->width(), in_row->sizeHint().width());
        // A single line in a row takes the rest of it.
        QWidget* person = app.ui->line(app.ui->page);
        app.ui->avatar(person, 2);
        QLabel* name = app.ui->single_line(person, u"阿泽"_qs);
        // The avatar takes 46 and the gap 10, so on a page 560 wide the name gets 504.
        QTRY_COMPARE(name->width(), app.ui->page->width() - 46 - 10);
        QCOMPARE(in_row->x(), 0);
        QCOMPARE(in_column->width(), app.ui->page->width());
        QVERIFY(in_row->height() >= 44);
    }

    // A phone's button answers a finger over 48 × 48 around a box drawn at
    // its own size; a desktop's is only as big as it is drawn.
    void a_phone_button_takes_a_tap_beside_its_drawn_box_data() {
        QTest::addColumn<bool>("mobile");
        QTest::newRow("desktop") << false;
        QTest::newRow("phone") << true;
    }
    void a_phone_button_takes_a_tap_beside_its_drawn_box() {
        QFETCH(bool, mobile);
        UiFixture app(mobile, {400, 600});
        app.ui->build_shell([] {});
        app.ui->show();
        QWidget* row = app.ui->line(app.ui->page);
        int presses = 0;
        auto* icon = qobject_cast<KitButton*>(app.ui->icon_button(
            row, u"聊天设置"_qs, u"settings"_qs, Action(app.ui.get(), [&] { ++presses; })));
        auto* small = qobject_cast<KitButton*>(app.ui->button(row, u"还原"_qs, {}));
        small->set_kind(u"copy"_qs);
        QTRY_VERIFY(icon->isVisible() && small->isVisible());
        // The drawn box is the same on both kinds of device; only the widget around it differs.
        QCOMPARE(icon->box_rect().size(), QSize(44, 44));
        QCOMPARE(icon->size(), mobile ? QSize(48, 48) : QSize(44, 44));
        // Makes sure this button is drawn narrower than 48, so that on a phone the next check can
        // pass only through the added touch area.
        QVERIFY(small->box_rect().width() < 48);
        // Compared with the flag, this also says that a desktop button must stay below 48 on at
        // least one side.
        QCOMPARE(small->width() >= 48 && small->height() >= 48, mobile);
        // The corner lies outside the drawn box on a phone.
        QTest::mouseClick(icon, Qt::LeftButton, {}, QPoint(0, 0));
        QCOMPARE(presses, 1);
        if (mobile) {
            const QImage shot = icon->grab().toImage();
            // A box of 44 centred in 48 begins at x 2, so column 0 lies outside it and column 3
            // inside. Row 24 is half way down, clear of the corners.
            QVERIFY(shot.pixelColor(0, 24).rgb() != Ui::TINT.rgb());
            QCOMPARE(shot.pixelColor(3, 24).rgb(), Ui::TINT.rgb());
        }
    }

    // A text too long for the button's line wraps at its spaces first, and
    // the button grows to hold it instead of widening its column.
    void a_button_wraps_its_text_where_its_column_is_narrow() {
        UiFixture app(true, {200, 600});
        app.ui->build_shell([] {});
        app.ui->show();
        auto* button = qobject_cast<KitButton*>(
            app.ui->button(app.ui->page, u"好友消息通知　系统未允许"_qs, {}, true));
        QTRY_VERIFY(button->isVisible());
        // The hint is the width of the text on one line; only a smaller minimum lets the column
        // squeeze the button until it wraps.
        QVERIFY(button->minimumSizeHint().width() < button->sizeHint().width());
        QTRY_COMPARE(button->width(), app.ui->page->width());
        const int line = button->fontMetrics().height();
        QVERIFY2(button->height() >= 2 * line + 22,
                 qPrintable(QStringLiteral("%1×%2 in %3, one line %4")
                                .arg(button->width())
                                .arg(button->height())
                                .arg(app.ui->page->width())
                                .arg(button->sizeHint().width())));
        // Wrapping must have kept the page within the window; a page widened by the button would
        // also have satisfied the width comparison above.
        QVERIFY(app.ui->page->width() <= 200);
        // Wide enough for one line, it is one line high again.
        app.ui->resize(600, 600);
        // The height has to fall back after growing, though never below the 48 a finger needs.
        QTRY_COMPARE(button->height(), std::max(48, button->sizeHint().height()));
    }

    void phones_show_no_focus_motion_or_tooltips_data() {
        QTest::addColumn<bool>("mobile");
        QTest::newRow("desktop") << false;
        QTest::newRow("phone") << true;
    }
    void phones_show_no_focus_motion_or_tooltips() {
        QFETCH(bool, mobile);
        UiFixture app(mobile);
        app.ui->build_shell([] {});
        auto* button = qobject_cast<KitButton*>(app.ui->button(app.ui->page, u"准备"_qs, {}));
        QPushButton* icon = app.ui->icon_button(app.ui->page, u"聊天设置"_qs, u"settings"_qs, {});
        app.ui->copy_id_button(app.ui->page, u"123456"_qs);
        QCOMPARE(button->focusPolicy(), mobile ? Qt::NoFocus : Qt::StrongFocus);
        QCOMPARE(button->has_press_motion(), !mobile);
        QCOMPARE(icon->toolTip(), mobile ? QString() : u"聊天设置"_qs);
        // The name stays on phones, where the tooltip is dropped, so a screen reader can still
        // tell what the icon does.
        QCOMPARE(icon->accessibleName(), u"聊天设置"_qs);
        QCOMPARE(app.screen().find<QPushButton>(u"复制 ID"_qs)->toolTip(),
                 mobile ? QString() : u"复制 ID"_qs);
        // Phones have no hover look: a pointer over the button changes nothing.
        auto* primary =
            qobject_cast<KitButton*>(app.ui->button(app.ui->page, u"开始"_qs, {}, true));
        // Sets the attribute Qt uses for a pointer over the widget, so the hover look can be
        // checked without moving a real one.
        for (KitButton* hovered : {button, primary})
            hovered->setAttribute(Qt::WA_UnderMouse);
        // The desktop takes its hover colours here, while a phone must keep the plain fill of each
        // kind.
        QCOMPARE(button->look().fill, mobile ? Ui::TINT : Ui::SECONDARY_HOVER);
        QCOMPARE(primary->look().fill, mobile ? Ui::BLUE : Ui::PRIMARY_HOVER);
    }

    void a_focused_button_shows_the_ring_and_no_native_frame() {
        UiFixture app(false, {600, 400});
        app.ui->build_shell([] {});
        app.ui->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.ui.get()));
        // hasFocus is true only in the active window, so activation is requested before the focus
        // is set and awaited.
        app.ui->activateWindow();
        auto* button = qobject_cast<KitButton*>(app.ui->button(app.ui->page, u"登录"_qs, {}, true));
        QTRY_VERIFY(button->isVisible());
        // Gives the focus as the Tab key would, the way a keyboard user reaches the button.
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        QCOMPARE(button->look().border, Ui::FOCUS_RING);
        const QImage shot = button->grab().toImage();
        const int middle = shot.height() / 2;
        // Inside the 1-wide ring there is only the fill, where a native
        // focus frame would draw its square.
        for (int x = 2; x < 10; ++x)
            QCOMPARE(shot.pixelColor(x, middle).rgb(), Ui::BLUE.rgb());
        for (int y = 2; y < 8; ++y)
            QCOMPARE(shot.pixelColor(shot.width() / 2, y).rgb(), Ui::BLUE.rgb());
        // The outermost column belongs to the ring, so it must differ from the fill; otherwise the
        // loops above would also pass on a button without any ring.
        QVERIFY(shot.pixelColor(0, middle).rgb() != Ui::BLUE.rgb());
    }

    void the_press_motion_shrinks_and_returns() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        app.ui->show();
        auto* button = qobject_cast<KitButton*>(app.ui->button(app.ui->page, u"开始"_qs, {}));
        QTRY_VERIFY(button->isVisible());
        // Press and release are sent separately, because a full click would end the pressed state
        // before the scale could reach its target.
        QTest::mousePress(button, Qt::LeftButton);
        QTRY_COMPARE(button->scale(), KitButton::PRESSED_SCALE);
        QTest::mouseRelease(button, Qt::LeftButton);
        // The scale must come back to exactly 1, not just near it, so nothing is left of the
        // motion.
        QTRY_COMPARE(button->scale(), QPointF(1, 1));
    }

    void the_copy_button_shows_its_check_until_1200_ms_after_the_last_press() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        QSignalSpy played(app.ui->sounds, &SoundPlayer::played);
        app.ui->copy_id_button(app.ui->page, u"654321"_qs);
        auto* copy = app.ui->page->findChild<CopyIdButton*>();
        // Found by type and not by name, since its accessible name changes while the check is
        // shown.
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"654321"_qs);
        QCOMPARE(copy->accessibleName(), u"ID 已复制"_qs);
        QCOMPARE(copy->toolTip(), u"ID 已复制"_qs);
        // The clock is moved by hand. The presses fall at 0 and 1000, so the check must last until
        // 2200: it still shows at 2000, when a time counted from the first press would have run
        // out at 1200, and at 2199, and it is gone at 2200.
        app.clock.advance(1000);
        copy->click();
        app.clock.advance(1000);
        QVERIFY(copy->showing_check());
        app.clock.advance(199);
        QVERIFY(copy->showing_check());
        app.clock.advance(1);
        QVERIFY(!copy->showing_check());
        QCOMPARE(copy->accessibleName(), u"复制 ID"_qs);
        // The second press plays its tap too, although the check was already showing.
        QCOMPARE(played.size(), 2);
    }

    void fields_limit_and_mask_their_text() {
        UiFixture app(false);
        QLineEdit* code = app.ui->field(app.ui.get(), u"四位房间号"_qs, 4);
        QLineEdit* password = app.ui->field(app.ui.get(), u"密码"_qs, 32, true);
        // Text set by the program is cut at the limit just like typed text: six digits leave the
        // first four.
        code->setText(u"123456"_qs);
        QCOMPARE(code->text(), u"1234"_qs);
        QCOMPARE(code->placeholderText(), u"四位房间号"_qs);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(code->minimumHeight() >= 46);
    }

    void a_length_limit_counts_characters_and_never_splits_a_pair_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        // One character for the reader but two UTF-16 units in the string, which is what makes the
        // limit hard to count.
        const QString grin = u"😀"_qs;
        const QString nineteen(19, u'a');
        // The result has 20 characters in 21 units; a limit counted in units would refuse the
        // emoji or cut it in half.
        QTest::newRow("emoji as the 20th character") << nineteen << grin << nineteen + grin;
        QTest::newRow("emoji past the limit") << nineteen + u'b' << grin << nineteen + u'b';
        // The paste is taken as far as it fits: the first emoji becomes the 20th character and the
        // second is dropped whole.
        QTest::newRow("two emoji, room for one") << nineteen << grin + grin << nineteen + grin;
        QTest::newRow("letters past the limit") << nineteen << u"bcd"_qs << nineteen + u'b';
        // Two emoji and 17 letters are 19 characters in 21 units, so there is room for the b but
        // not for the emoji behind it.
        QTest::newRow("emoji already in the text")
            << grin + grin + QString(17, u'a') << u"b"_qs + grin
            << grin + grin + QString(17, u'a') + u'b';
        QTest::newRow("emoji into the empty field") << QString() << grin + grin << grin + grin;
    }
    void a_length_limit_counts_characters_and_never_splits_a_pair() {
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        UiFixture app(false);
        QLineEdit* name = app.ui->field(app.ui.get(), u"账号"_qs, 20);
        // Going through UCS-4 puts in each emoji whole; a loop over QChar would offer the field
        // one half of a pair at a time.
        for (char32_t c : before.toUcs4()) // typed, one character at a time
            name->insert(QString::fromUcs4(&c, 1));
        name->insert(pasted); // what a paste does
        QCOMPARE(name->text(), after);
        QVERIFY(Field::characters(name->text()) <= 20);
        QVERIFY(name->text().isValidUtf16()); // no half of a pair left behind
    }

    void a_32_character_password_mask_fits_its_field_on_a_phone() {
        UiFixture app(true, {400, 860});
        app.ui->build_shell([] {});
        app.ui->show();
        QLineEdit* password = app.ui->field(app.ui->card(app.ui->page), u"密码"_qs, 32, true);
        password->setText(QString(32, u'x'));
        QTRY_VERIFY(password->isVisible());
        // The mask character comes from the style and its width varies, so the style is asked
        // instead of assuming a dot.
        const QChar mask(
            password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password));
        // Takes off 13 on each side and 4 more: a field 340 wide leaves 310 for the mask.
        const int text_room = password->width() - 2 * 13 - 4;
        // Measured with the font the field has while it is filled, so letter spacing changed for
        // the long mask is counted in.
        QVERIFY2(password->fontMetrics().horizontalAdvance(QString(32, mask)) <= text_room,
                 qPrintable(u"room %1"_qs.arg(text_room)));
        // The hint, shown while the field is empty, keeps its normal spacing.
        password->clear();
        QCOMPARE(password->font().letterSpacing(), 0.0);
    }

    void menu_rows_carry_icon_text_and_chevron() {
        UiFixture app(false);
        app.ui->build_shell([] {});
        int runs = 0;
        app.ui->menu_action(app.ui->page, u"通用设置"_qs, u"settings"_qs, Ui::BLUE,
                            [&] { ++runs; });
        QPushButton* row = app.screen().find<QPushButton>(u"通用设置"_qs);
        QVERIFY(row);
        // The chevron is a child label found by its object name, so renaming it in the kit breaks
        // this lookup.
        QVERIFY(row->findChild<QLabel*>(u"chevron"_qs));
        QVERIFY(!row->icon().isNull());
        row->click();
        QCOMPARE(runs, 1);
    }

    void tinted_icons_take_the_tint_colour_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("tint");
        // Drawn in white, and drawn in the accent blue (the system channel's
        // tile shows the latter in white on blue).
        QTest::newRow("white icon, blue tint") << u"check"_qs << Ui::BLUE;
        // A blue drawing turned white shows that the tint replaces the colour; multiplying the two
        // would leave it blue.
        QTest::newRow("blue icon, white tint") << u"announce"_qs << Ui::WHITE;
        QTest::newRow("blue icon, muted tint") << u"back"_qs << Ui::MUTED;
    }

    void tinted_icons_take_the_tint_colour() {
        QFETCH(QString, name);
        QFETCH(QColor, tint);
        // Converted to a format without premultiplied alpha, so the colours read below are the
        // plain ones.
        const QImage icon = Icons::tinted(name, QSize(48, 48), tint)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        int solid = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QColor pixel = icon.pixelColor(x, y);
                // Only fully opaque pixels are compared, as the soft edges can be off by rounding.
                if (pixel.alpha() == 255) {
                    ++solid;
                    QCOMPARE(pixel.rgb(), tint.rgb());
                }
            }
        // An icon that failed to load has no opaque pixel and would pass the loop without a single
        // comparison.
        QVERIFY(solid > 20);
        // The tint must follow the drawing's shape; a corner with any colour would mean the whole
        // square was filled.
        QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
    }

    void every_listed_asset_is_built_in() {
        for (const QString& icon :
             {u"home"_qs, u"messages"_qs, u"leaderboard"_qs, u"profile"_qs, u"back"_qs, u"copy"_qs,
              u"check"_qs, u"chevron"_qs, u"settings"_qs, u"shield"_qs, u"exit"_qs, u"gamepad"_qs,
              u"announce"_qs})
            QVERIFY2(!Icons::plain(icon, QSize(24, 24)).isNull(), qPrintable(icon));
        // A null image means either a missing file or a format that cannot be decoded, so this
        // also covers WebP support in the build.
        for (const QString& picture :
             {u"card_art.webp"_qs, u"cards/bomb_plane_cover.webp"_qs, u"app_icon.png"_qs})
            QVERIFY2(!QImage(u":/platform/assets/"_qs + picture).isNull(), qPrintable(picture));
        // The sounds are only checked for being there; they are not decoded or played.
        for (const QString& sound : {u"ui_tap"_qs, u"msg_notify"_qs, u"download_done"_qs})
            QVERIFY(QFile::exists(u":/platform/assets/audio/%1.wav"_qs.arg(sound)));
    }
};

// Creates the application object before the first slot runs, which the widgets, fonts, pixmaps and
// clipboard used above depend on.
QTEST_MAIN(KitTest)
#include "kit_test.moc"
