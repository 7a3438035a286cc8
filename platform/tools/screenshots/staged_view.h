#pragma once

#include <QJsonObject>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "core/clock.h"

class Main;
class Os;
class PlatformBridge;

// A phone drawn at its own size (in dp), density, text size and keyboard.
struct PhoneShape {
    QSize size;
    double density = 1;
    double font_scale = 1;
    // The on-screen keyboard's share of the window's height; 0 is closed.
    double keyboard = 0;
    bool landscape = false;

    QSize window() const { return landscape ? size.transposed() : size; }
    // How the picture's name tells this phone: "360x640@3-text1.3-keyboard0.4".
    QString suffix() const;
};

// What a view is drawn on: the standard phone (400 × 860 at 2.7), the
// desktop window (1000 × 760), or a phone of a given shape.
struct Screen {
    enum class Kind { Phone, Desktop, Shaped };
    Kind kind = Kind::Phone;
    PhoneShape shape;

    QString suffix() const;
};

// One view of the real app, staged as the screenshot tool draws it: its
// own data and deployment folders, the phone or desktop it runs on, the
// window and the controller with the fixture's state. The app is pointed at
// a loopback port that nothing listens on, so nothing depends on a service
// that happens to run on this machine. With a keyboard share, the view's
// last text field has the focus and the keyboard is open.
class StagedView {
public:
    StagedView(const QJsonObject& fixture, const QString& view, const Screen& screen);
    ~StagedView();

    // Empty when the view could be staged, else what went wrong.
    QString error() const { return error_; }
    QMainWindow& window() { return *window_; }
    Main& main() { return *main_; }
    Os& os() { return *os_; }

private:
    void show(const QJsonObject& fixture, const QString& view, const Screen& screen);

    QTemporaryDir deployment_;
    QTemporaryDir data_;
    SystemClock clock_;
    std::unique_ptr<Os> os_;
    std::unique_ptr<PlatformBridge> bridge_;
    std::unique_ptr<QMainWindow> window_;
    Main* main_ = nullptr;
    QString error_;
};

// The state fixture the views are drawn with (:/screenshots/state.json by default).
QJsonObject read_fixture(const QString& path);
// The text field the user would be typing in: the last one on show gets the focus.
void focus_last_field(QWidget& window);
