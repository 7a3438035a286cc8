#pragma once

#include <QEvent>
#include <QObject>

#include <utility>

class Main;

// Input rules that see events before the views do: the cancel key while the
// update offer is open, and on phones a tap on the chat's empty space that
// puts the keyboard away.
class InputRules : public QObject {
    Q_OBJECT
public:
    explicit InputRules(Main& main);

    static constexpr qreal TAP_SLOP = 12;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool update_offer_key(QEvent* event);
    void chat_touch(QEvent* event);
    bool on_page_button(QPointF global) const;

    Main& main_;
    std::pair<QEvent::Type, quint64> last_seen_{QEvent::None, 0};
};
