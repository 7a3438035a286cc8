#pragma once

#include "main/flow.h"

// The settings screen: feedback and notification switches, the game cache
// and the version.
class SettingsScreen : public Flow {
    Q_OBJECT
public:
    explicit SettingsScreen(Main& main);
};
