#pragma once

#include "ui/style_box.h"

#include <QPointF>
#include <QPointer>
#include <QPushButton>

class QVariantAnimation;

// The kit's push button. It paints itself: a rounded box in the colours of
// its kind and state, its icon and text, and on focus a ring drawn as a
// border only (no native focus frame). The kind is the `kit` property
// ("primary", "secondary", "icon", "menu", "tab", "confirm", "copy", or none
// for the theme's plain button), so a caller may restyle a built button by
// setting it. On desktop it plays the press motion: it paints itself scaled
// about its centre, shrinking while held and springing back on release. The
// scale is a property so tests and the animation share it.
//
// On a phone a button answers a touch anywhere in at least TOUCH × TOUCH: the
// widget grows to that, and its box keeps the size it is drawn at, centred.
// A text button too narrow for its text in one line wraps it, breaking at
// its spaces first, and grows taller to hold it.
class KitButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QPointF scale READ scale WRITE set_scale)
public:
    enum class Kind { Plain, Primary, Secondary, Icon, Menu, Tab, Confirm, Copy };

    explicit KitButton(const QString& title, QWidget* parent = nullptr);

    static constexpr QPointF PRESSED_SCALE{0.97, 0.96};
    static constexpr int PRESS_MS = 70;
    static constexpr int RELEASE_MS = 150;
    static constexpr int TOUCH = 48;

    void enable_press_motion();
    bool has_press_motion() const { return motion_; }
    QPointF scale() const { return scale_; }
    void set_scale(QPointF scale);
    // Phones have no pointer to hover with: the hover look is the normal one.
    void set_hover_look(bool on) { hover_look_ = on; }

    Kind kind() const { return kind_; }
    // What the builders use: the same as setting `kit`, without a dynamic property.
    void set_kind(const QString& name);
    // The box and text colour the button paints in its present state.
    StyleBox look() const;
    QColor text_color() const;

    // Whether the button reaches at least TOUCH × TOUCH (phones).
    void set_touch_area(bool on);
    bool has_touch_area() const { return touch_; }
    // A box always drawn at `size`; the widget is fixed at that or at its touch area.
    void set_drawn_size(QSize size);
    // Where the box is drawn, inside the widget.
    QRect box_rect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void move_to(QPointF target, int ms);
    void read_kind();
    void take_kind(Kind kind);
    bool wraps() const;
    // The box's size with the text on one line (or wrapped to `width`).
    QSize drawn_hint(int width = -1) const;
    QString wrapped_text(int text_width) const;

    Kind kind_ = Kind::Plain;
    bool motion_ = false;
    bool hover_look_ = true;
    bool touch_ = false;
    QSize drawn_;
    QPointF scale_{1, 1};
    QPointer<QVariantAnimation> animation_;
};
