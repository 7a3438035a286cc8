/*
 * Builds the rules form from a game's "room_options" and sends the chosen values, either to create
 * a room or to change the current one. edit() fills `state_`, and config_page reads each option,
 * settles its value in `config_values` and makes a chip group whose presses write back there. For
 * one game a preset group sits above the options: picking a preset writes three time values, and
 * changing an option makes update_presets look for a match again. An empty `config_room` means a
 * new room throughout.
 */
#include "room_rules.h"

#include "core/environment.h"
#include "core/protocol/rooms.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/rooms/home_screen.h"
#include "main/rooms/rule_chips.h"
#include "main/views.h"
#include "ui/shell.h"

#include <QBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

const QString TIME_SUFFIX = QStringLiteral("_time_sec");
const QString PLACE = QStringLiteral("place_time_sec");
const QString TOTAL = QStringLiteral("total_time_sec");
const QString MOVE = QStringLiteral("move_time_sec");
// Same order as Preset::values, since both are walked with one index. It must stay below the three
// names, which are initialized in the order they are written.
const QStringList TIME_KEYS = {PLACE, TOTAL, MOVE};

struct Preset {
    QString name;
    QStringList values; // place, total, move
};

// Values are texts, as text_of gives them, so they compare directly with an option's choices.
const QList<Preset>& presets() {
    static const QList<Preset> all = {
        {QStringLiteral("休闲"), {u"0"_qs, u"0"_qs, u"0"_qs}},
        {QStringLiteral("经典"), {u"60"_qs, u"360"_qs, u"30"_qs}},
        {QStringLiteral("闪电"), {u"45"_qs, u"180"_qs, u"15"_qs}},
        {QStringLiteral("深度"), {u"90"_qs, u"600"_qs, u"45"_qs}},
    };
    return all;
}

bool is_time_key(const QString& key) {
    return key.endsWith(TIME_SUFFIX);
}

QString text_of(const QJsonValue& value) {
    // A number becomes its text, so 60 and "60" are the same choice.
    return value.isString() ? value.toString() : value.toVariant().toString();
}

} // namespace

RoomRules::RoomRules(Controller& main) : Flow(main) {
    main_.add_page(Views::CONFIGURE, [this] { config_page(); });
}

bool RoomRules::back() {
    if (main_.view() != Views::CONFIGURE)
        return false;
    // An empty room id means the rules were for a room not created yet, so there is no room page
    // to return to.
    main_.go(state_.config_room.isEmpty() ? Views::HOME : Views::ROOM);
    return true;
}

void RoomRules::edit(const QJsonObject& game, const QString& room_id, const QJsonObject& values) {
    state_ = {game, room_id, values};
}

RoomRules::Option RoomRules::read_option(const QJsonValue& value) {
    Option option;
    // An option that is no object or has no choices comes back with `valid` false, and config_page
    // skips it.
    if (!value.isObject())
        return option;
    const QJsonObject record = value.toObject();
    const QJsonValue choices = record.value(u"choices"_qs);
    if (!choices.isArray() || choices.toArray().isEmpty())
        return option;
    option.key = text_of(record.value(u"key"_qs));
    option.label = text_of(record.value(u"label"_qs));
    for (const QJsonValue& choice : choices.toArray())
        option.listed << text_of(choice);
    option.choices = option.listed;
    // `listed` keeps the catalog's order because defaults are taken from its first entry; only
    // `choices` is sorted.
    if (is_time_key(option.key))
        std::stable_sort(option.choices.begin(), option.choices.end(),
                         [](const QString& a, const QString& b) {
                             // Zero means no limit, so it sorts after every other time: "0", "60",
                             // "45" become "45", "60", "0".
                             const bool a_open = a == u"0", b_open = b == u"0";
                             if (a_open != b_open)
                                 return b_open;
                             return a.toDouble() < b.toDouble();
                         });
    option.valid = true;
    return option;
}

QString RoomRules::current_value(const Option& option, const QJsonObject& values) {
    // With nothing stored, a time option starts without a limit when "0" is listed; other options
    // start at their first listed value.
    if (!values.contains(option.key))
        return is_time_key(option.key) && option.listed.contains(u"0"_qs) ? u"0"_qs
                                                                          : option.listed.value(0);
    const QString stored = text_of(values.value(option.key));
    // A stored value that the option does not list gives way to the first listed one, so the
    // result is always one of the choices.
    return option.listed.contains(stored) ? stored : option.listed.value(0);
}

