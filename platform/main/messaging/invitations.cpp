/*
 * Sends room invitations from a friend's chat and draws the card that such a message shows in the
 * thread. Sending goes from a confirmation to a coroutine that first installs the game and creates
 * a room when the user has none, then posts the invite; state_.inviting keeps a second run out
 * meanwhile. On the card, button_for picks the button from the message, the current room and the
 * clock, and both the drawing and card_state ask it, so a redraw check follows what is drawn. A
 * press compares the room ids again instead of relying on the button as drawn.
 */
#include "invitations.h"

#include "core/clock.h"
#include "core/environment.h"
#include "core/protocol/reader.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/messaging/chat_thread.h"
#include "main/rooms/join_flow.h"
#include "main/rooms/room_rules.h"
#include "main/views.h"
#include "network/network.h"
#include "packages/packages.h"
#include "ui/kit_label.h"
#include "ui/shell.h"

#include <QEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Views;

namespace {

const QString BOMB_PLANE = QStringLiteral("bomb_plane");

// Keeps a card as wide as its row allows, within the card's bounds.
class CardWidth : public QObject {
public:
    // Parented to the card, so it is deleted with it. It fits once at the start because the row
    // may not be resized again.
    CardWidth(QWidget* row, QWidget* card) : QObject(card), row_(row), card_(card) {
        row->installEventFilter(this);
        fit(row->width());
    }
    void fit(int row_width) {
        // With ROW_ROOM 52, a row of 250 gives a card of 198; a row of 400 would give 348 and is
        // held to 272, and one of 150 would give 98 and is raised to 136.
        card_->setFixedWidth(std::clamp(row_width - Invitations::ROW_ROOM, Invitations::CARD_MIN,
                                        Invitations::CARD_MAX));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == row_ && event->type() == QEvent::Resize)
            fit(row_->width());
        // False lets the row handle its own resize as well.
        return false;
    }

private:
    QWidget* row_;
    QWidget* card_;
};

// The rules come as JSON text inside a string field. A missing field, broken text or a JSON array
// all end as an empty object, which callers take as "no rules".
QJsonObject rules_of(const QJsonObject& item) {
    const QJsonDocument parsed =
        QJsonDocument::fromJson(item.value(u"rule_summary"_qs).toString(u"{}"_qs).toUtf8());
    return parsed.isObject() ? parsed.object() : QJsonObject();
}

} // namespace

Invitations::Invitations(Controller& main) : Flow(main) {}

QString Invitations::current_room_id() const {
    const QJsonObject room = main_.room();
    // Going through a variant gives the same text for a numeric and a string id; toString() on the
    // JSON value would make a number empty.
    return room.isEmpty() ? QString() : room.value(u"id"_qs).toVariant().toString();
}

QJsonObject Invitations::game_entry(const QString& game_id) const {
    if (game_id.isEmpty())
        return {};
    return Packages::entry(game_id, main_.packs()->catalog);
}

void Invitations::offer_game_invite() {
    Controller& m = main_;
    if (state_.inviting)
        return;
    const QJsonObject room = m.room();
    // Without a room the member count is 0 and the limit falls back to 2, so this check passes and
    // the prompt offers to create a room.
    if (room.value(u"members"_qs).toArray().size() >=
        Protocol::integer_or(room.value(u"max_players"_qs), 2)) {
        ui_.tell(u"当前房间已满"_qs);
        return;
    }
    // Fixed before the dialog opens: the invitation goes to this friend even if another chat is in
    // front when the user confirms.
    const qint64 target = m.peer();
    const QString name = m.contact(target).value(u"nickname"_qs).toString(u"好友"_qs);
    const QString prompt =
        (room.isEmpty() ? u"创建等待房并邀请%1加入？"_qs : u"邀请%1加入当前房间？"_qs).arg(name);
    ui_.confirm(
        u"游戏邀请"_qs, prompt, [this, target] { send_game_invite(target); }, u"发送邀请"_qs);
}

