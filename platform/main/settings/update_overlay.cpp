/*
 * Draws a dimming layer over its host and keeps a card centred on it. The creator fills column(),
 * registers the notes and the focus order, then calls fit(). After that, event filters on the host
 * and the notes call fit() again when either changes size.
 */
#include "update_overlay.h"

#include "ui/kit_panel.h"
#include "ui/palette.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

UpdateOverlay::UpdateOverlay(QWidget* host) : QWidget(host), host_(host) {
    setAttribute(Qt::WA_NoMousePropagation);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setObjectName(QStringLiteral("update_overlay"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    card_ = new KitPanel(StyleBox{Palette::WHITE, 20, PAD}, this);
    auto* inside = new QVBoxLayout(card_);
    inside->setContentsMargins(PAD, PAD, PAD, PAD);
    column_ = new QWidget(card_);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    inside->addWidget(column_);
    outer->addStretch(1);
    outer->addWidget(card_, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // No layout of the host is relied on to size this layer, so it follows the host's resize
    // events itself.
    host_->installEventFilter(this);
    setGeometry(host_->rect());
}

void UpdateOverlay::set_notes(QScrollArea* box, QLabel* text) {
    notes_box_ = box;
    notes_ = text;
    // The download puts its progress and outcome in place of the notes.
    text->installEventFilter(this);
}

void UpdateOverlay::fit() {
    setGeometry(host_->rect());
    // A host 360 wide gives a card of 328; one 1000 wide stops at 368.
    const int width = std::clamp(host_->width() - 32, MIN_CARD, MAX_CARD);
    card_->setFixedWidth(width);
    if (notes_box_ && notes_) {
        const int natural = notes_->heightForWidth(width - 2 * PAD - 2);
        // The notes take their natural height up to 23% of the host's: at a host height of 600
        // that is 138, and longer text scrolls.
        const int limit = std::clamp(int(host_->height() * 0.23), 48, 152);
        notes_box_->setFixedHeight(std::max(1, std::min(natural, limit)));
    }
}

void UpdateOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(18, 29, 55, 115));
}

bool UpdateOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize)
        fit();
    if (watched == notes_ && event->type() == QEvent::Resize)
        fit();
    return QWidget::eventFilter(watched, event);
}

// Skips hidden, disabled and unfocusable controls, and returns true even when none is left, so
// that Tab can't move on to the page below.
bool UpdateOverlay::focusNextPrevChild(bool next) {
    QList<QWidget*> open;
    for (QWidget* control : cycle_)
        if (control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
            open << control;
    if (open.isEmpty())
        return true;
    const qsizetype at = open.indexOf(QApplication::focusWidget());
    const qsizetype step = next ? 1 : -1;
    // Wraps at both ends: with three controls, forward from 2 gives (2+1+3)%3 = 0 and back from 0
    // gives 2. Focus outside the list starts at the first.
    const qsizetype to = at < 0 ? 0 : (at + step + open.size()) % open.size();
    open[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
