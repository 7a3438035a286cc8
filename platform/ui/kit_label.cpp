/*
 * Measures and paints plain text that wraps, elides or keeps its natural size, with an optional
 * box behind it and a second detail line below. One-line sizes come from a cache shared by the
 * program, wrapped ones from a short list in the label, which is dropped when text or font has
 * changed. The size hints add the same margins that paintEvent() takes off again, and wrapped text
 * is measured with the options it is painted with.
 */
#include "kit_label.h"

#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

QSizeF one_line_size(const QString& text, const QFont& font) {
    // A render builds the same texts again and again (every sync rebuilds
    // the page): their one-line sizes are measured once and shared, so
    // rebuilt controls skip text shaping until they paint. The key holds
    // what a kit font varies by, cheaper to build than QFont::key().
    static QHash<QString, QSizeF> known;
    constexpr qsizetype LIMIT = 8192;
    QString key = text;
    // Closes off the text, so that its end cannot run into the font's values behind it. The
    // family, the other part of varying length, comes last.
    key += QChar(0);
    key += QChar(char16_t(font.pixelSize() & 0xffff));
    key += QChar(char16_t(font.weight()));
    // Italic takes the lowest bit and the letter spacing, in quarters, the eight above it: italic
    // with a spacing of 0.5 gives 2, shifted to 4, plus 1 = 5.
    key += QChar(char16_t((font.italic() ? 1 : 0) | (int(font.letterSpacing() * 4) & 0xff) << 1));
    key += font.family();
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    // Emptying the whole table bounds its memory without tracking use; the sizes still needed are
    // measured again. The table has no lock, so callers must share one thread.
    if (known.size() >= LIMIT)
        known.clear();
    known.insert(key, size);
    return size;
}

