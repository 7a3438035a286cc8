#pragma once

#include "main/flow.h"

#include <QString>

class QWidget;

// The settings screen: the sound, vibration and friend-message switches, the
// downloaded games with their sizes and the clearing of each, and the
// version with its update check. It keeps nothing of its own: every switch
// writes its preference and rebuilds the view from the stored values.
class SettingsScreen : public Flow {
    Q_OBJECT
public:
    explicit SettingsScreen(Controller& main);

    void settings_page();

private:
    void feedback_card();
    void notification_switch(QWidget* card);
    void toggle_notifications();
    void cache_card();
    void cache_entry(QWidget* card, const QString& id);
    void ask_clear(const QString& id);
    void version_card();
};
