#pragma once

#include <QString>
#include <QStringList>

// The command line: --data DIR (user data directory), --deployment DIR
// (overlay for platform/trust/), --simulate-android.
struct AppOptions {
    QString data_dir;
    QString deployment_dir;
    bool simulate_android = false;
    QString error;

    static AppOptions parse(const QStringList& arguments);
};
