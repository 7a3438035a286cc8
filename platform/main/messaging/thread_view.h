#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// The column of a chat thread. Each control in it carries a key and the
// record it was built from; showing a new list keeps every control whose key
// and record are unchanged, builds only the new or changed ones and takes out
// the rest. The controls sit in blocks of up to BLOCK, each with a layout of
// its own, and the view stacks the blocks itself: a change lays out the new
// block and moves the ones below it, so a reload of a long thread costs what
// changed. A box layout here would, while the page around it has not grown
// yet, squeeze every block to the old height and lay out every row twice.
class ThreadView : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString key;
        // Everything the control shows; a control is rebuilt when it or the
        // tag differs. Passing the record as it came keeps the comparison
        // cheap: a shared record compares equal at once.
        QJsonObject content;
        QString tag;
        // Builds the control into the view (as a builder appends it).
        std::function<QWidget*(QWidget* parent)> build;
    };

    explicit ThreadView(QWidget* parent = nullptr);

    // Makes the view show `items`, in this order.
    void show_items(const QList<Item>& items);
    // How many controls the last show_items built (the rest were kept).
    int built() const { return built_; }
    // How many controls it shows.
    int count() const;
    void clear();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int BLOCK = 40;
    static constexpr int SPACING = 6;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shown {
        QString key;
        QJsonObject content;
        QString tag;
        QPointer<QWidget> widget;
    };
    struct Block {
        QPointer<QWidget> widget;
        QList<Shown> rows;
    };
    bool matches(const Block& block, const QList<Item>& items, qsizetype at) const;
    Block make_block(const QList<Item>& items, const QList<qsizetype>& run,
                     QHash<QString, Shown>& loose);
    QWidget* new_block_widget();
    static int block_height(QWidget* block, int width);
    // Puts every block at its height for the view's width, one under another.
    void place();

    QList<Block> blocks_;
    int built_ = 0;
};
