#pragma once

#include <QLineEdit>

// The kit's single-line text field. It paints its own rounded box (idle or
// focused), draws its caret in the accent colour (QLineEdit would draw it in
// the text colour), and counts its limit in characters: a character outside
// the Basic Multilingual Plane (an emoji) counts once and is never split, so
// no half of one is left at the limit.
class Field : public QLineEdit {
    Q_OBJECT
public:
    explicit Field(QWidget* parent = nullptr);

    // At most `limit` characters.
    void set_limit(int limit);
    int limit() const { return limit_; }
    // Characters as a user counts them (a surrogate pair is one).
    static int characters(const QString& text);
    // The distance between two dots of a masked text.
    static constexpr int MASK_PITCH = 8;
    // `text` cut to `limit` characters, without a lone half of a pair.
    static QString cut(const QString& text, int limit);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void keep_to_limit();
    void space_mask();

    int limit_ = 32767;
};
