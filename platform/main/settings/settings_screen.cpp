#include "settings_screen.h"

SettingsScreen::SettingsScreen(Main& main) : Flow(main) {}