QCoro::Task<> Invitations::send_game_invite(qint64 target) {
    Controller& m = main_;
    // Tested again since offer_game_invite looked before the dialog was answered.
    if (state_.inviting)
        co_return;
    // Set before the first co_await. Each later exit that still has the object must reset it, or
    // no further invitation could be sent until sign-out.
    state_.inviting = true;
    // The object may be deleted during any wait, so `self` is tested after each co_await before a
    // member is touched.
    QPointer<Invitations> self = this;
    // The install can take long: a sign-out meanwhile ends this invitation.
    const QString token = m.net()->token;
    QString room_id = current_room_id();
    if (room_id.isEmpty()) {
        Protocol::Create room;
        room.platform_version = Packages::PLATFORM;
        const QJsonObject game = game_entry(BOMB_PLANE);
        // If the catalog does not list the game, the room is created without a game and rules
        // instead of failing.
        if (!game.isEmpty()) {
            QString error = co_await m.packs()->install(BOMB_PLANE);
            if (!self)
                co_return;
            if (m.net()->token != token) {
                state_.inviting = false;
                co_return;
            }
            // Activation runs only after a clean install; an error from either one is told to the
            // user and ends the run before a room exists.
            if (error.isEmpty())
                error = m.packs()->activate(BOMB_PLANE);
            if (!error.isEmpty()) {
                state_.inviting = false;
                ui_.tell(error);
                co_return;
            }
            room.game_id = BOMB_PLANE;
            room.rules = game.value(u"rules_version"_qs);
        }
        const Result<Protocol::RoomRef> created = co_await m.net()->post(room);
        if (!self)
            co_return;
        if (m.failed(created)) {
            state_.inviting = false;
            co_return;
        }
        room_id = created.body.id.toVariant().toString();
    }
    const auto invite = Protocol::Invite{target, room_id, Controller::nonce()};
    const bool sent = co_await m.mutate(invite);
    if (!self)
        co_return;
    state_.inviting = false;
    // The invite is already out here. If the user has moved to another view or chat, the thread is
    // not reloaded and no notice appears.
    if (!sent || m.view() != CHAT || m.peer() != target)
        co_return;
    co_await m.flows().chat->load_chat(false);
    if (self)
        ui_.tell(u"游戏邀请已发送"_qs);
}

// The order of the cases matters: the user's own room comes first, so its card still leads there
// after the invitation has expired or the room has filled up. `mine` comes after expired and full,
// so a sender sees those states too.
Invitations::Button Invitations::button_for(const QJsonObject& item, const QString& room_id,
                                            qint64 now, bool mine) {
    const QString code = item.value(u"code"_qs).toString();
    // The deadline itself counts as past: with deadline 1000 and now 1000 the invitation has
    // expired. An empty code means the same whatever the deadline.
    const bool expired = Protocol::integer_or(item.value(u"deadline"_qs)) <= now || code.isEmpty();
    // Without the empty test, a message with no room id would match a user who is in no room.
    const bool joined = !room_id.isEmpty() && item.value(u"room_id"_qs).toString() == room_id;
    // 2 of 2 is full; with both fields missing it is 0 of 2, which is not.
    const bool full = Protocol::integer_or(item.value(u"occupants"_qs), 0) >=
                      Protocol::integer_or(item.value(u"capacity"_qs), 2);
    if (joined)
        return {u"进入房间"_qs, true};
    if (expired)
        return {u"邀请已失效"_qs, false};
    if (full)
        return {u"房间已满"_qs, false};
    if (mine)
        return {u"邀请已发送"_qs, false};
    return {u"接受邀请"_qs, true};
}

