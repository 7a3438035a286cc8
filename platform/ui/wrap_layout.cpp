/*
 * Breaks items into lines and places them, with one routine doing both the measuring and the
 * placing. A parent asks for the height at some width, which runs that routine without moving
 * anything; setGeometry then runs it again and applies the result. Both runs must compute the same
 * widths and heights, or the items would not fit the height that was promised.
 */
#include "wrap_layout.h"

#include "ui/ui.h"

#include <QWidget>

#include <algorithm>

namespace {

// A layout item says 0 for a control that ignores its width (a label that
// elides): here it is the control's own preferred width.
int preferred_width(const QLayoutItem* item) {
    const QWidget* widget = item->widget();
    if (!widget)
        return item->sizeHint().width();
    return std::clamp(widget->sizeHint().width(), widget->minimumWidth(), widget->maximumWidth());
}

// An item without a usable height for this width, one that answers 0 or less, gets the height of
// its size hint.
int height_at(const QLayoutItem* item, int width) {
    const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : -1;
    return height > 0 ? height : item->sizeHint().height();
}

} // namespace

WrapLayout::WrapLayout(QWidget* parent, int spacing, int line_spacing)
    : QLayout(parent), spacing_(spacing), line_spacing_(line_spacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
    // The layout owns its items. takeAt gives one up to the caller and answers null once the list
    // is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* WrapLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize WrapLayout::minimumSize() const {
    QSize size;
    // The widest item decides, not the sum, because each item can have a line to itself.
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapLayout::sizeHint() const {
    // The preferred size is everything on one line: widths 80 and 60 with spacing 10 ask for 150.
    // Empty items, such as hidden widgets, take neither room nor spacing.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? spacing_ : 0) + preferred_width(item);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Lays the items out line by line in `rect` (placing them when `apply`) and
// answers the height they take.
int WrapLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // At least 1, so that a rectangle narrower than its margins gives no negative widths.
    const int width = std::max(1, area.width());
    int y = area.y();
    QList<QLayoutItem*> line;
    int line_width = 0;
    int line_height = 0;
    const auto place_line = [&] {
        int x = area.x();
        for (QLayoutItem* item : line) {
            const int w = std::min(width, preferred_width(item));
            const int h = height_at(item, w);
            // The trailing control of a row that fits stays at the row's end.
            if (last_to_end_ && item == items_.last() && line.size() > 1)
                x = area.x() + width - w;
            // Half the spare height goes above the item: one 20 high on a line of 30 starts 5
            // lower.
            if (apply)
                item->setGeometry(QRect(x, y + (line_height - h) / 2, w, h));
            x += w + spacing_;
        }
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const int w = std::min(width, preferred_width(item));
        const int h = height_at(item, w);
        // In a width of 200 with spacing 10, items of 120 and 50 take 180; a third of 40 would
        // need 230 and starts a new line. The first item on a line is taken without this test, so
        // a line is never left empty.
        if (!line.isEmpty() && line_width + spacing_ + w > width) {
            place_line();
            y += line_height + line_spacing_;
            line.clear();
            line_width = 0;
            line_height = 0;
        }
        line_width += (line.isEmpty() ? 0 : spacing_) + w;
        line_height = std::max(line_height, h);
        line << item;
    }
    // The loop places a line only when the next one starts, so the last is placed here.
    if (!line.isEmpty())
        place_line();
    // y is the top of the last line here. Two lines of 30 with a line spacing of 8 give 38 + 30 =
    // 68, plus the margins; without items only the margins remain.
    return y + line_height - area.y() + contentsMargins().top() + contentsMargins().bottom();
}

QWidget* wrap_row(QWidget* parent, int spacing) {
    auto* row = new QWidget(parent);
    (new WrapLayout(row, spacing))->set_last_to_end(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the parent's layout that the row's height depends on the width it is given.
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    Ui::append(parent, row);
    return row;
}
