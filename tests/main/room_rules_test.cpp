// Room rules: the words for rule values, the one-line summary, the chip
// groups with their balanced columns, and the "configure" view with its time
// presets, defaults and the requests it sends.
#include "main/rooms/home_screen.h"
#include "main/rooms/room_rules.h"
#include "main/rooms/rule_chips.h"
#include "rooms_fixture.h"
#include "support/json_text.h"

#include <QSignalSpy>
#include <QTest>

using rooms::member;
using test::json;
using test::q;

namespace {

// A catalog entry with the options that the presets need. The labels "x" and "y" are fillers: the
// tests look for "每方总用时" and "每回合用时", so those titles must come from the app and not from the
// catalog. The move times are out of order on purpose, to show that the chips are sorted.
QJsonObject bomb_plane_options(bool with_move = true) {
    QJsonArray options{
        json(q("{'key':'place_time_sec','label':'布阵时间','choices':['0','45','60','90']}")),
        json(q("{'key':'total_time_sec','label':'x','choices':['0','180','360','600']}")),
        json(q("{'key':'first_player','label':'先手','choices':['HOST_FIRST','GUEST_FIRST','RANDOM'"
               "]}")),
    };
    // Index 2 puts the move time between the total time and the first player. Leaving it out gives
    // a game without one of the three times that a preset sets.
    if (with_move)
        options.insert(
            2, json(q("{'key':'move_time_sec','label':'y','choices':['30','0','15','45']}")));
    return {{u"id"_qs, u"bomb_plane"_qs},
            {u"name"_qs, u"炸飞机"_qs},
            {u"rules_version"_qs, 1},
            {u"room_options"_qs, options}};
}

// Searches the page as it is now, so call it again after a render. Null means that the page has no
// such group, and some tests rely on that.
RuleGroup* group_titled(Main& main, const QString& title) {
    for (auto* group : main.shell().page->findChildren<RuleGroup*>())
        if (group->title() == title)
            return group;
    return nullptr;
}

// Gives an empty text both when the group is missing and when no chip is selected. A test that
// expects an empty text should therefore know that the group exists.
QString chosen(Main& main, const QString& title) {
    RuleGroup* group = group_titled(main, title);
    if (!group || group->selected() < 0)
        return {};
    return group->chips()[group->selected()]->text();
}

QStringList chip_texts(RuleGroup* group) {
    QStringList texts;
    for (RuleChip* chip : group->chips())
        texts << chip->text();
    return texts;
}

} // namespace

