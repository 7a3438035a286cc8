#pragma once

#include "main/flow.h"

#include <QString>

#include <QCoroTask>

// Tells the room how far this member's copy of the room's game is, and
// fetches the game from the room.
class PackageStatus : public Flow {
    Q_OBJECT
public:
    explicit PackageStatus(Controller& main);

    void signed_out() override { state_ = {}; }

    // "READY", "NEED_DOWNLOAD", "NEED_UPDATE", "DOWNLOADING" or
    // "PENDING_RESTART" for game `id` at the room's rules. May mount the
    // package: the right one already on the device is mounted here.
    QString local_package_state(const QString& id);
    // Started without waiting after every snapshot; reports only a change.
    virtual void report_room_package();
    // The "下载"/"更新" of the user's own member row.
    QCoro::Task<> prepare_room_game();

    struct State {
        bool reporting_package = false;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }

private:
    QCoro::Task<> report();

    State state_;
};
