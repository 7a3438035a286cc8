#pragma once

#include <QString>
#include <QStringList>

// The command line: --data DIR (user data directory), --deployment DIR
// (overlay for platform/trust/), --simulate-android, --simulate-keyboard SHARE
// (with --simulate-android: an on-screen keyboard of that share of the
// window's height, 0.1 to 0.9, while a text field has the focus).
struct AppOptions {
    QString data_dir;
    QString deployment_dir;
    bool simulate_android = false;
    double keyboard_share = 0;
    QString error;

    static AppOptions parse(const QStringList& arguments);
};
