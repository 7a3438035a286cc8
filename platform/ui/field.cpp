#include "field.h"

#include "palette.h"
#include "style_box.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

Field::Field(QWidget* parent) : QLineEdit(parent) {
    setMinimumHeight(46);
    setFrame(false);
    // The box is painted here; the native panel under the text stays see-through.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    // 1 of border and 12 of padding around the text, as box(…, 12, 12) has
    // (the native line edit adds 4 in height of its own).
    setTextMargins(13, 11, 13, 11);
    connect(this, &QLineEdit::textChanged, this, &Field::keep_to_limit);
}

int Field::characters(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString Field::cut(const QString& text, int limit) {
    QString out;
    out.reserve(text.size());
    int count = 0;
    for (qsizetype i = 0; i < text.size() && count < limit; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate()) {
            continue; // half of a pair that a unit-counted cut left behind
        } else {
            out += c;
        }
        ++count;
    }
    return out;
}

void Field::set_limit(int limit) {
    limit_ = std::max(1, limit);
    // QLineEdit counts UTF-16 units and cuts pasted text at its limit: room
    // for every character to need two, the cut to characters is ours. Set
    // once: each change of it reports the whole text anew to assistive tools.
    setMaxLength(2 * limit_);
    keep_to_limit();
}

void Field::space_mask() {
    // CJK fonts give the bullet a full em: 32 of them overflow a phone's
    // field. A masked text is drawn at a bullet's pitch instead (the
    // placeholder, shown only while empty, keeps its normal spacing).
    QFont shown = font();
    qreal spacing = 0;
    if (echoMode() == Password && !text().isEmpty()) {
        QFont plain = shown;
        plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        const QChar mask(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this));
        const qreal advance = QFontMetricsF(plain).horizontalAdvance(mask);
        spacing = std::min<qreal>(0, MASK_PITCH - advance);
    }
    if (shown.letterSpacing() == spacing)
        return;
    shown.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    setFont(shown);
}

void Field::keep_to_limit() {
    space_mask();
    const QString now = text();
    const QString kept = cut(now, limit_);
    if (kept != now) {
        const int cursor = cursorPosition();
        setText(kept); // comes back here with the kept text
        setCursorPosition(std::min<int>(cursor, int(kept.size())));
    }
}

void Field::keyPressEvent(QKeyEvent* event) {
    // At the limit a typed character is refused before the line edit takes
    // it: taken and cut again, it would be reported typed, then removed.
    const QString typed = event->text();
    if (!hasSelectedText() && !typed.isEmpty() && typed.front().isPrint() &&
        characters(text()) + characters(typed) > limit_) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void Field::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        const bool focused = hasFocus();
        StyleBox(focused ? Palette::WHITE : Palette::FIELD_IDLE, 12, 12,
                 focused ? Palette::BLUE : Palette::LINE)
            .paint(painter, QRectF(rect()));
    }
    QLineEdit::paintEvent(event);
    if (!hasFocus() || hasSelectedText() || isReadOnly())
        return;
    const QRect caret = cursorRect();
    QPainter painter(this);
    painter.fillRect(QRect(caret.center().x(), caret.top(), 2, caret.height()), Palette::BLUE);
}