// The button's text is enough here, as each text in button_for comes with one fixed enabled value.
// Since the clock and the catalog are read too, the result can change while the message stays the
// same, for example when the deadline passes.
QJsonObject Invitations::card_state(const QJsonObject& item, bool mine) const {
    const Button button =
        button_for(item, current_room_id(), main_.env().clock->unix_seconds(), mine);
    const QJsonObject game = game_entry(item.value(u"game_id"_qs).toString());
    return {{u"button"_qs, button.text},
            {u"game"_qs, game.value(u"name"_qs)},
            {u"rules"_qs, main_.flows().rules->room_rule_summary(rules_of(item))}};
}

void Invitations::invitation_card(QWidget* row, const QJsonObject& item, bool mine) {
    Controller& m = main_;
    QWidget* card = ui_.card(row, Shell::WHITE, 12, 16, 8);
    // ui_.card returns the inner content widget; width and alignment have to be set on the frame
    // around it.
    QWidget* panel = card->parentWidget();
    new CardWidth(row, panel);
    if (auto* layout = qobject_cast<QBoxLayout*>(row->layout()))
        layout->setAlignment(panel, Qt::AlignTop);

    const QString game_id = item.value(u"game_id"_qs).toString();
    const QJsonObject game = game_entry(game_id);
    QWidget* top = ui_.line(card);
    // A game missing from the catalog still gets a cover request by its bare id, and its title
    // falls back to a general one.
    ui_.game_cover(top, game.isEmpty() ? QJsonObject{{u"id"_qs, game_id}} : game, QSize(54, 54));
    auto* titles = new QWidget(top);
    auto* column = new QVBoxLayout(titles);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    ui_.single_line(titles, u"房间邀请"_qs, 12, Shell::MUTED);
    QLabel* name = ui_.single_line(titles, game.value(u"name"_qs).toString(u"好友房"_qs), 18);
    name->setFont(ui_.bold(18));
    titles->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Shell::append(top, titles, Qt::AlignVCenter);

    const QJsonObject rules = rules_of(item);
    if (!rules.isEmpty()) {
        const QString summary = m.flows().rules->room_rule_summary(rules);
        if (!summary.isEmpty())
            ui_.label(card, summary, 13, Shell::MUTED);
    }
    ui_.divider(card);

    // An empty code shows the room as closed and leaves out the seats below, in line with
    // button_for, which treats it as expired.
    const QString code = item.value(u"code"_qs).toString();
    QWidget* detail = ui_.line(card);
    QLabel* place =
        ui_.single_line(detail, code.isEmpty() ? u"房间已关闭"_qs : u"房号  "_qs + code, 15);
    place->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Shell::append(detail, place);
    // The count appears only if the message carries one. With occupants 1 and no capacity it reads
    // "1 / 2 人".
    if (item.contains(u"occupants"_qs) && !code.isEmpty()) {
        auto* seats =
            new KitLabel(u"%1 / %2 人"_qs.arg(Protocol::integer_or(item.value(u"occupants"_qs)))
                             .arg(Protocol::integer_or(item.value(u"capacity"_qs), 2)),
                         KitLabel::Mode::Natural, detail);
        seats->setFont(ui_.theme().font(13));
        Shell::set_text_color(seats, Shell::MUTED);
        Shell::append(detail, seats, Qt::AlignVCenter);
    }

    const Button rule = button_for(item, current_room_id(), m.env().clock->unix_seconds(), mine);
    QPushButton* button =
        ui_.button(card, rule.text, Action(this, [this, item] { press(item); }), true);
    button->setEnabled(rule.enabled);
}

// The user may have joined or left a room since the card was drawn, so the current room decides
// between going back to it and joining.
void Invitations::press(const QJsonObject& item) {
    const QString room_id = item.value(u"room_id"_qs).toString();
    if (!room_id.isEmpty() && room_id == current_room_id()) {
        main_.go(ROOM);
        return;
    }
    main_.flows().join->begin_join({{u"id"_qs, room_id}},
                                   Protocol::integer_or(item.value(u"id"_qs)));
}
