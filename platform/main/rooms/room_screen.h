#pragma once

#include "main/flow.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QQuickWidget;

// The room screen: the room's game and code, the members with their
// package or readiness badges, readiness, start, invitations and leaving,
// and the game's tutorial ("room book") shown over it.
class RoomScreen : public Flow {
    Q_OBJECT
public:
    explicit RoomScreen(Controller& main);
    // The tutorial uses the game engine, which goes with the controller.
    ~RoomScreen() override;

    void room_page();
    QCoro::Task<> set_room_ready(bool value);
    QCoro::Task<> switch_room_game(QJsonObject game);
    // Shows the tutorial of bomb_plane; `automatic` only when not yet seen.
    void waiting_tutorial(bool automatic);
    // Frees the tutorial now, as a game opens.
    void close_tutorial();

    // The tutorial goes when another view is shown.
    void view_changed(const QString& view) override;
    // An open tutorial is dismissed.
    bool back() override;
    void signed_out() override { state_ = {}; }

    // The room's tutorial overlay while it is shown.
    QPointer<QWidget> room_book;

    struct State {
        bool ready_pending = false;
        // The members last on show, so that who came, left or got ready is spoken.
        QString heard_room;
        QJsonArray heard_members;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }

    static QString badge_text(const QJsonObject& member, bool host_row, const QString& phase);
    // Why the host cannot start `room` yet ("还需 1 人", "等待成员准备"), or "" when it can.
    static QString start_hold(const QJsonObject& room);

private:
    void room_card(const QJsonObject& room, bool host);
    void game_entries(QWidget* card, const QJsonObject& room, bool host);
    void members_card(const QJsonObject& room, bool host);
    void announce_members(const QJsonObject& room);
    void member_row(QWidget* card, const QJsonObject& member, const QJsonObject& room, bool host);
    void invite_card(const QJsonObject& room);
    void start_button(const QJsonObject& room);
    void ready_toggle(const QJsonObject& room);
    void leave_button(bool host);
    QCoro::Task<> start_match(QJsonObject room);
    QCoro::Task<> leave_room(QString room_id);
    QCoro::Task<> invite(qint64 peer, QString room_id);
    QJsonObject my_member(const QJsonObject& room) const;
    bool tutorial_seen();

    State state_;
};
