#include "ui.h"

#include "core/clock.h"
#include "core/os.h"
#include "ui/color_rect.h"
#include "ui/viewport_keeper.h"

#include <QLayout>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

// UI units per physical pixel of the window.
double Ui::ratio() const {
    return double(width()) / std::max(1, env.os->window_size().width());
}

void Ui::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (shell_background)
        shell_background->setGeometry(rect());
    if (!shell_inset)
        return;
    shell_inset->setGeometry(rect());
    apply_safe_area();
}

void Ui::apply_safe_area() {
    if (!shell_inset)
        return;
    const int side = std::max(GUTTER, int(std::lround((width() - COLUMN_WIDTH) / 2.0)));
    int top = TOP_MARGIN;
    safe_bottom = 0;
    if (mobile()) {
        const QMargins safe = env.os->safe_area();
        top += int(safe.top() * ratio());
        safe_bottom = std::max(0, safe.bottom());
    }
    QMargins margins = shell_inset->layout()->contentsMargins();
    margins.setLeft(side);
    margins.setRight(side);
    margins.setTop(top);
    shell_inset->layout()->setContentsMargins(margins);
    apply_bottom_inset();
}

void Ui::apply_bottom_inset() {
    if (!shell_inset)
        return;
    QMargins margins = shell_inset->layout()->contentsMargins();
    margins.setBottom(BOTTOM_MARGIN +
                      int(std::lround(std::max(safe_bottom, ime_height) * ratio())));
    shell_inset->layout()->setContentsMargins(margins);
}

void Ui::start_keyboard_poll() {
    // Phones tell nobody when the keyboard opens, so the shell looks every
    // POLL_MS; a precise timer never fires early, so no look is skipped, and
    // the phone wakes 12 times a second rather than every frame.
    keyboard_timer_ = new QTimer(this);
    keyboard_timer_->setTimerType(Qt::PreciseTimer);
    keyboard_timer_->setInterval(POLL_MS);
    connect(keyboard_timer_, &QTimer::timeout, this, &Ui::poll_keyboard);
    keyboard_timer_->start();
}

void Ui::poll_keyboard() {
    if (!shell_inset)
        return;
    const qint64 now = env.clock->now_ms();
    if (now < inset_poll_ms)
        return;
    inset_poll_ms = now + POLL_MS;
    const Os& os = *env.os;
    int height = std::max(0, os.keyboard_height());
    if (window_insets) {
        // The navigation bar sits under the keyboard; with the keyboard closed
        // the difference is negative and changes nothing.
        height = std::max(height, os.keyboard_height() - os.navigation_inset());
    }
    if (height == ime_height)
        return;
    ime_height = height;
    apply_bottom_inset();
    if (viewport_keeper_)
        viewport_keeper_->set_keyboard_open(height > 0);
}
