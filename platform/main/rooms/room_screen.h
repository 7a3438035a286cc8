#pragma once

#include "main/flow.h"

#include <QPointer>
#include <QWidget>

// The room screen: members, readiness, start, invitations and leaving, and
// the game's tutorial ("room book") shown over it.
class RoomScreen : public Flow {
    Q_OBJECT
public:
    explicit RoomScreen(Main& main);

    // The tutorial goes when another view is shown.
    void view_changed();
    // An open tutorial is dismissed.
    bool back() override;

    // The room's tutorial overlay while it is shown.
    QPointer<QWidget> room_book;
};
