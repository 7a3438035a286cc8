#pragma once

#include "core/clock.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class Main;
class Os;
class PlatformBridge;
struct AppOptions;

// The app as the zorvik executable runs it: the Os the command line asks
// for, the bridge, and the window with the started controller in it.
class AppWindow {
public:
    explicit AppWindow(const AppOptions& options);
    ~AppWindow();

    QMainWindow& window() { return window_; }
    Main& controller() { return *main_; }

private:
    SystemClock clock_;
    std::unique_ptr<Os> os_;
    std::unique_ptr<PlatformBridge> bridge_;
    // Goes first, after the controller, while the rest is whole.
    QMainWindow window_;
    Main* main_ = nullptr;
};

// Runs the app on the command line `arguments` until it quits and answers its
// exit status. A QApplication must exist. `shown` runs once the window is on
// screen (a test drives the real window from there).
int run_app(const QStringList& arguments, const std::function<void(AppWindow&)>& shown = {});
