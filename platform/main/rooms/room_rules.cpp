#include "room_rules.h"

#include "main/main.h"
#include "main/views.h"

RoomRules::RoomRules(Main& main) : Flow(main) {}

bool RoomRules::back() {
    if (main_.view != Views::CONFIGURE)
        return false;
    main_.go(config_room.isEmpty() ? Views::HOME : Views::ROOM);
    return true;
}