namespace {

// Used for measuring and painting alike, so both break lines at the same places.
QTextOption wrapping(Qt::Alignment alignment) {
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// QTextLayout keeps a '\n' on its line; painting breaks there, so the
// measure must too.
QString with_line_breaks(QString text) {
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

} // namespace

KitLabel::KitLabel(const QString& text, Mode mode, QWidget* parent)
    : QLabel(text, parent), mode_(mode) {
    // Markup in the text would otherwise be detected and laid out as rich text, which the measures
    // here do not follow.
    setTextFormat(Qt::PlainText);
    if (mode_ == Mode::Wrap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    } else if (mode_ == Mode::Elide) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
}

void KitLabel::forget_if_changed() const {
    // Checked on demand, so a changed text or font needs no hook of its own. A size not yet
    // measured counts as empty, and so does that of an empty text, which is looked up afresh at
    // every call.
    if (!natural_.isEmpty() && measured_text_ == text() && measured_font_ == font())
        return;
    measured_text_ = text();
    measured_font_ = font();
    wrapped_.clear();
    multi_line_ = text().contains(u'\n');
    natural_ = multi_line_ ? wrapped_size(QWIDGETSIZE_MAX) : natural_size(text(), font());
}

QSizeF KitLabel::natural_size(const QString& text, const QFont& font) {
    return one_line_size(text, font);
}

QSizeF KitLabel::text_size(qreal width) const {
    forget_if_changed();
    // Most labels fit on one line: no need to lay the text out for that.
    if (width < 0 || (!multi_line_ && natural_.width() <= width))
        return natural_;
    for (const Measure& known : wrapped_)
        if (known.width == width)
            return known.size;
    const QSizeF size = wrapped_size(width);
    // Layouts tend to ask for the same few widths in turn; four are kept and the oldest makes
    // room.
    if (wrapped_.size() >= 4)
        wrapped_.removeFirst();
    wrapped_.append({width, size});
    return size;
}

QSizeF KitLabel::wrapped_size(qreal width) const {
    QTextLayout layout(with_line_breaks(text()), font());
    layout.setTextOption(wrapping(alignment()));
    const QFontMetricsF metrics(font());
    qreal height = 0;
    qreal widest = 0;
    int lines = 0;
    layout.beginLayout();
    // Lines as painting stacks them: a line's own height (a fallback font
    // may make it taller than this font's) and the leading between lines.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The leading goes between lines and not above the first: three lines of 20 with a leading
        // of 2 make 64.
        height += (lines++ > 0 ? metrics.leading() : 0) + line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSizeF(widest, std::max(height, metrics.height()));
}

int KitLabel::horizontal_margins() const {
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin();
}

QSize KitLabel::with_margins(QSizeF text) const {
    const QMargins m = contentsMargins();
    // Rounds up so that no fraction of a glyph is cut: text 40.2 wide with 8 of margin on either
    // side makes 57.
    return QSize(int(std::ceil(text.width())) + horizontal_margins(),
                 int(std::ceil(text.height())) + m.top() + m.bottom() + 2 * margin());
}

int KitLabel::heightForWidth(int width) const {
    if (mode_ != Mode::Wrap)
        return QLabel::heightForWidth(width);
    return with_margins(text_size(std::max(1, width - horizontal_margins()))).height();
}

QSize KitLabel::sizeHint() const {
    ensurePolished();
    return with_margins(pair_size(text_size(-1)));
}

QSize KitLabel::minimumSizeHint() const {
    ensurePolished();
    if (mode_ == Mode::Natural)
        return sizeHint();
    // One line high and as narrow as the layout likes: wrapping or the
    // ellipsis takes care of the rest.
    return with_margins(QSizeF(0, pair_size(QSizeF(0, QFontMetricsF(font()).height())).height()));
}

void KitLabel::set_color(const QColor& color) {
    if (color_ == color)
        return;
    color_ = color;
    update();
}

QColor KitLabel::color() const {
    // A colour that was set holds in the disabled state too; without one the palette follows the
    // state.
    return color_ ? *color_
                  : palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                    foregroundRole());
}

void KitLabel::set_box(const StyleBox& box) {
    box_ = box;
    // The padding becomes the contents margins, which with_margins() adds to the hints and
    // contentsRect() leaves out when painting.
    setContentsMargins(box.pad, box.pad, box.pad, box.pad);
    update();
}

void KitLabel::set_detail(const QString& detail, const QFont& font, const QColor& color) {
    detail_ = detail;
    detail_font_ = font;
    detail_color_ = color;
    detail_size_ = natural_size(detail, font);
    // Screen readers get both lines this way. The name is built from the text as it stands now, so
    // set the text first.
    setAccessibleName(text() + QStringLiteral("，") + detail);
    updateGeometry();
    update();
}

QSizeF KitLabel::pair_size(QSizeF first) const {
    if (detail_.isEmpty())
        return first;
    const QSizeF second = detail_size_;
    // Lines of 80 × 20 and 120 × 16 make a pair 120 wide and 36 plus the gap high.
    return QSizeF(std::max(first.width(), second.width()),
                  first.height() + DETAIL_GAP + second.height());
}

void KitLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (box_)
        box_->paint(painter, QRectF(rect()));
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    painter.setPen(color());
    painter.setFont(font());
    if (mode_ == Mode::Wrap) {
        painter.drawText(QRectF(area), text(), wrapping(alignment()));
        return;
    }
    const QString shown = mode_ == Mode::Elide
                              ? fontMetrics().elidedText(text(), Qt::ElideRight, area.width())
                              : text();
    if (detail_.isEmpty()) {
        painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
        return;
    }
    const int first = fontMetrics().height();
    const int flags =
        int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine;
    const QFontMetrics detail_metrics(detail_font_);
    // Centres the two lines and their gap as one block, whatever the label's vertical alignment.
    const int top = area.top() + (area.height() - first - DETAIL_GAP - detail_metrics.height()) / 2;
    painter.drawText(QRect(area.left(), top, area.width(), first), flags, shown);
    painter.setFont(detail_font_);
    painter.setPen(detail_color_);
    painter.drawText(
        QRect(area.left(), top + first + DETAIL_GAP, area.width(), detail_metrics.height()), flags,
        detail_metrics.elidedText(detail_, Qt::ElideRight, area.width()));
}
