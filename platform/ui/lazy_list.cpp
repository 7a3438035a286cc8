/*
 * Keeps controls only for rows near the viewport and places them itself. show_rows matches new
 * rows to old ones by key; arrange then walks the rows from the top, adding up known or estimated
 * heights, builds and measures those in the wanted span and releases the others unless they hold
 * the focus. Scrolling, resizing, moving, showing and layout requests all lead back to arrange,
 * which runs again when its own changes trigger it. The sum of heights is kept in total_, which
 * outer layouts read through Placement.
 */
#include "lazy_list.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace {

// Holds the rows for the builders, which append what they make to their
// parent's layout; the list places the rows itself. Layouts above ask a
// widget's layout for its sizes: the list's own answer.
class Placement : public QLayout {
public:
    // Passing the list to QLayout installs this as its layout. Without a size constraint the
    // layout does not force a minimum size on the list.
    explicit Placement(LazyList* list) : QLayout(list), list_(list) {
        setContentsMargins(0, 0, 0, 0);
        setSizeConstraint(QLayout::SetNoConstraint);
    }
    // Deletes the layout items only; the controls are children of the list. The loop ends because
    // takeAt answers null once nothing is left.
    ~Placement() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    QSize sizeHint() const override { return list_->sizeHint(); }
    QSize minimumSize() const override { return list_->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return list_->heightForWidth(width); }
    int minimumHeightForWidth(int width) const override { return heightForWidth(width); }
    // Only records the rectangle. Positions come from arrange_once, so placing items here as well
    // would compete with it.
    void setGeometry(const QRect& rect) override { QLayout::setGeometry(rect); }

private:
    LazyList* list_;
    QList<QLayoutItem*> items_;
};

constexpr int DEFAULT_ESTIMATE = 48;

} // namespace

// The size policy has to announce height-for-width too, or layouts above would not ask for the
// height at a given width.
LazyList::LazyList(QWidget* parent) : QWidget(parent) {
    new Placement(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LazyList::set_spacing(int spacing) {
    if (spacing_ == spacing)
        return;
    spacing_ = spacing;
    total_ = sum_heights(width());
    updateGeometry();
    arrange();
}

QWidget* LazyList::control(int index) const {
    return index >= 0 && index < rows_.size() ? rows_[index].widget.data() : nullptr;
}

QList<QWidget*> LazyList::controls() const {
    QList<QWidget*> out;
    for (const Entry& entry : rows_)
        if (entry.widget)
            out << entry.widget;
    return out;
}

int LazyList::index_of(const QObject* control) const {
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].widget == control)
            return int(i);
    return -1;
}

// Counts measured rows that brought no estimate of their own. Released rows still count, because
// release leaves their height in the entry. Before anything is measured the default stands in.
int LazyList::average() const {
    qint64 sum = 0;
    int measured = 0;
    for (const Entry& entry : rows_)
        if (entry.row.estimate == 0 && entry.height >= 0) {
            sum += entry.height;
            ++measured;
        }
    return measured ? int(sum / measured) : DEFAULT_ESTIMATE;
}

int LazyList::height_of(const Entry& entry, int width) const {
    Q_UNUSED(width);
    // Measured at another width, or before its row asked for another size:
    // the best guess there is until it is measured again.
    if (entry.height >= 0)
        return entry.height;
    return entry.row.estimate > 0 ? entry.row.estimate : average_hint_;
}

// Reuses the height while the width matches; otherwise the entry must have a control. A control
// without height-for-width, or one that answers a negative height, is asked for its size hint, and
// its own minimum and maximum limit the result.
int LazyList::measure(Entry& entry, int width) {
    if (entry.height >= 0 && entry.width == width)
        return entry.height;
    QWidget* widget = entry.widget;
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    if (height < 0)
        height = widget->sizeHint().height();
    height = std::clamp(height, widget->minimumHeight(), widget->maximumHeight());
    entry.width = width;
    entry.height = height;
    return height;
}

// At the current width the stored total is exact enough to answer at once. Other widths get a sum
// of last known heights and estimates, since measuring here would need controls that may not
// exist.
int LazyList::heightForWidth(int width) const {
    return width == this->width() ? total_ : sum_heights(width);
}

// Each row adds its height and one gap, and the last gap is taken off: three rows of 40 with
// spacing 8 give 144 - 8 = 136. An empty list would go negative, hence the floor at 0.
int LazyList::sum_heights(int width) const {
    qint64 height = 0;
    for (const Entry& entry : rows_)
        height += height_of(entry, width) + spacing_;
    return int(std::max<qint64>(0, height - spacing_));
}

QSize LazyList::sizeHint() const {
    return {hint_width_, total_};
}

QSize LazyList::minimumSizeHint() const {
    return {minimum_width_, 0};
}

