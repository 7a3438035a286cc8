#include "ui.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>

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

} // namespace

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
