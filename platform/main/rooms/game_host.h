#pragma once

#include "main/flow.h"

#include <QString>
#include <QVariantMap>

// Hosts the room's game: opens it beside the controller, feeds it newer match
// snapshots, relays its commands and closes it.
class GameHost : public Flow {
    Q_OBJECT
public:
    // Takes the running game's requests from the bridge.
    explicit GameHost(Main& main);

    virtual bool game_running() const { return false; }
    virtual void open_game() {}
    virtual void close_game() {}
    virtual void update_game_snapshot() {}
    virtual void send_game_command(const QVariantMap& payload, const QString& operation_id);
    virtual void finished_room_action(const QString& action);

    // After a changed snapshot: a game whose match is gone closes, one whose
    // match moved on gets the newer snapshot.
    void follow_snapshot();
    bool back() override;
    void signed_out() override;
};