void LazyList::remember_widths() {
    // Layouts ask for these over and over: measured once per arrangement,
    // from the controls alone.
    int hint = 0;
    int minimum = 0;
    for (const Entry& entry : std::as_const(rows_))
        if (entry.widget) {
            hint = std::max(hint, entry.widget->sizeHint().width());
            minimum = std::max(minimum, entry.widget->minimumSizeHint().width());
        }
    hint_width_ = hint;
    minimum_width_ = minimum;
}

void LazyList::clear() {
    show_rows({});
}

// A kept row takes over the old control and its measurements, but its build function and estimate
// are the new ones. If two new rows share a key, the first match takes the control and the second
// builds its own.
void LazyList::show_rows(QList<Row> rows) {
    built_ = 0;
    QHash<QString, qsizetype> before;
    before.reserve(rows_.size());
    for (qsizetype i = 0; i < rows_.size(); ++i)
        before.insert(rows_[i].row.key, i);
    QList<Entry> next;
    next.reserve(rows.size());
    for (Row& row : rows) {
        Entry entry{std::move(row), nullptr, -1, -1};
        if (const auto found = before.constFind(entry.row.key); found != before.constEnd()) {
            Entry& old = rows_[*found];
            if (old.row.tag == entry.row.tag && old.row.content == entry.row.content) {
                entry.widget = std::exchange(old.widget, nullptr);
                entry.width = old.width;
                entry.height = old.height;
            }
        }
        next.append(std::move(entry));
    }
    // Whatever still has a control here was not taken over by a new row.
    for (Entry& old : rows_)
        if (old.widget)
            release(old);
    rows_ = std::move(next);
    // The average must be set before the sum, which uses it for rows with neither a height nor an
    // estimate.
    average_hint_ = average();
    total_ = sum_heights(width());
    arrange();
    updateGeometry();
}

// Follows the nearest scroll area among the ancestors. The old area is unhooked before the new one
// is connected, so a list moved elsewhere no longer reacts to its former scroll bar.
void LazyList::find_area() {
    QScrollArea* area = nullptr;
    for (QWidget* level = parentWidget(); level && !area; level = level->parentWidget())
        area = qobject_cast<QScrollArea*>(level);
    if (area == area_)
        return;
    if (area_) {
        area_->verticalScrollBar()->disconnect(this);
        area_->viewport()->removeEventFilter(this);
    }
    area_ = area;
    if (!area_)
        return;
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { arrange(); });
    area_->viewport()->installEventFilter(this);
}

// The viewport's top edge in the list's coordinates: a list scrolled up so that it starts at y =
// -300 gives 300. It is negative while the list starts below that edge.
int LazyList::visible_top() const {
    if (!area_ || !area_->viewport()->isAncestorOf(this))
        return 0;
    return -mapTo(area_->viewport(), QPoint()).y();
}

// Without a scroll area the span has no lower end, so all rows are built. Otherwise the reach is
// half the viewport but at least REACH: 800 high gives 400 on either side, 300 high gives 240.
std::pair<int, int> LazyList::wanted_span() const {
    if (!area_ || !area_->viewport()->isAncestorOf(this))
        return {0, std::numeric_limits<int>::max()};
    const int top = visible_top();
    const int seen = area_->viewport()->height();
    const int reach = std::max(REACH, seen / 2);
    return {top - reach, top + seen + reach};
}

bool LazyList::holds_focus(const QWidget* widget) const {
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == widget || widget->isAncestorOf(focused));
}

// The build function must return a control. It may already have parented it and added it to the
// layout, so both are done only where missing. Old measurements are dropped because they belong to
// an earlier control.
void LazyList::build(Entry& entry) {
    QWidget* widget = entry.row.build(this);
    ++built_;
    entry.widget = widget;
    entry.width = -1;
    entry.height = -1;
    if (widget->parentWidget() != this)
        widget->setParent(this);
    if (layout()->indexOf(widget) < 0)
        layout()->addWidget(widget);
    widget->installEventFilter(this);
}

void LazyList::release(Entry& entry) {
    QWidget* widget = std::exchange(entry.widget, nullptr);
    // Goes at the end of the frame: a button may be taken out by its own press.
    widget->removeEventFilter(this);
    widget->hide();
    widget->deleteLater();
}

// Placing rows, settling and moving the scroll bar can all call back in here. Such a call only
// asks for another pass, and four passes at most keep sizes that go on changing each other from
// looping forever.
void LazyList::arrange() {
    if (arranging_) {
        again_ = true;
        return;
    }
    arranging_ = true;
    for (int pass = 0; pass < 4; ++pass) {
        again_ = false;
        arrange_once();
        if (!again_)
            break;
    }
    arranging_ = false;
}

