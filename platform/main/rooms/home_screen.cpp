#include "home_screen.h"

HomeScreen::HomeScreen(Main& main) : Flow(main) {}

void HomeScreen::catalog_cards(bool actions) {
    Q_UNUSED(actions);
}
