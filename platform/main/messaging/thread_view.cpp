#include "thread_view.h"

#include <QEvent>
#include <QHash>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <variant>

namespace {

// A block's column. Layouts above it ask for its height at more than one
// width in a pass (with and without the scroll bar, say), and a box layout
// remembers only the last one: every pass would measure every row again.
// This one remembers each width until something in it changes.
class BlockColumn : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    void invalidate() override {
        heights_.clear();
        minimums_.clear();
        QVBoxLayout::invalidate();
    }
    int heightForWidth(int width) const override {
        return remembered(heights_, width, [&] { return QVBoxLayout::heightForWidth(width); });
    }
    int minimumHeightForWidth(int width) const override {
        return remembered(minimums_, width,
                          [&] { return QVBoxLayout::minimumHeightForWidth(width); });
    }

private:
    template <typename F> static int remembered(QHash<int, int>& cache, int width, F measure) {
        if (const auto known = cache.constFind(width); known != cache.constEnd())
            return *known;
        const int height = measure();
        cache.insert(width, height);
        return height;
    }
    mutable QHash<int, int> heights_;
    mutable QHash<int, int> minimums_;
};

} // namespace

ThreadView::ThreadView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("thread"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ThreadView::block_height(QWidget* block, int width) {
    const int height = block->heightForWidth(width);
    return height >= 0 ? height : block->sizeHint().height();
}

int ThreadView::heightForWidth(int width) const {
    int height = 0;
    for (const Block& block : blocks_)
        if (block.widget)
            height += block_height(block.widget, width) + SPACING;
    return std::max(0, height - SPACING);
}

QSize ThreadView::sizeHint() const {
    int width = 0;
    for (const Block& block : blocks_)
        if (block.widget)
            width = std::max(width, block.widget->sizeHint().width());
    return {width, heightForWidth(width)};
}

QSize ThreadView::minimumSizeHint() const {
    int width = 0;
    for (const Block& block : blocks_)
        if (block.widget)
            width = std::max(width, block.widget->minimumSizeHint().width());
    return {width, 0};
}

void ThreadView::place() {
    const int width = this->width();
    int y = 0;
    for (const Block& block : std::as_const(blocks_)) {
        if (!block.widget)
            continue;
        const QRect where(0, y, width, block_height(block.widget, width));
        if (block.widget->geometry() != where)
            block.widget->setGeometry(where);
        y += where.height() + SPACING;
    }
}

bool ThreadView::event(QEvent* event) {
    // A block whose rows changed size asks for this.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void ThreadView::resizeEvent(QResizeEvent* event) {
    place();
    QWidget::resizeEvent(event);
}

int ThreadView::count() const {
    int rows = 0;
    for (const Block& block : blocks_)
        rows += int(block.rows.size());
    return rows;
}

void ThreadView::clear() {
    show_items({});
}

bool ThreadView::matches(const Block& block, const QList<Item>& items, qsizetype at) const {
    if (!block.widget || at + block.rows.size() > items.size())
        return false;
    for (qsizetype i = 0; i < block.rows.size(); ++i) {
        const Shown& row = block.rows[i];
        const Item& item = items[at + i];
        if (!row.widget || row.key != item.key || row.tag != item.tag ||
            row.content != item.content)
            return false;
    }
    return true;
}

QWidget* ThreadView::new_block_widget() {
    // Filled while hidden, then shown once: controls added to a shown
    // container would each be shown and laid out on their own.
    auto* widget = new QWidget(this);
    widget->hide();
    auto* layout = new BlockColumn(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SPACING);
    return widget;
}

ThreadView::Block ThreadView::make_block(const QList<Item>& items, const QList<qsizetype>& run,
                                         QHash<QString, Shown>& loose) {
    Block block{new_block_widget(), {}};
    auto* layout = static_cast<QVBoxLayout*>(block.widget->layout());
    for (const qsizetype at : run) {
        const Item& item = items[at];
        const auto kept = loose.find(item.key);
        QWidget* widget = nullptr;
        if (kept != loose.end() && kept->widget && kept->tag == item.tag &&
            kept->content == item.content) {
            widget = kept->widget;
            widget->setParent(block.widget);
            layout->addWidget(widget);
            widget->show();
            loose.erase(kept);
        } else {
            widget = item.build(block.widget);
            ++built_;
        }
        block.rows.append({item.key, item.content, item.tag, widget});
    }
    return block;
}

void ThreadView::show_items(const QList<Item>& items) {
    built_ = 0;
    // A block whose leading rows are gone (the time line above the oldest
    // row, when older rows come in front of it) still serves from its second row.
    QSet<QString> wanted;
    wanted.reserve(items.size());
    for (const Item& item : items)
        wanted.insert(item.key);
    for (Block& block : blocks_) {
        qsizetype gone = 0;
        while (gone + 1 < block.rows.size() && !wanted.contains(block.rows[gone].key))
            ++gone;
        for (qsizetype i = 0; i < gone; ++i)
            if (QWidget* widget = block.rows[i].widget) {
                widget->hide();
                widget->deleteLater();
            }
        block.rows.remove(0, gone);
    }
    QHash<QString, qsizetype> by_first;
    for (qsizetype b = 0; b < blocks_.size(); ++b)
        if (!blocks_[b].rows.isEmpty())
            by_first.insert(blocks_[b].rows.first().key, b);

    // Whole blocks whose rows come again in the same order stay as they are;
    // the rows between them go into new blocks.
    QList<qsizetype> kept_blocks;
    QList<std::variant<qsizetype, QList<qsizetype>>> plan;
    QList<qsizetype> run;
    for (qsizetype at = 0; at < items.size();) {
        const qsizetype b = by_first.value(items[at].key, -1);
        if (b >= 0 && matches(blocks_[b], items, at)) {
            if (!run.isEmpty())
                plan.append(std::exchange(run, {}));
            plan.append(b);
            kept_blocks.append(b);
            at += blocks_[b].rows.size();
            continue;
        }
        run.append(at++);
        if (run.size() == BLOCK)
            plan.append(std::exchange(run, {}));
    }
    if (!run.isEmpty())
        plan.append(run);

    // Rows of the blocks that go may still serve a new block.
    const QSet<qsizetype> kept(kept_blocks.begin(), kept_blocks.end());
    QHash<QString, Shown> loose;
    for (qsizetype b = 0; b < blocks_.size(); ++b)
        if (!kept.contains(b))
            for (const Shown& row : std::as_const(blocks_[b].rows))
                loose.insert(row.key, row);

    QList<Block> next;
    next.reserve(plan.size());
    for (const auto& step : std::as_const(plan)) {
        if (const auto* b = std::get_if<qsizetype>(&step))
            next.append(blocks_[*b]);
        else
            next.append(make_block(items, std::get<QList<qsizetype>>(step), loose));
    }
    // What is no longer shown goes at the end of the frame: a button may be
    // taken out by its own press.
    for (qsizetype b = 0; b < blocks_.size(); ++b) {
        if (kept.contains(b) || !blocks_[b].widget)
            continue;
        blocks_[b].widget->hide();
        blocks_[b].widget->deleteLater();
    }
    blocks_ = std::move(next);

    // New blocks get their place and size while hidden, so showing one lays
    // out its rows once, at the width they keep.
    place();
    for (const Block& block : std::as_const(blocks_))
        if (block.widget->isHidden())
            block.widget->show();
    updateGeometry();
}
