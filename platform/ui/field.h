#pragma once

#include <QLineEdit>

// The kit's single-line text field. Its caret is drawn in the accent colour
// (QLineEdit would draw it in the text colour).
class Field : public QLineEdit {
    Q_OBJECT
public:
    explicit Field(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
