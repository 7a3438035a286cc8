#include "thread_view.h"

#include <QSet>
#include <QVBoxLayout>

ThreadView::ThreadView(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("thread"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
}

int ThreadView::count() const {
    return layout_->count();
}

void ThreadView::clear() {
    show_items({});
}

void ThreadView::show_items(const QList<Item>& items) {
    built_ = 0;
    QHash<QString, Shown> next;
    next.reserve(items.size());
    QList<QWidget*> order;
    order.reserve(items.size());
    for (const Item& item : items) {
        auto kept = shown_.find(item.key);
        if (kept != shown_.end() && kept->widget && kept->content == item.content) {
            order << kept->widget;
            next.insert(item.key, *kept);
            shown_.erase(kept);
            continue;
        }
        QWidget* widget = item.build(this);
        // Made inside a view already on screen, a control waits to be shown.
        widget->show();
        ++built_;
        order << widget;
        next.insert(item.key, Shown{item.content, widget});
    }
    // What is no longer shown goes at the end of the frame: a button may be
    // taken out by its own press.
    for (const Shown& gone : std::as_const(shown_)) {
        if (!gone.widget)
            continue;
        layout_->removeWidget(gone.widget);
        gone.widget->hide();
        gone.widget->deleteLater();
    }
    shown_ = std::move(next);

    // Controls that are already in place stay; only the others move.
    for (int at = 0; at < order.size(); ++at) {
        QWidget* wanted = order[at];
        QLayoutItem* there = layout_->itemAt(at);
        if (there && there->widget() == wanted)
            continue;
        layout_->removeWidget(wanted);
        layout_->insertWidget(at, wanted);
    }
    while (layout_->count() > order.size())
        delete layout_->takeAt(order.size());
}
