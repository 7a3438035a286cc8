#pragma once

#include "ui/style_box.h"

#include <QLabel>

#include <optional>

// The size of `text` on one line in `font`, measured once per text and font
// and then shared.
QSizeF one_line_size(const QString& text, const QFont& font);

// The kit's text label. A wrapping label breaks between words and, where a
// word is longer than the line, inside it (QLabel alone would widen the page
// instead). A single-line label ends overflowing text with an ellipsis; with
// trimming off it always keeps the width of its whole text. A single-line
// label may carry a second, muted line under it (a title and its detail in
// a list row): one painted control instead of a column of two labels.
class KitLabel : public QLabel {
    Q_OBJECT
public:
    enum class Mode { Wrap, Elide, Natural };
    KitLabel(const QString& text, Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    // The text's colour in every state, whatever the palette around it says
    // (inside a button the palette gives way to the button's own colours).
    void set_color(const QColor& color);
    QColor color() const;
    // Paints `box` behind the text, its padding around it (the status line).
    void set_box(const StyleBox& box);
    // A second line under the text, cut with an ellipsis like the first.
    void set_detail(const QString& detail, const QFont& font, const QColor& color);
    QString detail() const { return detail_; }
    static constexpr int DETAIL_GAP = 2;
    bool hasHeightForWidth() const override { return mode_ == Mode::Wrap; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF text_size(qreal width) const;
    QSizeF wrapped_size(qreal width) const;
    void forget_if_changed() const;
    static QSizeF natural_size(const QString& text, const QFont& font);
    QSize with_margins(QSizeF text) const;
    int horizontal_margins() const;

    QSizeF pair_size(QSizeF first) const;

    Mode mode_;
    std::optional<StyleBox> box_;
    std::optional<QColor> color_;
    QString detail_;
    QFont detail_font_;
    QColor detail_color_;
    QSizeF detail_size_;
    // Measurements, reused while text and font stay the same: layouts ask
    // for the same few widths over and over.
    struct Measure {
        qreal width;
        QSizeF size;
    };
    mutable QString measured_text_;
    mutable QFont measured_font_;
    mutable QSizeF natural_;
    mutable bool multi_line_ = false;
    mutable QList<Measure> wrapped_;
};