// A hidden list builds nothing; showEvent catches up.
void LazyList::arrange_once() {
    if (!isVisible())
        return;
    find_area();
    QScrollBar* bar = area_ ? area_->verticalScrollBar() : nullptr;
    // Read before any row changes height, as the range may be different afterwards.
    const bool at_end = bar && bar->maximum() > 0 && bar->value() == bar->maximum();
    const int width = this->width();
    const auto [from, to] = wanted_span();
    const int seen_top = visible_top();
    average_hint_ = average();
    int y = 0;
    int shift = 0;
    bool made = false;
    for (Entry& entry : rows_) {
        int height = height_of(entry, width);
        // A row of height 0 counts as 1 pixel here, so it can still fall inside the span and be
        // built.
        const bool near = y < to && y + std::max(height, 1) > from;
        if (!near && entry.widget && !holds_focus(entry.widget))
            release(entry);
        if (near && !entry.widget) {
            build(entry);
            made = true;
        }
        if (entry.widget) {
            const int real = measure(entry, width);
            // Only rows that end above the visible top move the position: one guessed at 48 that
            // measures 60 adds 12 to the shift.
            if (y + height <= seen_top)
                shift += real - height;
            height = real;
            const QRect where(0, y, std::min(width, entry.widget->maximumWidth()), height);
            if (entry.widget->geometry() != where)
                entry.widget->setGeometry(where);
            if (entry.widget->isHidden())
                entry.widget->show();
        }
        y += height + spacing_;
    }
    if (made)
        keep_tab_order();
    remember_widths();
    const int total = std::max(0, y - spacing_);
    if (total == total_)
        return;
    total_ = total;
    updateGeometry();
    // The new range must be in place first, or setValue would be cut to the old maximum. A view
    // that was at the end stays there; otherwise a value of 900 with a shift of 12 becomes 912.
    if (shift != 0 || at_end) {
        settle();
        if (at_end)
            bar->setValue(bar->maximum());
        else
            bar->setValue(bar->value() + shift);
    }
}

void LazyList::settle() {
    // The scroll range has to take the new height before the position moves
    // by what changed above the viewport.
    if (!area_)
        return;
    QWidget* content = area_->widget();
    // Works outward from the list's parent to the area's content, so each layout sees the sizes
    // below it already updated. The request is then sent, not posted, so the scroll bar has its
    // new range on return.
    for (QWidget* level = parentWidget(); level; level = level->parentWidget()) {
        if (level->layout())
            level->layout()->activate();
        if (level == content)
            break;
    }
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(area_, &request);
}

void LazyList::keep_tab_order() {
    // A row built after the ones below it would come last in the focus chain.
    QWidget* previous = nullptr;
    for (const Entry& entry : std::as_const(rows_)) {
        if (!entry.widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, entry.widget);
        previous = entry.widget;
    }
}

// Scrolls to the row's estimated place first, which makes valueChanged build it, then corrects
// with the real geometry. With a 600-high viewport, a row at 2000 is reached from above by
// scrolling to 1700 and from below by scrolling to 2000. Answers null for an index out of range,
// and can do so while the list is hidden.
QWidget* LazyList::reveal(int index) {
    if (index < 0 || index >= rows_.size())
        return nullptr;
    if (!rows_[index].widget && area_ && isVisible()) {
        int y = 0;
        for (int i = 0; i < index; ++i)
            y += height_of(rows_[i], width()) + spacing_;
        const int origin = area_->widget() ? mapTo(area_->widget(), QPoint()).y() : 0;
        QScrollBar* bar = area_->verticalScrollBar();
        const int seen = area_->viewport()->height();
        bar->setValue(y + origin < bar->value() ? y + origin : y + origin - seen / 2);
    }
    if (!rows_[index].widget)
        arrange();
    QWidget* widget = rows_[index].widget;
    if (widget && area_)
        area_->ensureWidgetVisible(widget, 0, 0);
    return widget;
}

// Passes over rows that are disabled or take no tab focus, trying 20 at most so that a long run of
// them does not get built for one key press.
void LazyList::step_focus(int from, int direction) {
    constexpr int LOOK_AHEAD = 20;
    for (int at = from + direction, tried = 0; at >= 0 && at < rows_.size() && tried < LOOK_AHEAD;
         at += direction, ++tried) {
        QWidget* widget = reveal(at);
        if (widget && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) {
            widget->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool LazyList::event(QEvent* event) {
    switch (event->type()) {
    // Clearing only the width forces a new measurement, while the old height still serves as the
    // guess for the walk.
    case QEvent::LayoutRequest:
        // A row asks for another size.
        for (Entry& entry : rows_)
            if (entry.widget)
                entry.width = -1;
        arrange();
        break;
    case QEvent::ParentChange:
        find_area();
        break;
    case QEvent::Move:
        arrange();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// The viewport's events are only observed. Key presses are caught on the row controls themselves,
// and arrow keys may carry KeypadModifier, so that one is let through. Once the row is known the
// key is consumed, even if no neighbour can take the focus.
bool LazyList::eventFilter(QObject* watched, QEvent* event) {
    if (area_ && watched == area_->viewport()) {
        if (event->type() == QEvent::Resize)
            arrange();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
        return false;
    if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down)
        return false;
    const int at = index_of(watched);
    if (at < 0)
        return false;
    step_focus(at, key->key() == Qt::Key_Down ? 1 : -1);
    return true;
}

void LazyList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void LazyList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    arrange();
}
