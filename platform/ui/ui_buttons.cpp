/*
 * Builds the app's push buttons and wires each to the tap sound and its action. make_button does
 * the shared work: look, size, focus, signal and placement in the parent. The plain, switch, icon
 * and menu builders call it and then adjust the button it returns, so their settings win over its
 * defaults. The copy button is made and connected separately, but plays the same sound.
 */
#include "ui.h"

#include "ui/copy_id_button.h"
#include "ui/icons.h"
#include "ui/kit_accessible.h"
#include "ui/kit_button.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
const QString TAP = QStringLiteral("ui_tap");
}

QPushButton* Ui::make_button(QWidget* parent, const QString& title, Action fn, const QString& kind,
                             std::optional<bool> checked) {
    auto* button = new KitButton(title, parent);
    button->set_kind(kind);
    // Set only when the spoken form differs from the title; switch_button and icon_button replace
    // it with their own name afterwards.
    if (const QString name = KitAccessible::spoken(title); name != title)
        button->setAccessibleName(name);
    button->setMinimumHeight(44);
    button->set_touch_area(mobile());
    button->set_hover_look(!mobile());
    // Without focus a tap leaves the focus where it was, for example in a text field being typed
    // in.
    if (mobile())
        button->setFocusPolicy(Qt::NoFocus);
    else
        button->enable_press_motion();
    auto pressed = [this, fn = std::move(fn)] {
        // The sound comes before the action, which may wipe the page this button stands on.
        sound(TAP);
        fn();
    };
    if (checked) {
        // A switch answers the change itself: an assistive tool's "toggle"
        // changes it without a click.
        button->setCheckable(true);
        // The initial state is set before the signal is connected; the other way round, building a
        // switch that is on would play the sound and run its action. Any later setChecked that
        // changes the state does run it.
        button->setChecked(*checked);
        connect(button, &QPushButton::toggled, this, std::move(pressed));
    } else {
        connect(button, &QPushButton::clicked, this, std::move(pressed));
    }
    // In a row the filler at the row's end keeps the button at its natural width.
    append(parent, button, is_row(parent) ? Qt::AlignVCenter : Qt::Alignment());
    return button;
}

QPushButton* Ui::button(QWidget* parent, const QString& title, Action fn, bool primary) {
    return make_button(parent, title, std::move(fn),
                       primary ? QStringLiteral("primary") : QStringLiteral("secondary"));
}

QPushButton* Ui::switch_button(QWidget* parent, const QString& name, const QString& text, bool on,
                               Action flip, bool primary) {
    // Passing `on` at all makes the button checkable: false still fills the optional and gives a
    // switch that is off.
    QPushButton* button =
        make_button(parent, text, std::move(flip),
                    primary ? QStringLiteral("primary") : QStringLiteral("secondary"), on);
    button->setAccessibleName(name);
    return button;
}

QPushButton* Ui::icon_button(QWidget* parent, const QString& title, const QString& asset,
                             Action action) {
    // The cast holds because make_button creates a KitButton in every case. The empty title leaves
    // only the icon to show, so the accessible name below is what identifies the button.
    auto* button = static_cast<KitButton*>(
        make_button(parent, QString(), std::move(action), QStringLiteral("icon")));
    button->set_drawn_size(QSize(44, 44));
    button->setIcon(QIcon(Icons::tinted(asset, QSize(23, 23), BLUE, devicePixelRatioF())));
    button->setIconSize(QSize(23, 23));
    button->setAccessibleName(title);
    if (!mobile())
        button->setToolTip(title);
    return button;
}

void Ui::copy_id_button(QWidget* parent, const QString& value) {
    // The clock is dereferenced here, so the environment must have one before this is called.
    auto* button = new CopyIdButton(value, *env.clock, mobile(), parent);
    // The captured pointer is the sender itself, so it is alive whenever the handler starts.
    connect(button, &QPushButton::clicked, this, [this, button] {
        button->copy();
        sound(TAP);
    });
    append(parent, button, Qt::AlignLeft | Qt::AlignVCenter);
}

void Ui::menu_action(QWidget* parent, const QString& title, const QString& icon_name,
                     const QColor& accent, Action action) {
    QPushButton* row = make_button(parent, title, std::move(action), QStringLiteral("menu"));
    // Raises the minimum of 44 that make_button has set.
    row->setMinimumHeight(46);
    // The style's fixed gap between icon and text is 4: the icon carries the rest of the 12.
    const QPixmap icon = Icons::tinted(icon_name, QSize(20, 20), accent, devicePixelRatioF());
    row->setIcon(QIcon(Icons::padded(icon, 8)));
    // 20 pixels of picture plus 8 of padding; a smaller size would scale the padded icon down and
    // narrow the gap.
    row->setIconSize(QSize(28, 20));
    auto* chevron = new QLabel(row);
    chevron->setObjectName(QStringLiteral("chevron"));
    chevron->setPixmap(
        Icons::tinted(QStringLiteral("chevron"), QSize(14, 14), MUTED, devicePixelRatioF()));
    chevron->setFixedSize(14, 14);
    // Presses on the chevron go to the row beneath it, so the whole width acts as one button.
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 5, 0);
    // The stretch takes all the spare width and pushes the chevron to the right edge, 5 pixels in;
    // the title is the button's own text and not part of this layout.
    layout->addStretch(1);
    layout->addWidget(chevron, 0, Qt::AlignVCenter);
}
