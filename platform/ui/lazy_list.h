#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;

// A column of rows of which only those in and near the visible part of the
// scroll area around it exist as controls. Every row carries a key and the
// record it is built from: showing a new list keeps the control of every row
// whose key and record are unchanged and builds the others only when they
// come near the viewport. A row is measured once per width when built; a row
// not built yet counts with its estimate (or the rows' average), and a row
// above the viewport that turns out taller or shorter moves the scroll
// position with it, so what is read stays where it is. Up and Down on a row
// reach the neighbouring row, building it and scrolling it in when needed.
class LazyList : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString key;
        // Everything the control shows; a control is rebuilt when it or the
        // tag differs. Passing the record as it came keeps the comparison
        // cheap: a shared record compares equal at once.
        QJsonObject content;
        QString tag;
        // Builds the control into the list (as a builder appends it).
        std::function<QWidget*(QWidget* parent)> build;
        // The row's height before it is built; 0: the average of the rows
        // measured so far.
        int estimate = 0;
    };

    explicit LazyList(QWidget* parent = nullptr);

    // Makes the list show `rows`, in this order.
    void show_rows(QList<Row> rows);
    void clear();
    void set_spacing(int spacing);
    int spacing() const { return spacing_; }

    // How many rows it shows, built or not.
    int count() const { return int(rows_.size()); }
    // How many controls were built since the last show_rows (the rest were kept).
    int built() const { return built_; }
    // The control of row `index`, when it is built.
    QWidget* control(int index) const;
    // The controls that exist now, in row order.
    QList<QWidget*> controls() const;
    // Builds row `index` if needed and scrolls it into view.
    QWidget* reveal(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Rows this far above and below the viewport are built too, at least.
    static constexpr int REACH = 240;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        Row row;
        QPointer<QWidget> widget;
        int width = -1;
        int height = -1;
    };
    void find_area();
    // The part of the list to have controls for, in the list's coordinates.
    std::pair<int, int> wanted_span() const;
    int visible_top() const;
    int height_of(const Entry& entry, int width) const;
    int measure(Entry& entry, int width);
    int average() const;
    bool holds_focus(const QWidget* widget) const;
    void build(Entry& entry);
    void release(Entry& entry);
    // Builds what is wanted, lets go of the rest and places every control.
    void arrange();
    void arrange_once();
    void keep_tab_order();
    void step_focus(int from, int direction);
    int index_of(const QObject* control) const;
    // Lays the scroll area's content out now, up to its scroll range.
    void settle();
    int sum_heights(int width) const;
    void remember_widths();

    QList<Entry> rows_;
    QPointer<QScrollArea> area_;
    int spacing_ = 0;
    int built_ = 0;
    int total_ = 0;
    int average_hint_ = 48;
    int hint_width_ = 0;
    int minimum_width_ = 0;
    bool arranging_ = false;
    bool again_ = false;
};
