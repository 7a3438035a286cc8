#pragma once

#include <QString>
#include <QStringList>

// The command line: --data DIR (user data directory), --deployment DIR
// (overlay for platform/trust/), --simulate-android, --simulate-keyboard SHARE
// (with --simulate-android: an on-screen keyboard of that share of the
// window's height, 0.1 to 0.9, while a text field has the focus), --help,
// --version.
struct AppOptions {
    QString data_dir;
    QString deployment_dir;
    bool simulate_android = false;
    double keyboard_share = 0;
    bool help = false;
    bool version = false;
    QString error;

    static AppOptions parse(const QStringList& arguments);
    // What --help or --version prints; empty when neither was asked for.
    QString info() const;
};
