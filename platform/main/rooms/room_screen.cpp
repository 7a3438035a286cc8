#include "room_screen.h"

#include "main/main.h"
#include "main/views.h"

RoomScreen::RoomScreen(Main& main) : Flow(main) {}

void RoomScreen::view_changed() {
    if (main_.view == Views::ROOM || !room_book)
        return;
    // Later, not now: the tutorial's own press may be what is rendering.
    room_book->hide();
    room_book->deleteLater();
    room_book = nullptr;
}

bool RoomScreen::back() {
    if (!room_book)
        return false;
    QMetaObject::invokeMethod(room_book, "dismiss");
    return true;
}
