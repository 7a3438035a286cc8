/*
 * Finds widgets the way a user would and works them through simulated input. Lookups go through
 * reachable(), which walks the places in order and leaves out what is put away; it is computed
 * afresh for each lookup, so results follow the widget tree as it is then. Order decides between
 * equal matches, except that find() prefers an enabled control. A lookup without a match gives
 * null, which the press and fill methods turn into false.
 */
#include "support/screen.h"

#include "ui/confirm_dialog.h"
#include "ui/ui.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace test {

bool put_away(const QWidget* widget, const QWidget* top) {
    for (; widget; widget = widget->parentWidget()) {
        // Qt sets this attribute when show or hide is called on the widget itself; isHidden()
        // alone would also be true for a child just built and not yet shown.
        if (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden())
            return true;
        // Checked after the test above, so `top` itself counts when hidden. With a null `top` the
        // walk goes up to the last parent.
        if (widget == top)
            break;
    }
    return false;
}

bool press(QAbstractButton* control) {
    if (!control || !control->isEnabled())
        return false;
    if (control->isVisible())
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
    else
        control->click();
    return true;
}

bool press_key(QWidget* control, int key) {
    if (!control || !control->isEnabled())
        return false;
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key(key));
    return true;
}

Screen::Screen(Ui& shell) : top_(&shell), shell_(&shell) {
    // The places are picked once, here: a dialog opened later does not come first until a new
    // Screen is made.
    if (shell.dialog && shell.dialog->isVisible())
        places_ << shell.dialog.data();
    // The shell comes last to catch the rest; reachable() skips what an earlier place already
    // gave.
    places_ << shell.page.data() << shell.composer.data() << &shell;
}

Screen::Screen(QWidget* within) : top_(within) {
    places_ << within;
}

Screen Screen::page() const {
    Screen only(shell_ ? shell_->page.data() : nullptr);
    // The constructor made the page its own top, and put_away() would stop there; the outer top
    // lets a hidden container above the page count. Without a shell the place is null and nothing
    // is found.
    only.top_ = top_;
    return only;
}

Screen Screen::nav() const {
    Screen only(shell_ ? shell_->nav.data() : nullptr);
    only.top_ = top_;
    return only;
}

Screen Screen::dialog() const {
    Screen only(shell_ && shell_->dialog && !put_away(shell_->dialog, top_) ? shell_->dialog.data()
                                                                            : nullptr);
    only.top_ = top_;
    return only;
}

QList<QWidget*> Screen::reachable() const {
    QList<QWidget*> out;
    QSet<QWidget*> seen;
    for (const QPointer<QWidget>& place : places_) {
        if (!place || put_away(place, top_))
            continue;
        // Gives the descendants at all depths, not the place itself.
        for (QWidget* widget : place->findChildren<QWidget*>())
            if (!seen.contains(widget) && !put_away(widget, top_)) {
                seen.insert(widget);
                out << widget;
            }
    }
    return out;
}

bool Screen::named(const QWidget* control, const QString& text_or_name) {
    if (control->accessibleName() == text_or_name)
        return true;
    // Read as a property, so that one test serves the different classes find() is used with; a
    // widget without a text can match by its accessible name alone.
    const QVariant text = control->property("text");
    return text.isValid() && text.toString() == text_or_name;
}

bool Screen::enabled(const QWidget* control) {
    return control->isEnabled();
}

QPushButton* Screen::button(const QString& text_or_name) const {
    return find<QPushButton>(text_or_name);
}

QAbstractButton* Screen::heard_as(const QString& name) const {
    for (QWidget* widget : reachable())
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
                face && face->text(QAccessible::Name) == name)
                return button;
    return nullptr;
}

QPushButton* Screen::pressable(const QString& text_or_name) const {
    QPushButton* found = button(text_or_name);
    // find() gives a disabled button only if no enabled one matches, so a null here means none can
    // be pressed.
    return found && found->isEnabled() ? found : nullptr;
}

QPushButton* Screen::button_starting(const QString& prefix) const {
    for (QWidget* widget : reachable())
        if (auto* button = qobject_cast<QPushButton*>(widget);
            button &&
            (button->text().startsWith(prefix) || button->accessibleName().startsWith(prefix)))
            return button;
    return nullptr;
}

QLineEdit* Screen::field(const QString& placeholder_or_name) const {
    for (QWidget* widget : reachable())
        if (auto* field = qobject_cast<QLineEdit*>(widget);
            field && (field->placeholderText() == placeholder_or_name ||
                      field->accessibleName() == placeholder_or_name))
            return field;
    return nullptr;
}

QLabel* Screen::label(const QString& text) const {
    for (QWidget* widget : reachable())
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->text() == text)
            return label;
    return nullptr;
}

bool Screen::press(const QString& text_or_name) const {
    // Searches all QAbstractButton kinds, so check boxes and tool buttons count, unlike with
    // button().
    return test::press(find(text_or_name));
}

bool Screen::fill(const QString& placeholder_or_name, const QString& text) const {
    QLineEdit* target = field(placeholder_or_name);
    // Tested before the old text is touched, so a refused fill changes nothing.
    if (!target || !target->isEnabled() || target->isReadOnly())
        return false;
    target->setFocus(Qt::OtherFocusReason);
    target->selectAll();
    target->del();
    for (const QChar ch : text) {
        // 'a' (0x61) is typed as a key; '下' (0x4E0B) is committed. Both ways the field emits
        // textEdited, which setText() does not.
        if (ch.unicode() < 0x80) {
            QTest::keyClick(target, ch.toLatin1());
        } else { // what a phone's input method commits, which no key types
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QCoreApplication::sendEvent(target, &commit);
        }
    }
    return true;
}

QStringList Screen::labels() const {
    QStringList out;
    for (QWidget* widget : reachable())
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            out << label->text();
    return out;
}

QStringList Screen::buttons() const {
    QStringList out;
    for (QWidget* widget : reachable())
        if (auto* button = qobject_cast<QPushButton*>(widget))
            out << button->text();
    return out;
}

bool Screen::shows(const QString& text) const {
    // A label must match in full; a button may also match by its accessible name, and a disabled
    // one counts.
    return labels().contains(text) || button(text);
}

} // namespace test
