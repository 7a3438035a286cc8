/*
 * Measures and paints a push button without the native style. The kind picks a row of colours,
 * radius and padding, from which look() and text_color() choose by state. drawn_hint() is the
 * shared measure behind the size hints, the height for a width and the box's place in the widget.
 * wraps() decides whether text may take several lines; the measuring and the painting both ask it
 * and both break the text with wrapped_text(), so the height reserved is the height painted. The
 * press motion changes just the scale that paintEvent() applies.
 */
#include "kit_button.h"

#include "ui/kit_label.h"
#include "ui/palette.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

using Kind = KitButton::Kind;

struct Colours {
    QColor normal, hover, pressed, disabled;
    QColor text, disabled_text;
    QColor ring; // invalid: no focus ring
    int radius, pad;
};

// The tables are built at the first call and live to the end of the program, so the returned
// reference stays valid.
const Colours& colours(Kind kind) {
    static const QColor none = Qt::transparent;
    static const Colours primary{Palette::BLUE,
                                 Palette::PRIMARY_HOVER,
                                 Palette::PRIMARY_PRESSED,
                                 Palette::DISABLED,
                                 Palette::WHITE,
                                 Palette::MUTED,
                                 Palette::FOCUS_RING,
                                 12,
                                 10};
    static const Colours secondary{Palette::TINT,
                                   Palette::SECONDARY_HOVER,
                                   Palette::SECONDARY_PRESSED,
                                   Palette::DISABLED,
                                   Palette::BLUE,
                                   Palette::MUTED,
                                   Palette::FOCUS_RING,
                                   12,
                                   10};
    static const Colours icon{Palette::TINT,
                              Palette::SECONDARY_HOVER,
                              Palette::SECONDARY_PRESSED,
                              Palette::DISABLED,
                              Palette::BLUE,
                              Palette::MUTED,
                              Palette::FOCUS_RING,
                              12,
                              0};
    static const Colours menu{none,
                              Palette::TINT,
                              Palette::TINT,
                              none,
                              Palette::INK,
                              Palette::MUTED,
                              Palette::FOCUS_RING,
                              8,
                              4};
    // The one kind without a ring colour. Its box is transparent in every state, so just the icon
    // and text show.
    static const Colours tab{none, none, none, none, Palette::MUTED, Palette::MUTED, {}, 14, 4};
    static const Colours confirm{Palette::BLUE,
                                 Palette::BLUE,
                                 Palette::BLUE,
                                 Palette::BLUE,
                                 Palette::WHITE,
                                 Palette::WHITE,
                                 Palette::FOCUS_RING,
                                 10,
                                 8};
    // White at rising opacity over whatever lies behind: 36 of 255 is about 14 percent, 56 about
    // 22.
    static const Colours copy{QColor(255, 255, 255, 0),
                              QColor(255, 255, 255, 36),
                              QColor(255, 255, 255, 56),
                              QColor(255, 255, 255, 0),
                              Palette::WHITE,
                              Palette::WHITE,
                              Palette::WHITE,
                              10,
                              4};
    static const Colours plain{Palette::TINT,
                               Palette::TINT,
                               Palette::TINT,
                               Palette::TINT,
                               Palette::BLUE,
                               Palette::MUTED,
                               Palette::BLUE,
                               10,
                               8};
    switch (kind) {
    case Kind::Primary:
        return primary;
    case Kind::Secondary:
        return secondary;
    case Kind::Icon:
        return icon;
    case Kind::Menu:
        return menu;
    case Kind::Tab:
        return tab;
    case Kind::Confirm:
        return confirm;
    case Kind::Copy:
        return copy;
    case Kind::Plain:
        break;
    }
    return plain;
}

Kind kind_named(const QString& name) {
    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("primary"), Kind::Primary}, {QStringLiteral("secondary"), Kind::Secondary},
        {QStringLiteral("icon"), Kind::Icon},       {QStringLiteral("menu"), Kind::Menu},
        {QStringLiteral("tab"), Kind::Tab},         {QStringLiteral("confirm"), Kind::Confirm},
        {QStringLiteral("copy"), Kind::Copy}};
    // A name that is not in the table, or the empty one of an unset property, gives Plain.
    return kinds.value(name, Kind::Plain);
}

// The icon-to-text gap of a push button.
constexpr int ICON_GAP = 4;

} // namespace

KitButton::KitButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    // Preferred, not QPushButton's Minimum: a text button may be given less
    // than one line's width, and wraps.
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed, QSizePolicy::PushButton));
}

void KitButton::read_kind() {
    take_kind(kind_named(property("kit").toString()));
}

void KitButton::set_kind(const QString& name) {
    take_kind(kind_named(name));
}

// The padding differs between kinds, so a change can alter the size as well as the colours.
// Setting the same kind again costs no new layout.
void KitButton::take_kind(Kind kind) {
    if (kind == kind_)
        return;
    kind_ = kind;
    updateGeometry();
    update();
}

