/*
 * Supplies Qt with the accessible interfaces and events of the kit's widgets. install() registers
 * a factory that Qt asks for interfaces and puts a filter in front of the update events. The
 * factory picks by class name and by the role that set_role() stores as a property on the widget;
 * set_selected() stores the selection the same way, and the interfaces read it back when asked.
 * The filter swaps the text in a masked field's events for mask characters before passing them on.
 */
#include "kit_accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>

namespace {

const char* const ROLE = "kit_accessible_role";
const char* const SELECTED = "kit_accessible_selected";

// A name set on the widget wins and is returned as it stands, without spoken(); failing that, the
// shown text is cleaned up. Another kind of widget gives an empty name.
QString label_text(const QWidget* widget) {
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return KitAccessible::spoken(label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return KitAccessible::spoken(button->text());
    return {};
}

// The kit's labels, read without their decorative glyphs.
class TextAccessible : public QAccessibleWidget {
public:
    explicit TextAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return label_text(widget());
        return QAccessibleWidget::text(kind);
    }
};

// The status line and other texts that appear without the focus moving:
// screen readers speak a notification when it is shown.
class NotificationAccessible : public QAccessibleWidget {
public:
    explicit NotificationAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Notification) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return label_text(widget());
        return QAccessibleWidget::text(kind);
    }
};

// A tab of the navigation bar, or one picture of a set of choices: a button
// whose selection the button itself does not hold.
class ChoiceAccessible : public QAccessibleWidget {
public:
    ChoiceAccessible(QAbstractButton* button, QAccessible::Role role)
        : QAccessibleWidget(button, role) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return label_text(widget());
        return QAccessibleWidget::text(kind);
    }
    // Reads the selection from the widget at every call, so no copy here can go stale. A tab
    // reports it as selected, a choice as checked; the flag set beside it says that the state
    // applies even when it is false.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool chosen = KitAccessible::selected(widget());
        if (role() == QAccessible::PageTab) {
            state.selectable = true;
            state.selected = chosen;
        } else {
            state.checkable = true;
            state.checked = chosen;
        }
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && button()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt tries the object's own class name first and then those of its base classes until it gets an
// interface, so returning null leaves the widget to Qt's default.
QAccessibleInterface* kit_interface(const QString& class_name, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // Cards are sections of the page, not windows of their own.
    if (class_name == u"KitPanel")
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    const QString role = widget->property(ROLE).toString();
    if (role == u"notification")
        return new NotificationAccessible(widget);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    // Both button roles are ignored on a widget that is no button, since ChoiceAccessible casts
    // back to QAbstractButton.
    if (button && role == u"tab")
        return new ChoiceAccessible(button, QAccessible::PageTab);
    if (button && role == u"choice")
        return new ChoiceAccessible(button, QAccessible::RadioButton);
    if (class_name == u"KitLabel")
        return new TextAccessible(widget);
    return nullptr;
}

// A line edit reports every change of its text with the text itself, also
// when it is masked: a masked field's events carry mask characters instead.
QAccessible::UpdateHandler next_handler = nullptr;
// Lets pass_on() reinstall the filter, which is defined after it.
QAccessible::UpdateHandler own_handler = nullptr;

const QLineEdit* masked(const QObject* object) {
    const auto* edit = qobject_cast<const QLineEdit*>(object);
    return edit && edit->echoMode() != QLineEdit::Normal ? edit : nullptr;
}

// Steps aside for one event: with next_handler installed, updateAccessibility() does not come back
// to mask_text_events() and recurse. The filter must be put back afterwards, or later events would
// go out unmasked.
void pass_on(QAccessibleEvent* event) {
    // With no handler installed Qt hands the event to the platform's bridge.
    QAccessible::installUpdateHandler(next_handler);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(own_handler);
}

void mask_text_events(QAccessibleEvent* event) {
    const QLineEdit* edit = masked(event->object());
    if (!edit) {
        pass_on(event);
        return;
    }
    const QChar dot(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
    // Keeps the length, so "abc" becomes three mask characters and the event's positions still
    // fit.
    const auto dots = [dot](const QString& text) { return QString(text.size(), dot); };
    QObject* object = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* typed = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent shown(object, typed->changePosition(),
                                         dots(typed->textInserted()));
        shown.setCursorPosition(typed->cursorPosition());
        pass_on(&shown);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent shown(object, removed->changePosition(),
                                         dots(removed->textRemoved()));
        shown.setCursorPosition(removed->cursorPosition());
        pass_on(&shown);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent shown(object, updated->changePosition(),
                                         dots(updated->textRemoved()),
                                         dots(updated->textInserted()));
        shown.setCursorPosition(updated->cursorPosition());
        pass_on(&shown);
        return;
    }
    default:
        pass_on(event);
    }
}

} // namespace

namespace KitAccessible {

void install() {
    static bool installed = false;
    // A second run would get the filter itself back as the previous handler, and pass_on() would
    // then call it without end.
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(kit_interface);
    own_handler = mask_text_events;
    next_handler = QAccessible::installUpdateHandler(own_handler);
}

void set_role(QWidget* widget, const QString& role) {
    widget->setProperty(ROLE, role);
    // An interface made while the control was being built (its creation is
    // reported too) knows nothing of the role: the next one is made anew.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void set_selected(QWidget* widget, bool selected) {
    if (widget->property(SELECTED).toBool() == selected)
        return;
    widget->setProperty(SELECTED, selected);
    // These bits say which states changed, not their new values. Both are set because a tab shows
    // the selection as selected and a choice as checked. The value is read through state(), so the
    // property has to be written before the event goes out.
    QAccessible::State changed;
    changed.selected = true;
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

bool selected(const QWidget* widget) {
    return widget->property(SELECTED).toBool();
}

QString spoken(const QString& text) {
    static const QRegularExpression leading_dot(QStringLiteral("^[ \\t]*[·•][ \\t\u3000]*"),
                                                QRegularExpression::MultilineOption);
    static const QRegularExpression dot(QStringLiteral("[ \\t\u3000]*[·•][ \\t\u3000]*"));
    static const QRegularExpression range(QStringLiteral("(\\d)\\s*[–—]\\s*(\\d)"));
    static const QRegularExpression help(QStringLiteral("^\\?\\s+"));
    QString out = text;
    // The order matters: glyphs go first, so a dot that followed one now leads its line, and
    // leading dots go before the others turn into commas, or the line would open with a pause. "●
    // · A · B" becomes "A，B".
    out.remove(QChar(u'●')).remove(QChar(u'↑'));
    out.replace(leading_dot, QString());
    out.replace(dot, QStringLiteral("，"));
    out.replace(range, QStringLiteral("\\1到\\2"));
    // Needs a blank after the question mark, so a lone "?" stays.
    out.replace(help, QString());
    return out.trimmed();
}

} // namespace KitAccessible
