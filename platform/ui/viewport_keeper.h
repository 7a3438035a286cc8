#pragma once

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

// Keeps what the user works on in sight in a scrolling page. A page read at
// its end stays at its end when the viewport gets shorter (the keyboard
// opens under a chat), and while the keyboard is open the focused field and
// the primary button that acts on it are scrolled into the visible part.
class ViewportKeeper : public QObject {
    Q_OBJECT
public:
    explicit ViewportKeeper(QScrollArea* area);

    void set_keyboard_open(bool open);
    bool keyboard_open() const { return keyboard_open_; }
    // Scrolls the focused field of the page, with its primary button where
    // both fit, into the visible part now.
    void reveal_focus();

    static constexpr int MARGIN = 12;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reveal_later();
    void keep_end();

    QPointer<QScrollArea> area_;
    bool keyboard_open_ = false;
    bool stick_to_end_ = false;
};

// The form's primary button that follows `field` in `content` (the nearest
// one below it), or none.
QWidget* primary_action_after(QWidget* field, QWidget* content);
