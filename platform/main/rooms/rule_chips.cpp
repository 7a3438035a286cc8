#include "rule_chips.h"

#include "ui/palette.h"
#include "ui/style_box.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor CHIP_IDLE(0xf1, 0xf4, 0xfa);
const QColor CHIP_HOVER(0xe6, 0xeb, 0xf6);
constexpr int CHIP_RADIUS = 10;
constexpr int CHIP_PAD = 7;

} // namespace

RuleChip::RuleChip(const QString& text, bool mobile, QWidget* parent)
    : QPushButton(text, parent), hover_look_(!mobile) {
    setCheckable(true);
    // One of a set: what assistive tools call a radio button.
    setAutoExclusive(true);
    setMinimumHeight(height_hint());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover, hover_look_);
    if (mobile)
        setFocusPolicy(Qt::NoFocus);
}

QSize RuleChip::sizeHint() const {
    ensurePolished();
    const int width = std::ceil(fontMetrics().horizontalAdvance(text()));
    return QSize(width + 2 * CHIP_PAD, height_hint());
}

// The chip may be narrower than its text: the text is then cut.
QSize RuleChip::minimumSizeHint() const {
    return QSize(2 * CHIP_PAD + fontMetrics().horizontalAdvance(QStringLiteral("…")),
                 height_hint());
}

bool RuleChip::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void RuleChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = isChecked() ? Palette::BLUE : CHIP_IDLE;
    if (!isChecked() && hover_look_ && underMouse())
        fill = CHIP_HOVER;
    StyleBox box(fill, CHIP_RADIUS, CHIP_PAD);
    if (hasFocus())
        box.border = Palette::FOCUS_RING;
    const QRect chip(0, (height() - HEIGHT) / 2, width(), std::min(height(), int(HEIGHT)));
    box.paint(painter, QRectF(chip));
    painter.setPen(isChecked() ? Palette::WHITE : Palette::INK);
    painter.setFont(font());
    const QRect inner = chip.adjusted(CHIP_PAD, 0, -CHIP_PAD, 0);
    painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, inner.width()));
}

RuleGroup::RuleGroup(const QString& title, const QStringList& items, const QFont& caption_font,
                     const QFont& chip_font, bool mobile, QWidget* parent)
    : QWidget(parent), title_(title), caption_(new QLabel(title, this)), grid_(new QWidget(this)),
      layout_(new QGridLayout(grid_)), group_(new QButtonGroup(this)), mobile_(mobile) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    caption_->setFont(caption_font);
    column->addWidget(caption_);
    column->addWidget(grid_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setHorizontalSpacing(COLUMN_GAP);
    // The touch areas above and below a phone's chips are the gap between their rows.
    layout_->setVerticalSpacing(mobile ? std::max(0, ROW_GAP - (RuleChip::TOUCH - RuleChip::HEIGHT))
                                       : ROW_GAP);
    group_->setExclusive(true);
    const QFontMetricsF metrics(chip_font);
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto* chip = new RuleChip(items[i], mobile, grid_);
        chip->setFont(chip_font);
        chip->setAccessibleName(title + u'，' + items[i]);
        group_->addButton(chip, int(i));
        chips_ << chip;
        cell_width_ =
            std::max(cell_width_, int(std::ceil(metrics.horizontalAdvance(items[i]))) + CELL_PAD);
    }
    // The change itself counts, not the click: an assistive tool's "toggle"
    // checks a chip without clicking it.
    connect(group_, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        fix_tab_stops();
        if (!checked || showing_)
            return;
        toggled_now_ = true;
        QTimer::singleShot(0, this, [this] { toggled_now_ = false; });
        chosen(index);
    });
    // Pressing the chosen chip again changes nothing, but still answers.
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        if (!std::exchange(toggled_now_, false))
            chosen(index);
    });
    fix_tab_stops();
    fit(parent ? parent->width() : 0);
}

void RuleGroup::chosen(int index) {
    caption_->setText(title_);
    if (pressed)
        pressed(index);
}

// Tab reaches a group once, at its chosen chip (the first when none is);
// the arrow keys move within it. On a phone no chip takes the focus (Qt
// would give the chosen one Tab of its own).
void RuleGroup::fix_tab_stops() {
    const int stop = std::max(0, selected());
    for (qsizetype i = 0; i < chips_.size(); ++i)
        chips_[i]->setFocusPolicy(mobile_     ? Qt::NoFocus
                                  : i == stop ? Qt::StrongFocus
                                              : Qt::ClickFocus);
}

int RuleGroup::fit_columns(int grid_width, int cell_width, int items) {
    if (items <= 0)
        return 0;
    const int across = std::clamp((grid_width + COLUMN_GAP) / (cell_width + COLUMN_GAP), 1, items);
    const int rows = (items + across - 1) / across;
    return (items + rows - 1) / rows;
}

void RuleGroup::fit(int width) {
    const int columns = fit_columns(width, cell_width_, int(chips_.size()));
    if (columns == columns_ || columns == 0)
        return;
    for (int c = 0; c < std::max(columns, columns_); ++c)
        layout_->setColumnStretch(c, c < columns ? 1 : 0);
    columns_ = columns;
    for (RuleChip* chip : chips_)
        layout_->removeWidget(chip);
    for (qsizetype i = 0; i < chips_.size(); ++i)
        layout_->addWidget(chips_[i], int(i) / columns, int(i) % columns);
}

void RuleGroup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit(event->size().width());
}

void RuleGroup::show_selected(int index) {
    // An exclusive group keeps one chip checked; showing none needs it off for a moment.
    showing_ = true;
    group_->setExclusive(false);
    for (qsizetype i = 0; i < chips_.size(); ++i)
        chips_[i]->setChecked(i == index);
    group_->setExclusive(true);
    showing_ = false;
    fix_tab_stops();
}

int RuleGroup::selected() const {
    return group_->checkedId();
}