class RoomRulesTest : public QObject {
    Q_OBJECT

private slots:
    void option_labels_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("no limit") << u"move_time_sec"_qs << u"0"_qs << u"不限时"_qs;
        QTest::newRow("total in minutes") << u"total_time_sec"_qs << u"360"_qs << u"6 分钟"_qs;
        // Whole minutes only: 90 / 60 is 1, and the remaining 30 s are dropped, not rounded up to
        // 2.
        QTest::newRow("90 s of total is 1 minute")
            << u"total_time_sec"_qs << u"90"_qs << u"1 分钟"_qs;
        QTest::newRow("other times in seconds") << u"place_time_sec"_qs << u"45"_qs << u"45 秒"_qs;
        // Not one of the time keys of bomb_plane, so the wording cannot be tied to those three.
        QTest::newRow("any time key") << u"think_time_sec"_qs << u"0"_qs << u"不限时"_qs;
        QTest::newRow("host first") << u"first_player"_qs << u"HOST_FIRST"_qs << u"房主先手"_qs;
        QTest::newRow("guest first") << u"first_player"_qs << u"GUEST_FIRST"_qs << u"客方先手"_qs;
        QTest::newRow("random") << u"first_player"_qs << u"RANDOM"_qs << u"随机"_qs;
        QTest::newRow("anything else") << u"board"_qs << u"large"_qs << u"large"_qs;
    }
    void option_labels() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, text);
        QCOMPARE(RoomRules::option_label(key, value), text);
    }

    void rule_summaries_data() {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<QString>("summary");
        // The parts come in a fixed order of total, move, placing and first player. QJsonObject
        // keeps its keys sorted, which would put first_player first, so the order must come from
        // the summary itself.
        QTest::newRow("every part")
            << json(q("{'total_time_sec':'360','move_time_sec':'30','place_time_sec':'60',"
                      "'first_player':'RANDOM'}"))
            << u"每方6分钟 · 每手30秒 · 布阵60秒 · 随机"_qs;
        // Three zero times give the word "不限时" once, not three times.
        QTest::newRow("no limits")
            << json(q("{'total_time_sec':'0','move_time_sec':'0','place_time_sec':'0',"
                      "'first_player':'HOST_FIRST'}"))
            << u"不限时 · 房主先手"_qs;
        QTest::newRow("empty") << QJsonObject() << QString();
        QTest::newRow("numbers count like texts")
            << json(q("{'move_time_sec':15}")) << u"每手15秒"_qs;
        // A move time of 0 adds nothing by itself, so without a total time only the first player
        // is left.
        QTest::newRow("no total key, no limit word")
            << json(q("{'move_time_sec':'0','first_player':'GUEST_FIRST'}")) << u"客方先手"_qs;
    }
    void rule_summaries() {
        QFETCH(QJsonObject, config);
        QFETCH(QString, summary);
        QCOMPARE(RoomRules::room_rule_summary(config), summary);
    }

    // Sorting by number alone would put "0" first, but here it stands for no limit and goes last:
    // 30, 0, 15 becomes 15, 30, 0.
    void time_choices_sort_by_value_with_no_limit_last() {
        const RoomRules::Option option = RoomRules::read_option(
            json(q("{'key':'move_time_sec','label':'x','choices':['30','0','15']}")));
        QVERIFY(option.valid);
        QStringList labels;
        for (const QString& choice : option.choices)
            labels << RoomRules::option_label(option.key, choice);
        QCOMPARE(labels, (QStringList{u"15 秒"_qs, u"30 秒"_qs, u"不限时"_qs}));
    }

    void options_that_are_not_records_or_have_no_choices_are_ignored() {
        QVERIFY(!RoomRules::read_option(QJsonValue(u"x"_qs)).valid);
        QVERIFY(!RoomRules::read_option(json(q("{'key':'a','choices':[]}"))).valid);
        QVERIFY(!RoomRules::read_option(json(q("{'key':'a','choices':'b'}"))).valid);
        // A number is accepted as a choice, and a missing label does not make the option invalid.
        QVERIFY(RoomRules::read_option(json(q("{'key':'a','choices':[1]}"))).valid);
    }

    // With nothing stored the value is "0" if offered, else the first choice. That means first in
    // the catalog, not in the sorted list: 30, 0, 15 is sorted to 15, 30, 0, yet the fallback is
    // 30. An option must therefore remember its first choice apart from the sorted ones.
    void starting_values_data() {
        QTest::addColumn<QString>("choices");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("value");
        QTest::newRow("no limit when offered") << u"30,0,15"_qs << QString() << u"0"_qs;
        QTest::newRow("else the first in catalog order") << u"30,15"_qs << QString() << u"30"_qs;
        QTest::newRow("a stored value that is offered") << u"30,0,15"_qs << u"15"_qs << u"15"_qs;
        // The "0" default is for rooms with nothing stored. A stored 45 that is not offered gives
        // 30, although "0" is there.
        QTest::newRow("one no longer offered is the first choice")
            << u"30,0,15"_qs << u"45"_qs << u"30"_qs;
    }
    void starting_values() {
        QFETCH(QString, choices);
        QFETCH(QString, stored);
        QFETCH(QString, value);
        QJsonArray list;
        for (const QString& choice : choices.split(u','))
            list << choice;
        const RoomRules::Option option = RoomRules::read_option(
            QJsonObject{{u"key"_qs, u"move_time_sec"_qs}, {u"choices"_qs, list}});
        QJsonObject values;
        // An empty column means that the key is absent, not that an empty text is stored.
        if (!stored.isEmpty())
            values[u"move_time_sec"_qs] = stored;
        QCOMPARE(RoomRules::current_value(option, values), value);
    }

    // Worked through for width 300 and cell 66: 306 / 72 gives 4 across. Five items then need two
    // rows, and 5 / 2 rounded up is 3 columns. Seven items also need two rows, and 7 / 2 rounded
    // up is 4.
    void chip_columns_are_balanced_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("columns");
        // (width + 6) / (cell + 6) across, then the rows evened out.
        QTest::newRow("five that fit four across sit three and two") << 300 << 66 << 5 << 3;
        QTest::newRow("four that fit four across") << 300 << 66 << 4 << 4;
        // 606 / 72 would allow 8 across, but there are never more columns than items.
        QTest::newRow("all on one line when they fit") << 600 << 66 << 5 << 5;
        // 26 / 72 is 0, which is raised to 1 so that the rows can still be worked out.
        QTest::newRow("at least one across") << 20 << 66 << 3 << 1;
        QTest::newRow("seven at three across sit three, two, two") << 230 << 66 << 7 << 3;
        QTest::newRow("seven at four across sit four and three") << 300 << 66 << 7 << 4;
    }
    void chip_columns_are_balanced() {
        QFETCH(int, width);
        QFETCH(int, cell);
        QFETCH(int, items);
        QFETCH(int, columns);
        QCOMPARE(RuleGroup::fit_columns(width, cell, items), columns);
    }

    void a_group_lays_its_chips_out_again_when_it_changes_size() {
        QWidget holder;
        const QStringList items{u"甲"_qs, u"乙"_qs, u"丙"_qs, u"丁"_qs, u"戊"_qs};
        auto* group = new RuleGroup(u"测试"_qs, items, QFont(), QFont(), false, &holder);
        // The group must be visible: Qt delivers a resize to a visible widget at once but holds it
        // back for a hidden one, and the column checks below follow each resize directly.
        holder.show();
        const int cell = group->cell_width();
        QCOMPARE(cell, 48); // short texts take the smallest cell
        // Room for four cells with 2 pixels to spare. Five chips then take two rows, which even
        // out to 3 columns.
        group->resize(4 * cell + 3 * RuleGroup::COLUMN_GAP + 2, 200);
        QCOMPARE(group->columns(), 3);
        // Exactly five cells and the four gaps between them. Counting a gap after the last chip as
        // well would make this width too small for five.
        group->resize(5 * cell + 4 * RuleGroup::COLUMN_GAP, 200);
        QCOMPARE(group->columns(), 5);
        group->resize(10, 200);
        QCOMPARE(group->columns(), 1);
        QCOMPARE(group->chips()[0]->accessibleName(), u"测试，甲"_qs);
        QVERIFY(group->chips()[0]->minimumHeight() >= 40);
    }

    // The selected preset follows from the three current times and not from which chip was pressed
    // last. When no preset matches them, no chip is selected and the caption gains "自定义".
    void presets_set_three_times_and_the_caption_follows() {
        rooms::Service service;
        service.start();
        Main& m = *service.main;
        // No room id is given, so the view sets up a new room and its button is "创建房间".
        m.flows().home->choose_config(bomb_plane_options());
        QCOMPARE(m.view(), u"configure"_qs);
        QCOMPARE(m.shell().heading->text(), u"房间规则"_qs);
        RuleGroup* presets = group_titled(m, u"对局模式"_qs);
        QVERIFY(presets);
        QCOMPARE(chip_texts(presets),
                 (QStringList{u"休闲"_qs, u"经典"_qs, u"闪电"_qs, u"深度"_qs}));
        // A new room starts without limits: that is "休闲".
        QCOMPARE(chosen(m, u"对局模式"_qs), u"休闲"_qs);
        QCOMPARE(presets->caption()->text(), u"对局模式"_qs);
        QCOMPARE(chip_texts(group_titled(m, u"每回合用时"_qs)),
                 (QStringList{u"15 秒"_qs, u"30 秒"_qs, u"45 秒"_qs, u"不限时"_qs}));
        QVERIFY(group_titled(m, u"每方总用时"_qs));
        QVERIFY(group_titled(m, u"布阵时间"_qs));

        // press() finds a button by its text, so the texts used here must be unique on the page.
        // "15 秒" and "30 秒" are, since only the move time offers them.
        QVERIFY(service.press(u"经典"_qs));
        QCOMPARE(chosen(m, u"布阵时间"_qs), u"60 秒"_qs);
        QCOMPARE(chosen(m, u"每方总用时"_qs), u"6 分钟"_qs);
        QCOMPARE(chosen(m, u"每回合用时"_qs), u"30 秒"_qs);
        QCOMPARE(presets->caption()->text(), u"对局模式"_qs);

        QVERIFY(service.press(u"15 秒"_qs));
        // Place 60 and total 360 still fit "经典", but a move time of 15 does not, and one differing
        // time is enough to drop the preset.
        QCOMPARE(chosen(m, u"对局模式"_qs), QString());
        QCOMPARE(presets->caption()->text(), u"对局模式 · 自定义"_qs);
        QVERIFY(service.press(u"30 秒"_qs));
        // Setting the time back by hand selects the preset again without pressing it.
        QCOMPARE(chosen(m, u"对局模式"_qs), u"经典"_qs);
        QCOMPARE(presets->caption()->text(), u"对局模式"_qs);

        // The choices survive a re-render and go out as the new room's rules.
        m.render();
        QCOMPARE(chosen(m, u"每方总用时"_qs), u"6 分钟"_qs);
        QVERIFY(service.press(u"创建房间"_qs));
        QTRY_COMPARE(service.bodies("create").size(), 1);
        // The whole body is compared, so an extra key would fail too. "rules" is the catalog's
        // rules_version. The first player was never chosen: "0" is not among its choices, so it
        // starts at the first one, HOST_FIRST.
        QCOMPARE(service.bodies("create")[0],
                 json(q("{'game_id':'bomb_plane','rules':1,'platform_version':14,'payload':{"
                        "'place_time_sec':'60','total_time_sec':'360','move_time_sec':'30',"
                        "'first_player':'HOST_FIRST'}}")));
    }

    void only_presets_whose_times_are_all_offered_appear() {
        rooms::Service service;
        service.start();
        Main& m = *service.main;
        QJsonObject game = bomb_plane_options();
        QJsonArray options = game[u"room_options"_qs].toArray();
        options[0] = json(q("{'key':'place_time_sec','label':'布阵时间','choices':['60','90']}"));
        // toArray() returned a copy, so the changed options have to be written back into the game.
        game[u"room_options"_qs] = options;
        m.flows().home->choose_config(game);
        // "休闲" needs a placing time of "0", which is gone, so it is left out instead of being
        // shown with a time that cannot be set.
        QCOMPARE(chip_texts(group_titled(m, u"对局模式"_qs)),
                 (QStringList{u"经典"_qs, u"深度"_qs}));
        // "0" is not offered for placing: its first choice, and so no preset, is current.
        QCOMPARE(chosen(m, u"布阵时间"_qs), u"60 秒"_qs);
        QCOMPARE(group_titled(m, u"对局模式"_qs)->caption()->text(), u"对局模式 · 自定义"_qs);

        // The placing and total times are still offered, but without a move time no preset can be
        // complete, and the whole group disappears.
        m.flows().home->choose_config(bomb_plane_options(false));
        QVERIFY(!group_titled(m, u"对局模式"_qs));
        QJsonObject other = bomb_plane_options();
        // The same options under another id get no presets, so these depend on the game and not
        // just on its option keys.
        other[u"id"_qs] = u"chess"_qs;
        m.flows().home->choose_config(other);
        QVERIFY(!group_titled(m, u"对局模式"_qs));
    }

    void a_game_whose_options_are_all_invalid_shows_an_empty_form() {
        rooms::Service service;
        service.start();
        Main& m = *service.main;
        // One option is not a record and the other has no choices. Both are skipped, yet the view
        // still opens and a room can be created.
        m.flows().home->choose_config(
            json(q("{'id':'odd','name':'怪','room_options':[1,{'key':'a','choices':[]}]}")));
        QCOMPARE(m.view(), u"configure"_qs);
        QVERIFY(m.shell().page->findChildren<RuleGroup*>().isEmpty());
        QVERIFY(service.button(u"创建房间"_qs));
        QVERIFY(service.shows(u"怪"_qs));
    }

    // Saving sends the room's stored rules with the changes on top, not just what was pressed. The
    // move time of 15 and the key "x", which no option describes, must both come back unchanged.
    void saving_the_rules_of_the_room_posts_configure_and_returns_to_it() {
        rooms::Service service;
        const QJsonObject room{{u"id"_qs, u"r1"_qs},
                               {u"code"_qs, u"4821"_qs},
                               {u"game_id"_qs, u"bomb_plane"_qs},
                               {u"rules"_qs, 1},
                               {u"phase"_qs, u"WAITING"_qs},
                               {u"host"_qs, 1},
                               {u"selection"_qs, 3},
                               {u"members"_qs, QJsonArray{member(1, u"小安"_qs)}},
                               {u"game_config"_qs, json(q("{'move_time_sec':'15','x':'kept'}"))}};
        service.start(room);
        Main& m = *service.main;
        QCOMPARE(m.view(), u"room"_qs);
        // The room id makes the view edit that room: the values start from its game_config, and
        // the button is "保存规则".
        m.flows().home->choose_config(bomb_plane_options(), u"r1"_qs);
        QCOMPARE(chosen(m, u"每回合用时"_qs), u"15 秒"_qs);
        QVERIFY(service.press(u"随机"_qs));
        QVERIFY(service.press(u"保存规则"_qs));
        QTRY_COMPARE(m.view(), u"room"_qs);
        // value(0) gives an empty object if nothing was sent, so the comparisons below fail
        // instead of reading past the end of the list.
        const QJsonObject sent = service.bodies("configure").value(0);
        QCOMPARE(sent.value(u"room_id"_qs), QJsonValue(u"r1"_qs));
        QCOMPARE(sent.value(u"game_id"_qs), QJsonValue(u"bomb_plane"_qs));
        // Taken from the room as it was served, where the selection is 3.
        QCOMPARE(sent.value(u"selection"_qs), QJsonValue(3));
        const QJsonObject payload = sent.value(u"payload"_qs).toObject();
        QCOMPARE(payload.value(u"first_player"_qs), QJsonValue(u"RANDOM"_qs));
        QCOMPARE(payload.value(u"move_time_sec"_qs), QJsonValue(u"15"_qs));
        QCOMPARE(payload.value(u"x"_qs), QJsonValue(u"kept"_qs));
    }

    void a_refused_save_stays_on_the_view_with_the_choices() {
        rooms::Service service;
        // Set before the app starts, in place of the empty object that the fixture answers by
        // default.
        service.reply("configure", Answer::json(q("{'error':'规则无效'}"), 400));
        service.start(json(q("{'id':'r1','code':'4821','game_id':'bomb_plane','rules':1,"
                             "'phase':'WAITING','host':1,'members':[{'id':1}]}")));
        Main& m = *service.main;
        m.flows().home->choose_config(bomb_plane_options(), u"r1"_qs);
        QVERIFY(service.press(u"客方先手"_qs));
        QVERIFY(service.press(u"保存规则"_qs));
        QTRY_COMPARE(m.shell().status_text(), u"规则无效"_qs);
        QCOMPARE(m.view(), u"configure"_qs);
        // The default would be "房主先手", so this shows that the refusal did not reset the user's
        // choice.
        QCOMPARE(chosen(m, u"先手"_qs), u"客方先手"_qs);
        // Back is still a way out after a refusal, and it leads to the room instead of the home
        // view.
        m.go_back();
        QCOMPARE(m.view(), u"room"_qs);
    }
};

QTEST_MAIN(RoomRulesTest)
#include "room_rules_test.moc"