bool KitButton::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        // A wrapped text's hint depends on the width the button was just given. The layout is
        // asked again only while the height disagrees with the hint, so the exchange ends once
        // they match.
        if (wraps() && sizeHint().height() != height())
            updateGeometry();
        break;
    case QEvent::DynamicPropertyChange:
        read_kind();
        break;
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        if (hover_look_)
            update();
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}

// Disabled outranks pressed, and pressed outranks hover. The focus ring recolours the border, for
// which the size hint already reserves an edge, so gaining focus moves nothing.
StyleBox KitButton::look() const {
    const Colours& c = colours(kind_);
    QColor fill = c.normal;
    if (!isEnabled())
        fill = c.disabled;
    else if (isDown())
        fill = c.pressed;
    else if (hover_look_ && underMouse())
        fill = c.hover;
    StyleBox box(fill, c.radius, c.pad);
    if (hasFocus() && c.ring.isValid())
        box.border = c.ring;
    return box;
}

QColor KitButton::text_color() const {
    const Colours& c = colours(kind_);
    return isEnabled() ? c.text : c.disabled_text;
}

// An icon, a size set by set_drawn_size(), and the tab and menu kinds keep the text on one line.
bool KitButton::wraps() const {
    return !text().isEmpty() && icon().isNull() && !drawn_.isValid() && kind_ != Kind::Tab &&
           kind_ != Kind::Menu;
}

// Lines break at the text's spaces first; a piece still too long for its
// line is broken inside when drawn.
QString KitButton::wrapped_text(int text_width) const {
    const QFontMetrics metrics = fontMetrics();
    const QString all = text();
    if (metrics.horizontalAdvance(all) <= text_width)
        return all;
    QString out, line;
    // Each pass takes a run of spaces and the piece after it. With room for five equally wide
    // letters, "ab cd ef" first fills the line with "ab cd"; adding " ef" would make eight, so the
    // line is closed, the space dropped and "ef" starts the next. The empty-line test keeps an
    // overlong first piece from leaving a blank line above it.
    for (qsizetype i = 0; i < all.size();) {
        qsizetype word = i;
        while (word < all.size() && all[word].isSpace())
            ++word;
        qsizetype end = word;
        while (end < all.size() && !all[end].isSpace())
            ++end;
        const QString gap = all.mid(i, word - i);
        const QString piece = all.mid(word, end - word);
        if (!line.isEmpty() && metrics.horizontalAdvance(line + gap + piece) > text_width) {
            out += line + u'\n';
            line = piece;
        } else {
            line += gap + piece;
        }
        i = end;
    }
    return out + line;
}

// The width is that of the whole box, and a negative one asks for a single line. With a pad of 10
// the edge is 22, so a box 100 wide leaves 78 for text. Polishing comes first because the style
// may still change the font.
QSize KitButton::drawn_hint(int width) const {
    ensurePolished();
    // The border is drawn inside a 1-wide edge on every side, shown or not.
    const int edge = 2 * colours(kind_).pad + 2;
    // As QFontMetrics rounds, from the shared measure.
    int text_width = text().isEmpty() ? 0 : qRound(one_line_size(text(), font()).width());
    int height = fontMetrics().height();
    if (width >= 0 && wraps() && width - edge < text_width) {
        // At least 1, for a box narrower than its own edges. The rectangle's height is just a
        // bound too large to matter.
        text_width = std::max(1, width - edge);
        const QRect lines = fontMetrics().boundingRect(QRect(0, 0, text_width, 1 << 20),
                                                       Qt::AlignHCenter | Qt::TextWordWrap,
                                                       wrapped_text(text_width));
        height = std::max(height, lines.height());
    }
    if (!icon().isNull()) {
        text_width += iconSize().width() + (text().isEmpty() ? 0 : ICON_GAP);
        height = std::max(height, iconSize().height());
    }
    return QSize(text_width + edge, height + edge).expandedTo(minimumSize());
}

// A wrapped text's height is the hint at the present width: a layout keeps
// a fixed-height control at its hint, whatever its height for that width.
QSize KitButton::sizeHint() const {
    // Only the height follows the present width. The hinted width stays that of one line, so a
    // layout with room to spare can unwrap the text.
    QSize drawn = drawn_.isValid() ? drawn_ : drawn_hint();
    if (wraps() && width() > 0 && width() < drawn.width())
        drawn.setHeight(drawn_hint(width()).height());
    return touch_ ? drawn.expandedTo(QSize(TOUCH, TOUCH)) : drawn;
}

QSize KitButton::minimumSizeHint() const {
    const QSize whole = sizeHint();
    if (!wraps())
        return whole;
    // The widest piece between spaces (an ideographic space is one too).
    int widest = 0;
    const QString all = text();
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = start;
        while (end < all.size() && !all[end].isSpace())
            ++end;
        widest =
            std::max(widest, qRound(one_line_size(all.mid(start, end - start), font()).width()));
        start = end + 1;
    }
    // Pieces 30 and 50 wide with a pad of 10 give 50 + 20 + 2 = 72. With the touch area on, a
    // smaller result is raised to TOUCH; the full hint stays the upper limit.
    const int width = std::max(widest + 2 * colours(kind_).pad + 2, minimumWidth());
    return QSize(std::min(whole.width(), touch_ ? std::max(width, int(TOUCH)) : width),
                 whole.height());
}

