#pragma once

#include "main/flow.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include <QCoroTask>

class RuleGroup;

// Choosing a game's rules, before a room exists or for the room the user is
// in, and the words that turn rule values into chip labels and summaries.
class RoomRules : public Flow {
    Q_OBJECT
public:
    explicit RoomRules(Controller& main);

    // Back from the rules returns to the room they were for, or home.
    bool back() override;
    void signed_out() override { state_ = {}; }

    // Takes the game and values the "configure" view starts from; `room_id`
    // empty while rules are chosen for a new room.
    void edit(const QJsonObject& game, const QString& room_id, const QJsonObject& values);
    void config_page();
    // A captioned group of exclusive chips appended to `parent`.
    RuleGroup* rule_picker(QWidget* parent, const QString& title, const QStringList& items,
                           std::function<void(int)> select);

    static QString option_label(const QString& key, const QString& value);
    static QString room_rule_summary(const QJsonObject& config);

    // A room option as the view uses it; `valid` false for one to ignore.
    struct Option {
        QString key;
        QString label;
        QStringList listed;  // in catalog order
        QStringList choices; // in the order the chips show them
        bool valid = false;
    };
    static Option read_option(const QJsonValue& value);
    // What a key starts at: the stored value when offered, else the default.
    static QString current_value(const Option& option, const QJsonObject& values);

    struct State {
        QJsonObject config_game;
        QString config_room;
        QJsonObject config_values;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }

private:
    void header_card(const QJsonObject& game);
    void update_presets();
    void pick_preset(int index);
    QCoro::Task<> save_rules();

    State state_;
    // The groups on the page now, rebuilt with it.
    QPointer<RuleGroup> preset_group_;
    struct TimeGroup {
        QString key;
        QStringList choices;
        QPointer<RuleGroup> group;
    };
    QList<TimeGroup> time_groups_;
    QList<int> offered_presets_;
};
