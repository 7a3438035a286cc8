#include "ui.h"

#include "ui/lazy_list.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>

#include <algorithm>

namespace {

// An empty page laid out like `old`, hidden until it has been filled.
QWidget* fresh_page(QWidget* old) {
    auto* page = new QWidget(old->parentWidget());
    page->setObjectName(old->objectName());
    page->hide();
    auto* layout = new QVBoxLayout(page);
    if (const QLayout* before = old->layout()) {
        layout->setContentsMargins(before->contentsMargins());
        layout->setSpacing(before->spacing());
    }
    // Lookups walk children in order: they meet the new page's controls first.
    page->lower();
    // Laid out first at the width it will have: a fresh widget's default
    // size would wrap every text narrowly, only to lay it all out again.
    page->setGeometry(old->geometry());
    return page;
}

// Whether a builder left `widget` on show inside `root`. A page built a
// moment ago may not be shown yet, so Qt's own visibility would miss it.
bool shown_in(const QWidget* widget, const QWidget* root) {
    for (; widget && widget != root; widget = widget->parentWidget())
        if (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden())
            return false;
    return widget == root;
}

// What a screen reader calls a control: a rebuilt control is found again by it.
QString spoken_name(QWidget* widget) {
    QString name;
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget))
        name = face->text(QAccessible::Name);
    if (const auto* edit = qobject_cast<QLineEdit*>(widget); edit && name.isEmpty())
        name = edit->placeholderText();
    return name;
}

} // namespace

QList<QWidget*> Ui::view_parts() const {
    QList<QWidget*> parts;
    for (QWidget* part : {page.data(), composer.data(), header_actions.data()})
        if (part)
            parts << part;
    return parts;
}

QList<QWidget*> Ui::focus_stops(bool fields) const {
    QList<QWidget*> stops;
    for (QWidget* part : view_parts())
        for (QWidget* widget : part->findChildren<QWidget*>())
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
                shown_in(widget, part) && (fields || !qobject_cast<QLineEdit*>(widget)))
                stops << widget;
    return stops;
}

QString Ui::focused_control() const {
    QWidget* focused = window()->focusWidget();
    if (!focused)
        return {};
    for (QWidget* part : view_parts())
        if (part->isAncestorOf(focused))
            return spoken_name(focused);
    return {};
}

void Ui::focus_first_control() {
    // On a phone a focused field would open the keyboard unasked.
    const QList<QWidget*> stops = focus_stops(!mobile());
    if (!stops.isEmpty())
        stops.first()->setFocus(Qt::OtherFocusReason);
}

void Ui::refocus(const QString& name) {
    for (QWidget* stop : focus_stops(true))
        if (spoken_name(stop) == name) {
            stop->setFocus(Qt::OtherFocusReason);
            return;
        }
    focus_first_control();
}

void Ui::lay_out_page() {
    for (QWidget* level : {page.data(), page_frame.data()})
        if (level && level->layout())
            level->layout()->activate();
    if (scroller) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(scroller, &request);
    }
}

void Ui::keep_under_page(QWidget* content) {
    auto* frame = page_frame ? qobject_cast<QBoxLayout*>(page_frame->layout()) : nullptr;
    if (!frame || !page) {
        append(page, content);
        return;
    }
    content->setParent(page_frame);
    frame->insertWidget(frame->indexOf(page) + 1, content);
}

void Ui::rebuild_page(const std::function<void()>& build) {
    if (!page || !page_frame) {
        build();
        return;
    }
    // Controls added to a shown container are each shown and laid out on
    // their own; built into a hidden page, the page is polished, laid out and
    // shown in one pass. The old page leaves as one piece: moving its rows
    // out one by one would restyle every control on it.
    // The focus comes back to the control of the same name; let go of it
    // meanwhile, or hiding the old page hands it to the header's first button.
    const QString focused = focused_control();
    if (!focused.isEmpty())
        window()->focusWidget()->clearFocus();
    QWidget* old = page;
    QWidget* next = fresh_page(old);
    old->hide();
    if (auto* frame = qobject_cast<QBoxLayout*>(page_frame->layout())) {
        const int at = frame->indexOf(old);
        frame->removeWidget(old);
        frame->insertWidget(std::max(0, at), next);
    }
    old->deleteLater();
    page = next;
    kept_before_ = std::exchange(kept_now_, {});
    build();
    kept_before_.clear();
    // Rows take their final size while still hidden, so showing them does
    // not lay each out at a widget's default size first.
    if (QLayout* layout = next->layout())
        layout->activate();
    next->show();
    if (!focused.isEmpty())
        refocus(focused);
}

QWidget* Ui::kept(QWidget* parent, const QString& key,
                  const std::function<QWidget*(QWidget*)>& build) {
    QPointer<QWidget> row = kept_before_.take(key);
    if (row) {
        // Qt hides a widget that changes parent; one that its builder left on
        // show is shown again, which takes effect with its new page.
        const bool shown = !row->isHidden();
        append(parent, row);
        if (shown)
            row->show();
    } else {
        row = build(parent);
    }
    if (row)
        kept_now_.insert(key, row);
    return row;
}

LazyList* Ui::lazy_list(QWidget* parent, const QString& key) {
    QWidget* list = kept(parent, QStringLiteral("lazy list|") + key, [](QWidget* parent) {
        auto* made = new LazyList(parent);
        append(parent, made);
        return made;
    });
    const QLayout* column = parent->layout();
    static_cast<LazyList*>(list)->set_spacing(column ? std::max(0, column->spacing()) : 0);
    return static_cast<LazyList*>(list);
}
