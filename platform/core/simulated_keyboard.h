#pragma once

#include <QPointer>
#include <QWidget>

class SimulatedAndroid;

// The on-screen keyboard of a simulated phone: while a text field of the
// watched window has the focus, it covers `share` of the window's height and
// reports that height (in physical pixels) as the phone's keyboard height, so
// the shell's own inset code lifts the app above it. Hiding the keyboard
// lasts until the focus moves to a text field again.
class SimulatedKeyboard : public QWidget {
    Q_OBJECT
public:
    SimulatedKeyboard(SimulatedAndroid& phone, double share, QWidget* window);

    void hide_until_next_focus();
    bool showing() const { return showing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void focus_moved(QWidget* now);
    void show_keyboard(bool shown);
    void place();

    SimulatedAndroid& phone_;
    double share_;
    QPointer<QWidget> window_;
    bool showing_ = false;
};

// Whether `widget` takes typed text, so that a phone opens its keyboard for it.
bool takes_text(const QWidget* widget);
