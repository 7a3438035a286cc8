#pragma once

#include "main/flow.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

class QWidget;

// Game invitations: sent from a friend's chat into the user's room or a new
// waiting room, and shown in the thread as a card whose one button joins the
// room, goes back to it, or tells why it cannot.
class Invitations : public Flow {
    Q_OBJECT
public:
    explicit Invitations(Controller& main);

    // The composer's "发起游戏邀请".
    void offer_game_invite();
    QCoro::Task<> send_game_invite(qint64 target);
    // Adds the card of invitation `item` to the thread row `row`.
    void invitation_card(QWidget* row, const QJsonObject& item, bool mine);
    // What the card of `item` shows besides the message: redrawn when it changes.
    QJsonObject card_state(const QJsonObject& item, bool mine) const;

    struct Button {
        QString text;
        bool enabled = false;
        bool operator==(const Button&) const = default;
    };
    // The card's button for the message `item`, the current room's id and
    // the current Unix time.
    static Button button_for(const QJsonObject& item, const QString& room_id, qint64 now,
                             bool mine);

    void signed_out() override { state_ = {}; }

    struct State {
        bool inviting = false;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }

    // The smallest and largest card width, and the row's width it leaves free.
    static constexpr int CARD_MIN = 136;
    static constexpr int CARD_MAX = 272;
    static constexpr int ROW_ROOM = 52;

private:
    QString current_room_id() const;
    QJsonObject game_entry(const QString& game_id) const;
    void press(const QJsonObject& item);

    State state_;
};
