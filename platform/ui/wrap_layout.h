#pragma once

#include <QLayout>
#include <QList>

// A row that wraps: its items stand side by side at their preferred widths
// while they fit, and the ones that do not fit move to the next line, so a
// larger text size or a narrow phone pushes a button under the text it
// belongs to instead of cutting the text. An item wider than the whole row
// gets the row's width. Items are centred vertically on their line.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget* parent = nullptr, int spacing = 10, int line_spacing = 8);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    // Puts the last item at the right end of its line when it shares the line.
    void set_last_to_end(bool on) { last_to_end_ = on; }

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int spacing_;
    int line_spacing_;
    bool last_to_end_ = false;
};

// Appends to `parent` a container whose children wrap as a WrapLayout's,
// the last one at the row's end while it shares a line with the others.
QWidget* wrap_row(QWidget* parent, int spacing = 10);
