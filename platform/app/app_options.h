#pragma once

#include <QString>
#include <QStringList>

// The command line: --data DIR (user data directory), --deployment DIR
// (overlay for platform/trust/), --simulate-android, --help, --version.
struct AppOptions {
    QString data_dir;
    QString deployment_dir;
    bool simulate_android = false;
    bool help = false;
    bool version = false;
    QString error;

    static AppOptions parse(const QStringList& arguments);
    // What --help or --version prints; empty when neither was asked for.
    QString info() const;
};
