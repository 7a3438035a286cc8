/*
 * Creates labels and input fields, and appends each to its parent once it is set up. The labels
 * share one styling step and differ in whether long text wraps or is elided. Off mobile, the
 * elided ones carry their full value in a tooltip.
 */
#include "ui.h"

#include "ui/field.h"
#include "ui/kit_accessible.h"
#include "ui/kit_label.h"

namespace {

// Size 18 and up takes the bold font, so 18 is bold and 17 is not. INK is not set explicitly,
// which leaves such a label with the colour it already has.
void style_text(Ui& ui, QLabel* label, int size, const QColor& color) {
    label->setFont(size >= 18 ? ui.bold(size) : ui.theme().font(size));
    if (color != Ui::INK)
        Ui::set_text_color(label, color);
}

} // namespace

QLabel* Ui::label(QWidget* parent, const QString& value, int size, const QColor& color) {
    auto* text = new KitLabel(value, KitLabel::Mode::Wrap, parent);
    style_text(*this, text, size, color);
    append(parent, text);
    return text;
}

QLabel* Ui::single_line(QWidget* parent, const QString& value, int size, const QColor& color) {
    auto* text = new KitLabel(value, KitLabel::Mode::Elide, parent);
    style_text(*this, text, size, color);
    if (!mobile())
        text->setToolTip(value);
    append(parent, text);
    return text;
}

QLabel* Ui::text_pair(QWidget* parent, const QString& value, const QString& detail, int size,
                      int detail_size, const QColor& color, const QColor& detail_color) {
    auto* text = new KitLabel(value, KitLabel::Mode::Elide, parent);
    style_text(*this, text, size, color);
    // The detail picks its font by its own size, so a bold 20 value can stand beside a detail of
    // 14 in the theme's font.
    text->set_detail(detail, detail_size >= 18 ? bold(detail_size) : theme().font(detail_size),
                     detail_color);
    if (!mobile())
        text->setToolTip(value);
    append(parent, text);
    return text;
}

QLineEdit* Ui::field(QWidget* parent, const QString& hint, int limit, bool secret) {
    auto* edit = new Field(parent);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(KitAccessible::spoken(hint));
    edit->set_limit(limit);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    append(parent, edit);
    return edit;
}
