#pragma once

#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QGridLayout;
class QLabel;

// One choice of a rule: a radio-like toggle that paints itself blue with white text
// when chosen and light grey otherwise, and cuts a text too long for it
// with an ellipsis. On a phone it answers a touch over TOUCH in height, its
// chip still drawn HEIGHT high.
class RuleChip : public QPushButton {
    Q_OBJECT
public:
    RuleChip(const QString& text, bool mobile, QWidget* parent = nullptr);

    static constexpr int HEIGHT = 40;
    static constexpr int TOUCH = 48;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int height_hint() const { return hover_look_ ? HEIGHT : TOUCH; }

    bool hover_look_;
};

// A captioned group of exclusive rule chips laid out in balanced rows: as
// many across as fit, then the rows evened out, so five chips that would fit
// four across sit three and two.
class RuleGroup : public QWidget {
    Q_OBJECT
public:
    RuleGroup(const QString& title, const QStringList& items, const QFont& caption_font,
              const QFont& chip_font, bool mobile, QWidget* parent = nullptr);

    static constexpr int COLUMN_GAP = 6;
    static constexpr int ROW_GAP = 5;
    static constexpr int MIN_CELL = 48;
    static constexpr int CELL_PAD = 14;

    // Columns for `items` chips of `cell_width` in a grid `grid_width` wide.
    static int fit_columns(int grid_width, int cell_width, int items);

    QString title() const { return title_; }
    QLabel* caption() const { return caption_; }
    QList<RuleChip*> chips() const { return chips_; }
    // Shows chip `index` chosen (none for -1) without running the press handling.
    void show_selected(int index);
    int selected() const;
    int columns() const { return columns_; }
    int cell_width() const { return cell_width_; }

    // Called with the index of a chip the user pressed.
    std::function<void(int)> pressed;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit(int width);
    void chosen(int index);
    void fix_tab_stops();

    QString title_;
    QLabel* caption_;
    QWidget* grid_;
    QGridLayout* layout_;
    QButtonGroup* group_;
    QList<RuleChip*> chips_;
    int cell_width_ = MIN_CELL;
    int columns_ = 0;
    bool mobile_;
    bool showing_ = false;
    bool toggled_now_ = false;
};