void RoomRules::config_page() {
    ui_.set_heading(u"房间规则"_qs);
    const QJsonObject game = state_.config_game;
    header_card(game);

    QWidget* form = ui_.card(ui_.view_page());
    QList<Option> options;
    QHash<QString, Option> by_key;
    for (const QJsonValue& value : game.value(u"room_options"_qs).toArray()) {
        const Option option = read_option(value);
        if (!option.valid)
            continue;
        // The settled value is written back, so options the user never touches are submitted too
        // and the preset check has values to compare.
        state_.config_values[option.key] = current_value(option, state_.config_values);
        options << option;
        by_key.insert(option.key, option);
    }

    // Groups of an earlier drawing are dropped before update_presets can reach them.
    preset_group_ = nullptr;
    time_groups_.clear();
    offered_presets_.clear();
    // Presets need all three time options; this also makes the `by_key` lookups below certain to
    // find an entry.
    const bool timed = std::all_of(TIME_KEYS.begin(), TIME_KEYS.end(),
                                   [&](const QString& key) { return by_key.contains(key); });
    if (game.value(u"id"_qs).toString() == u"bomb_plane" && timed) {
        QStringList names;
        for (qsizetype i = 0; i < presets().size(); ++i) {
            const Preset& preset = presets()[i];
            bool offered = true;
            for (int k = 0; k < 3; ++k)
                offered = offered && by_key[TIME_KEYS[k]].choices.contains(preset.values[k]);
            if (offered) {
                // Maps a chip's position to its preset. If the second preset is not offered,
                // `offered_presets_` is 0, 2, 3 and chip 1 stands for preset 2.
                offered_presets_ << int(i);
                names << preset.name;
            }
        }
        if (!names.isEmpty())
            preset_group_ =
                rule_picker(form, u"对局模式"_qs, names, [this](int index) { pick_preset(index); });
    }

    for (const Option& option : options) {
        QStringList items;
        for (const QString& choice : option.choices)
            items << option_label(option.key, choice);
        QString title = option.label.isEmpty() ? option.key : option.label;
        if (option.key == TOTAL)
            title = u"每方总用时"_qs;
        else if (option.key == MOVE)
            title = u"每回合用时"_qs;
        const QString key = option.key;
        const QStringList choices = option.choices;
        // The key and choices are captured by value, because the callback runs long after this
        // loop's variables are gone.
        RuleGroup* group = rule_picker(form, title, items, [this, key, choices](int index) {
            state_.config_values[key] = choices.value(index);
            // A single changed time can make or break a preset match.
            update_presets();
        });
        group->show_selected(int(option.choices.indexOf(text_of(state_.config_values[key]))));
        if (TIME_KEYS.contains(key))
            time_groups_ << TimeGroup{key, choices, group};
    }
    update_presets();

    ui_.show_composer();
    const bool creating = state_.config_room.isEmpty();
    QPushButton* submit = ui_.button(
        ui_.view_composer(), creating ? u"创建房间"_qs : u"保存规则"_qs,
        Action(this,
               [this, creating] {
                   if (creating)
                       main_.flows().home->create_room(state_.config_game, state_.config_values);
                   else
                       save_rules();
               }),
        true);
    HomeScreen::stretch(submit);
}

void RoomRules::header_card(const QJsonObject& game) {
    QWidget* card = ui_.card(ui_.view_page());
    QWidget* row = ui_.line(card);
    row->layout()->setSpacing(14);
    ui_.game_cover(row, QJsonObject{{u"id"_qs, game.value(u"id"_qs)}}, QSize(112, 68));
    QLabel* title = ui_.text_pair(
        row, game.value(u"name"_qs).toString(u"房间规则"_qs),
        u"%1 人联机"_qs.arg(Protocol::integer_or(game.value(u"max_players"_qs), 2)), 20, 14);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (auto* box = qobject_cast<QBoxLayout*>(row->layout()))
        box->setStretchFactor(title, 1);
}

