#pragma once

#include "ui/kit_button.h"

class Clock;

// The small translucent button that copies an ID and shows a check mark for
// a while. Each press restarts the while.
class CopyIdButton : public KitButton {
    Q_OBJECT
public:
    CopyIdButton(QString value, Clock& clock, bool mobile, QWidget* parent = nullptr);

    static constexpr int CONFIRM_MS = 1200;
    static const QString COPY_NAME;
    static const QString COPIED_NAME;

    bool showing_check() const { return copied_; }
    // Copies the value and shows the check mark (the press, without the sound).
    void copy();

private:
    void show_state(bool copied);

    QString value_;
    Clock& clock_;
    bool mobile_;
    bool copied_ = false;
    int presses_ = 0;
};
