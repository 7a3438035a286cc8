#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The modal layer of the update offer: a translucent scrim over the whole
// host that takes every pointer event, and a centred card whose width and
// release-notes height follow the host's size. Keyboard focus cycles among
// the card's controls and never leaves the layer.
class UpdateOverlay : public QWidget {
    Q_OBJECT
public:
    explicit UpdateOverlay(QWidget* host);

    // The card's column, for the offer to fill.
    QWidget* column() const { return column_; }
    // The scrolling box of the notes and the text in it, sized by fit().
    void set_notes(QScrollArea* box, QLabel* text);
    // The controls keyboard focus cycles through, in order.
    void set_focus_cycle(QList<QWidget*> controls) { cycle_ = std::move(controls); }
    // Sizes the card and the notes for the host's present size.
    void fit();

    static constexpr int MIN_CARD = 180;
    static constexpr int MAX_CARD = 368;
    static constexpr int PAD = 18;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* host_;
    QWidget* card_;
    QWidget* column_;
    QPointer<QScrollArea> notes_box_;
    QPointer<QLabel> notes_;
    QList<QWidget*> cycle_;
};
