#pragma once

#include "main/flow.h"

#include <QEvent>
#include <QPointF>

#include <utility>

// Input rules that see events before the views do: the cancel key while the
// update offer is open, and on phones a tap on the chat's empty space that
// puts the keyboard away; and on desktop a cancel key that no control used
// closes the crop view.
class InputRules : public Flow {
    Q_OBJECT
public:
    // Watches every event of the app until remove().
    explicit InputRules(Controller& main);
    void remove();

    // Where the last touch on the chat view began.
    QPointF blank_touch{qInf(), qInf()};

    static constexpr qreal TAP_SLOP = 12;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool update_offer_key(QEvent* event);
    void chat_touch(QEvent* event);
    bool on_page_button(QPointF global) const;
    bool unused_cancel_key(QEvent* event);

    std::pair<QEvent::Type, quint64> last_seen_{QEvent::None, 0};
};
