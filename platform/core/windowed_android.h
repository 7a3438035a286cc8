#pragma once

#include "simulated_android.h"

#include <QPointer>

class SimulatedKeyboard;

// The simulated phone of a --simulate-android run, in a real desktop window:
// Escape is its back key, the window's close button does nothing (a phone has
// none), and quit() ends the app. The window's size is the phone's screen.
// With a `keyboard_share` above 0 an on-screen keyboard of that share of the
// window's height opens whenever a text field has the focus.
class WindowedAndroid : public SimulatedAndroid {
    Q_OBJECT
public:
    explicit WindowedAndroid(double keyboard_share = 0, QObject* parent = nullptr);

    void watch_window(QWidget* window) override;
    void quit() override;
    void hide_keyboard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take_window_size();

    double keyboard_share_;
    QPointer<QWidget> window_;
    QPointer<SimulatedKeyboard> keyboard_;
    bool quitting_ = false;
};
