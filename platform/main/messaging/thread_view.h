#pragma once

#include "ui/lazy_list.h"

// The column of a chat thread. Each control in it carries a key and the
// record it was built from; showing a new list keeps every control whose key
// and record are unchanged. Only the rows in and near the viewport are
// controls: opening a long thread, or putting an older page in front, costs
// what is on screen, not the whole thread.
class ThreadView : public LazyList {
    Q_OBJECT
public:
    using Item = LazyList::Row;

    explicit ThreadView(QWidget* parent = nullptr) : LazyList(parent) {
        setObjectName(QStringLiteral("thread"));
        set_spacing(SPACING);
    }

    // Makes the view show `items`, in this order.
    void show_items(QList<Item> items) { show_rows(std::move(items)); }

    static constexpr int SPACING = 6;
};
