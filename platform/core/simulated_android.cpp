/*
 * Logs requests as text in one ordered list and returns scripted results, without touching a real
 * system.
 */
#include "simulated_android.h"

void SimulatedAndroid::hide_keyboard() {
    calls << QStringLiteral("hide_keyboard");
    // keyboard_height() reports 0 from here on.
    keyboard = 0;
}

bool SimulatedAndroid::open_file(const QString& path) {
    calls << QStringLiteral("open_file ") + path;
    return open_file_result;
}

void SimulatedAndroid::request_permission(const QString& permission) {
    // Only logged; the answer comes when the test calls answer_permission().
    calls << QStringLiteral("request_permission ") + permission;
}

void SimulatedAndroid::vibrate(int ms) {
    calls << QStringLiteral("vibrate %1").arg(ms);
}

void SimulatedAndroid::disable_auto_quit() {
    calls << QStringLiteral("disable_auto_quit");
}

void SimulatedAndroid::quit() {
    calls << QStringLiteral("quit");
    quit_requested = true;
}

bool SimulatedAndroid::open_installer(const QString& path) {
    // Kept in its own list, so calls does not show it.
    installer_opened << path;
    return installer_result;
}
