#pragma once

#include "simulated_android.h"

#include <QPointer>

// The simulated phone of a --simulate-android run, in a real desktop window:
// Escape is its back key, the window's close button does nothing (a phone has
// none), and quit() ends the app.
class WindowedAndroid : public SimulatedAndroid {
    Q_OBJECT
public:
    explicit WindowedAndroid(QObject* parent = nullptr);

    void watch_window(QWidget* window) override;
    void quit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    bool quitting_ = false;
};
