#pragma once

#include "main/flow.h"

// Tells the room how far this member's copy of the room's game is.
class PackageStatus : public Flow {
    Q_OBJECT
public:
    explicit PackageStatus(Main& main);

    // Started without waiting after every snapshot; reports only a change.
    virtual void report_room_package();
};
