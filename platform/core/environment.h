#pragma once

#include "deployment.h"

#include <QString>

class Clock;
class Os;

// What the app is started with: where its deployment files and its user data
// live, the operating system it runs on and its clock. Handed down through
// constructors; nothing reaches for a global.
struct Environment {
    Deployment deployment;
    QString data_dir;
    Os* os = nullptr;
    Clock* clock = nullptr;

    QString data_path(const QString& name) const;
};