// A button holding a layout of its own (a tab's icon and caption) is as tall as that says.
bool KitButton::hasHeightForWidth() const {
    return wraps() || QPushButton::hasHeightForWidth();
}

int KitButton::heightForWidth(int width) const {
    const int height = wraps() ? drawn_hint(width).height() : QPushButton::heightForWidth(width);
    // QPushButton answers -1 when no height depends on the width; that has to pass through and not
    // be raised to TOUCH.
    return touch_ && height >= 0 ? std::max(height, int(TOUCH)) : height;
}

void KitButton::set_touch_area(bool on) {
    touch_ = on;
    if (drawn_.isValid())
        set_drawn_size(drawn_);
    updateGeometry();
}

// With the touch area on, a 32 × 32 box gives a 48 × 48 widget, and box_rect() centres the box 8
// in from each side. Because the fixed size depends on touch_, set_touch_area() calls this again.
void KitButton::set_drawn_size(QSize size) {
    drawn_ = size;
    setFixedSize(touch_ ? size.expandedTo(QSize(TOUCH, TOUCH)) : size);
    updateGeometry();
}

QRect KitButton::box_rect() const {
    if (!touch_)
        return rect();
    // Only a side grown for the touch area keeps its drawn length.
    const QSize drawn = drawn_.isValid() ? drawn_ : drawn_hint(width());
    const bool fixed = drawn_.isValid();
    // A side longer than TOUCH was not grown for touch, so the box fills it. A 120 × 48 button
    // hinted at 110 × 40 gets a box 120 wide and 40 high, 4 below the top. A set drawn size holds
    // for both sides.
    const int w = width() > TOUCH && !fixed ? width() : std::min(width(), drawn.width());
    const int h = height() > TOUCH && !fixed ? height() : std::min(height(), drawn.height());
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

// Takes the whole widget, so the margin around the box presses too.
bool KitButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void KitButton::set_scale(QPointF scale) {
    scale_ = scale;
    update();
}

void KitButton::enable_press_motion() {
    // A second set of connections would start two animations for one press.
    if (motion_)
        return;
    motion_ = true;
    connect(this, &QPushButton::pressed, this, [this] { move_to(PRESSED_SCALE, PRESS_MS); });
    connect(this, &QPushButton::released, this, [this] { move_to(QPointF(1, 1), RELEASE_MS); });
}

void KitButton::move_to(QPointF target, int ms) {
    // A new press or release takes over from wherever the last motion got to.
    if (animation_)
        animation_->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(scale_);
    animation->setEndValue(target);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { set_scale(value.toPointF()); });
    // A QPointer, so it turns null once the stopped animation is deleted, and the next move_to()
    // finds nothing dangling to stop.
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void KitButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (scale_ != QPointF(1, 1)) {
        // Shifting the origin to the centre and back keeps the centre in place: at 0.97 a box 100
        // wide shrinks to 97, by 1.5 on either side. The widget's geometry and hit area do not
        // change.
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale_.x(), scale_.y());
        painter.translate(-centre);
    }
    const StyleBox box = look();
    const QRect area = box_rect();
    box.paint(painter, QRectF(area));

    const QRect inner = area.adjusted(box.pad + 1, box.pad + 1, -box.pad - 1, -box.pad - 1);
    const bool left = kind_ == Kind::Menu;
    const QString shown = text();
    if (wraps() && fontMetrics().horizontalAdvance(shown) > inner.width()) {
        painter.setPen(text_color());
        painter.setFont(font());
        painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, wrapped_text(inner.width()));
        return;
    }
    const int text_width = shown.isEmpty() ? 0 : fontMetrics().horizontalAdvance(shown);
    int x = inner.left();
    if (!icon().isNull()) {
        const QSize size = iconSize();
        // Icon, gap and text are centred as one group. With 100 inside, a 20 wide icon and 40 of
        // text, the group is 64, so the icon starts at 18 and the text at 42. A menu button starts
        // at the left edge instead.
        const int group = size.width() + (shown.isEmpty() ? 0 : ICON_GAP + text_width);
        if (!left)
            x = inner.left() + (inner.width() - group) / 2;
        const QPixmap pixmap = icon().pixmap(size, devicePixelRatioF());
        // The pixmap can be smaller than asked for and holds device pixels, so its logical height
        // is what centres it.
        const QSize drawn = pixmap.deviceIndependentSize().toSize();
        painter.drawPixmap(x, inner.top() + (inner.height() - drawn.height()) / 2, pixmap);
        x += size.width() + ICON_GAP;
    } else if (!left) {
        x = inner.left() + (inner.width() - text_width) / 2;
    }
    if (shown.isEmpty())
        return;
    painter.setPen(text_color());
    painter.setFont(font());
    // QRect::right() is left + width - 1, hence the + 1.
    painter.drawText(QRect(x, inner.top(), inner.right() - x + 1, inner.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
