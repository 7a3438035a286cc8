#pragma once

#include "main/flow.h"

#include <QJsonObject>

// Choosing a game's rules, before a room exists or for the room the user is in.
class RoomRules : public Flow {
    Q_OBJECT
public:
    explicit RoomRules(Main& main);

    // Back from the rules returns to the room they were for, or home.
    bool back() override;

    // Stand-in for the rules flow's own one-line summary of rule values;
    // that definition replaces this one.
    QString room_rule_summary(const QJsonObject& config) const {
        Q_UNUSED(config);
        return {};
    }

    // The room being configured; empty while rules are chosen for a new room.
    QJsonObject config_room;
};
