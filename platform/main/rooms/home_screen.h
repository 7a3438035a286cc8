#pragma once

#include "main/flow.h"

// The home screen: the room-code card and the game catalog.
class HomeScreen : public Flow {
    Q_OBJECT
public:
    explicit HomeScreen(Main& main);

    // The catalog's game cards on the page; `actions` false shows them only.
    void catalog_cards(bool actions);
};
