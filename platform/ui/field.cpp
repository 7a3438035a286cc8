#include "field.h"

#include "palette.h"

#include <QPainter>

Field::Field(QWidget* parent) : QLineEdit(parent) {
    setProperty("kit", QStringLiteral("field"));
    setMinimumHeight(46);
}

void Field::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!hasFocus() || hasSelectedText() || isReadOnly())
        return;
    const QRect caret = cursorRect();
    QPainter painter(this);
    painter.fillRect(QRect(caret.center().x(), caret.top(), 2, caret.height()), Palette::BLUE);
}