RuleGroup* RoomRules::rule_picker(QWidget* parent, const QString& title, const QStringList& items,
                                  std::function<void(int)> select) {
    if (parent->layout() && parent->layout()->count() > 0)
        ui_.divider(parent);
    auto* group =
        new RuleGroup(title, items, ui_.bold(15), ui_.theme().font(15), ui_.mobile(), parent);
    // `select` is moved into the callback, which lives with the group rather than with this call.
    group->pressed = [this, select = std::move(select)](int index) {
        ui_.sound(u"ui_tap"_qs);
        select(index);
    };
    Shell::append(parent, group);
    return group;
}

void RoomRules::pick_preset(int index) {
    // An index outside the offered chips gives -1 and changes nothing.
    const int preset = offered_presets_.value(index, -1);
    if (preset < 0)
        return;
    for (int k = 0; k < 3; ++k)
        state_.config_values[TIME_KEYS[k]] = presets()[preset].values[k];
    // The time groups do not watch `config_values`, so their chips are moved by hand to the values
    // just written.
    for (const TimeGroup& time : time_groups_)
        if (time.group)
            time.group->show_selected(
                int(time.choices.indexOf(text_of(state_.config_values[time.key]))));
    update_presets();
}

void RoomRules::update_presets() {
    if (!preset_group_)
        return;
    // Stays -1 when the times fit no offered preset; the caption then says the mode is custom.
    // Times 60, 360 and 30 match the second preset, while 60, 360 and 45 match none.
    int matching = -1;
    for (qsizetype i = 0; i < offered_presets_.size(); ++i) {
        const Preset& preset = presets()[offered_presets_[i]];
        bool same = true;
        for (int k = 0; k < 3; ++k)
            same = same && text_of(state_.config_values[TIME_KEYS[k]]) == preset.values[k];
        if (same)
            matching = int(i);
    }
    preset_group_->show_selected(matching);
    preset_group_->caption()->setText(matching >= 0 ? u"对局模式"_qs : u"对局模式 · 自定义"_qs);
}

QCoro::Task<> RoomRules::save_rules() {
    Controller& m = main_;
    Protocol::Configure rules;
    rules.room_id = state_.config_room;
    rules.game_id = state_.config_game.value(u"id"_qs).toString();
    // The room's current selection is read at the moment of saving, not when the page was opened.
    rules.selection = Protocol::integer_or(m.room().value(u"selection"_qs), 0);
    rules.payload = state_.config_values;
    QPointer<RoomRules> self = this;
    const bool saved = co_await m.mutate(rules);
    // A failed save leaves the user on the form with the chosen values.
    if (self && saved)
        m.go(Views::ROOM);
}

QString RoomRules::option_label(const QString& key, const QString& value) {
    if (is_time_key(key)) {
        if (value == u"0")
            return u"不限时"_qs;
        // The total is shown in whole minutes, so "360" reads as 6; the other times stay in
        // seconds.
        if (key == TOTAL)
            return u"%1 分钟"_qs.arg(value.toLongLong() / 60);
        return value + u" 秒"_qs;
    }
    if (value == u"HOST_FIRST")
        return u"房主先手"_qs;
    if (value == u"GUEST_FIRST")
        return u"客方先手"_qs;
    if (value == u"RANDOM")
        return u"随机"_qs;
    // Values without wording of their own are shown as they came.
    return value;
}

QString RoomRules::room_rule_summary(const QJsonObject& config) {
    QStringList parts;
    // This order is the order of the summary. Total 360, move 30 and place 60 give "每方6分钟 · 每手30秒
    // · 布阵60秒".
    const QList<std::pair<QString, QString>> timed = {
        {TOTAL, u"每方"_qs}, {MOVE, u"每手"_qs}, {PLACE, u"布阵"_qs}};
    for (const auto& [key, prefix] : timed) {
        if (!config.contains(key))
            continue;
        const QString value = text_of(config.value(key));
        // Unlimited times are left out one by one.
        if (value.toLongLong() > 0)
            parts << prefix + option_label(key, value).remove(u' ');
    }
    // Said once for the whole game, when no time is limited and the config does have a total time.
    if (parts.isEmpty() && config.contains(TOTAL))
        parts << u"不限时"_qs;
    if (config.contains(u"first_player"_qs))
        parts << option_label(u"first_player"_qs, text_of(config.value(u"first_player"_qs)));
    return parts.join(u" · "_qs);
}
