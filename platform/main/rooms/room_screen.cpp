/*
 * Draws the current room as cards for the game, members and invitations, and turns their buttons
 * into requests to the service. room_page reads the controller's room afresh on each drawing,
 * while button callbacks hold copies of the ids and values they were drawn with. Requests go
 * through mutate() in coroutines that check the screen still exists before touching it again. The
 * screen also lays one tutorial at a time over the controller: `room_book` points to it, and
 * hiding it, leaving the room view or going back ends it.
 */
#include "room_screen.h"

#include "core/environment.h"
#include "core/protocol/rooms.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/rooms/game_host.h"
#include "main/rooms/home_screen.h"
#include "main/rooms/package_status.h"
#include "main/rooms/room_rules.h"
#include "main/views.h"
#include "packages/packages.h"
#include "ui/shell.h"
#include "ui/wrap_layout.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QResizeEvent>
#include <QTimer>

namespace {

const QString TUTORIAL = QStringLiteral("qrc:/games/bomb_plane/tutorial.qml");
const QColor READY_GREEN(0x08, 0x7d, 0x65);

qint64 id_of(const QJsonObject& record) {
    return Protocol::integer_or(record.value(u"id"_qs));
}

// A missing status counts as ready, as it does in badge_text and in the package report.
bool package_ready(const QJsonObject& member) {
    return member.value(u"package_status"_qs).toString(u"READY"_qs) == u"READY";
}

// Keeps the tutorial over the whole controller as it resizes.
class Cover : public QObject {
public:
    // The filter is a child of `over`, so it goes away with the widget it resizes.
    Cover(QWidget* over, QWidget* covered) : QObject(over), over_(over) {
        covered->installEventFilter(this);
        over->setGeometry(covered->rect());
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // The new size comes from the event. The origin stays at zero because the overlay is a
        // child of the widget it covers.
        if (event->type() == QEvent::Resize)
            over_->setGeometry(QRect(QPoint(), static_cast<QResizeEvent*>(event)->size()));
        // The event is only watched; the covered widget must still receive it.
        return false;
    }

private:
    QWidget* over_;
};

// Puts a row's `child` in the row's free space, pushing what follows to the end.
void fill(QWidget* child) {
    QSizePolicy policy = child->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    child->setSizePolicy(policy);
    if (QWidget* row = child->parentWidget())
        if (auto* box = qobject_cast<QBoxLayout*>(row->layout()))
            box->setStretchFactor(child, 1);
}

} // namespace

RoomScreen::RoomScreen(Controller& main) : Flow(main) {
    main_.add_page(Views::ROOM, [this] { room_page(); });
}

RoomScreen::~RoomScreen() {
    // The overlay is a child of the controller's surface, not of this flow, so it would outlive
    // the screen. Deleting is harmless when no tutorial is open, as the pointer is then null.
    delete room_book.data();
}

// Empty when the user is not among the room's members.
QJsonObject RoomScreen::my_member(const QJsonObject& room) const {
    const qint64 me = id_of(main_.me());
    for (const QJsonValue& member : room.value(u"members"_qs).toArray())
        if (id_of(member.toObject()) == me)
            return member.toObject();
    return {};
}

void RoomScreen::room_page() {
    Controller& m = main_;
    const QJsonObject room = m.room();
    if (room.isEmpty()) {
        ui_.label(ui_.view_page(), u"暂无进行中的房间"_qs, 16, Shell::MUTED);
        return;
    }
    ui_.set_heading(u"房间"_qs);
    // This one flag decides which controls are drawn below: starting, switching games, changing
    // rules and removing members are for the host.
    const bool host = Protocol::integer_or(room.value(u"host"_qs)) == id_of(m.me());
    room_card(room, host);
    members_card(room, host);
    // A full room gets no invitations. Without "max_players" the limit is 2, so one member still
    // sees the card and two do not.
    if (room.value(u"members"_qs).toArray().size() <
        Protocol::integer_or(room.value(u"max_players"_qs), 2))
        invite_card(room);
    leave_button(host);
}

void RoomScreen::room_card(const QJsonObject& room, bool host) {
    Controller& m = main_;
    const QString game_id = room.value(u"game_id"_qs).toString();
    const QJsonObject game = Packages::entry(game_id, m.packs()->catalog);
    QWidget* card = ui_.card(ui_.view_page());
    QWidget* top = ui_.line(card);
    top->layout()->setSpacing(14);
    // A game the catalog does not list still gets its cover by id alone.
    if (!game_id.isEmpty())
        ui_.game_cover(top, game.isEmpty() ? QJsonObject{{u"id"_qs, game_id}} : game,
                       QSize(96, 58));
    const QString code = room.value(u"code"_qs).toString();
    // On a narrow phone or at a large text size the button moves under the
    // name and code rather than cutting the code the host reads out.
    QWidget* texts = wrap_row(top, 14);
    fill(texts);
    ui_.text_pair(texts, game.value(u"name"_qs).toString(u"好友房"_qs), u"房号  "_qs + code, 21,
                  15);
    ui_.button(texts, u"复制房号"_qs, Action(this, [this, code] {
                   QGuiApplication::clipboard()->setText(code);
                   ui_.tell(u"已复制房号"_qs);
               }));

    const QJsonArray games = m.packs()->catalog.value(u"games"_qs).toArray();
    // The game can be switched only before a match, and the row is left out when the catalog has
    // nothing but the chosen game.
    if (host && room.value(u"phase"_qs).toString() == u"WAITING" &&
        (games.size() > 1 || game_id.isEmpty())) {
        const qsizetype members = room.value(u"members"_qs).toArray().size();
        QWidget* choices = ui_.line(card);
        for (const QJsonValue& value : games) {
            const QJsonObject other = value.toObject();
            if (other.value(u"id"_qs).toString() == game_id)
                continue;
            QPushButton* choose = ui_.button(
                choices,
                u"选择"_qs + other.value(u"name"_qs).toString(other.value(u"id"_qs).toString()),
                Action(this, [this, other] { switch_room_game(other); }));
            // A game too small for those present stays visible but cannot be chosen: with three
            // members, one for two players is disabled.
            choose->setEnabled(members <= Protocol::integer_or(other.value(u"max_players"_qs), 2));
        }
    }
    if (!game_id.isEmpty())
        game_entries(card, room, host);
}

void RoomScreen::game_entries(QWidget* card, const QJsonObject& room, bool host) {
    Controller& m = main_;
    const QString game_id = room.value(u"game_id"_qs).toString();
    const QString phase = room.value(u"phase"_qs).toString();
    if (game_id == u"bomb_plane" && phase == u"WAITING") {
        ui_.button(ui_.line(card), u"?  游戏规则"_qs,
                   Action(this, [this] { waiting_tutorial(false); }));
        // Deferred until this drawing is finished. It runs on each drawing of the waiting room,
        // and waiting_tutorial decides whether anything opens.
        QTimer::singleShot(0, this, [this] { waiting_tutorial(true); });
    }
    const QString summary = RoomRules::room_rule_summary(room.value(u"game_config"_qs).toObject());
    if (!summary.isEmpty())
        ui_.label(card, summary, 14, Shell::MUTED);
    QWidget* actions = ui_.line(card);
    const QJsonObject game = Packages::entry(game_id, m.packs()->catalog);
    if (host && phase == u"WAITING" && !game.value(u"room_options"_qs).toArray().isEmpty()) {
        const QString room_id = room.value(u"id"_qs).toVariant().toString();
        ui_.button(actions, u"调整规则"_qs, Action(this, [this, game, room_id] {
                       main_.flows().home->choose_config(game, room_id);
                   }));
    }
    if (host && phase == u"FINISHED") {
        // Captured by value with the room id, so the button does not depend on `room`, which is
        // gone by the time it is pressed.
        const Protocol::Waiting back{{room.value(u"id"_qs)}};
        ui_.button(actions, u"回到等待房"_qs, Action(this, [this, back] { main_.mutate(back); }));
    }
    // During a match the only main action is to return to it; otherwise the host starts and the
    // others toggle their readiness.
    if (phase == u"PLAYING") {
        ui_.button(card, u"返回进行中的对局"_qs,
                   Action(this, [this] { main_.flows().game->open_game(); }), true);
    } else if (host) {
        start_button(room);
    } else {
        ready_toggle(room);
    }
    if (actions->layout()->count() <= 1)
        actions->hide();
}

// Package trouble outranks readiness: a member who is ready but needs an update shows "待更新". The
// host has no readiness badge, and nobody has one during a match.
QString RoomScreen::badge_text(const QJsonObject& member, bool host_row, const QString& phase) {
    const QString status = member.value(u"package_status"_qs).toString(u"READY"_qs);
    if (status == u"NEED_DOWNLOAD")
        return u"待下载"_qs;
    if (status == u"NEED_UPDATE")
        return u"待更新"_qs;
    if (status == u"DOWNLOADING")
        return u"下载中"_qs;
    if (status == u"PENDING_RESTART")
        return u"待重启"_qs;
    if (!host_row && phase != u"PLAYING")
        return member.value(u"ready"_qs).toBool() ? u"已准备"_qs : u"未准备"_qs;
    return {};
}

// Who came, left or got ready since the room was last drawn is spoken: it
// appears without the focus moving.
void RoomScreen::announce_members(const QJsonObject& room) {
    const QString id = room.value(u"id"_qs).toVariant().toString();
    const QJsonArray members = room.value(u"members"_qs).toArray();
    const qint64 own = id_of(main_.me());
    QHash<qint64, QJsonObject> before;
    // Members heard in another room are no basis for comparison, so `before` stays empty for a new
    // room.
    if (state_.heard_room == id)
        for (const QJsonValue& member : std::as_const(state_.heard_members))
            before.insert(id_of(member.toObject()), member.toObject());
    QStringList news;
    for (const QJsonValue& entry : members) {
        const QJsonObject member = entry.toObject();
        const QString name = member.value(u"nickname"_qs).toString();
        // Taking the entry out leaves in `before` only those who are no longer in the room. The
        // user's own entry is taken too, before being skipped.
        const QJsonObject seen = before.take(id_of(member));
        if (id_of(member) == own)
            continue;
        // Someone not heard before counts as joined, even if already ready; taking readiness back
        // is not spoken.
        if (seen.isEmpty())
            news << name + u" 加入了房间"_qs;
        else if (member.value(u"ready"_qs).toBool() && !seen.value(u"ready"_qs).toBool())
            news << name + u" 已准备"_qs;
    }
    for (const QJsonObject& gone : std::as_const(before))
        if (id_of(gone) != own)
            news << gone.value(u"nickname"_qs).toString() + u" 离开了房间"_qs;
    // On the first drawing of a room everybody looks new, so nothing is spoken and the members are
    // only remembered.
    if (state_.heard_room == id)
        ui_.announce(news.join(u"，"_qs));
    state_.heard_room = id;
    state_.heard_members = members;
}

void RoomScreen::members_card(const QJsonObject& room, bool host) {
    announce_members(room);
    const QJsonArray members = room.value(u"members"_qs).toArray();
    QWidget* card = ui_.card(ui_.view_page());
    ui_.label(card,
              u"成员  %1 / %2"_qs.arg(members.size())
                  .arg(Protocol::integer_or(room.value(u"max_players"_qs), 2)),
              18);
    for (const QJsonValue& member : members)
        member_row(card, member.toObject(), room, host);
}

void RoomScreen::member_row(QWidget* card, const QJsonObject& member, const QJsonObject& room,
                            bool host) {
    Controller& m = main_;
    const bool host_row = id_of(member) == Protocol::integer_or(room.value(u"host"_qs));
    const bool mine = id_of(member) == id_of(m.me());
    QWidget* row = ui_.line(card);
    // Rows with and without a button stand equally high.
    row->setMinimumHeight(46);
    ui_.player_avatar(row, member, 36);
    QLabel* name = ui_.single_line(
        row, member.value(u"nickname"_qs).toString() + (host_row ? u" · 房主"_qs : QString()), 16);
    fill(name);
    if (!room.value(u"game_id"_qs).toString().isEmpty()) {
        const QString badge = badge_text(member, host_row, room.value(u"phase"_qs).toString());
        if (!badge.isEmpty()) {
            QLabel* shown = ui_.single_line(
                row, badge, 14, member.value(u"ready"_qs).toBool() ? READY_GREEN : Shell::MUTED);
            shown->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        }
        // Read without the "READY" default: a missing status is empty text and gives no button,
        // which comes to the same.
        const QString status = member.value(u"package_status"_qs).toString();
        // Only the user's own row can fetch the package, since the download happens on this
        // device.
        if (mine && (status == u"NEED_DOWNLOAD" || status == u"NEED_UPDATE")) {
            const QString verb = status == u"NEED_DOWNLOAD" ? u"下载"_qs : u"更新"_qs;
            const QString game_id = room.value(u"game_id"_qs).toString();
            const QString game =
                Packages::entry(game_id, m.packs()->catalog).value(u"name"_qs).toString(game_id);
            ui_.button(row, verb,
                       Action(this, [this] { main_.flows().package_status->prepare_room_game(); }))
                ->setAccessibleName(verb + u' ' + game);
        }
    }
    if (host && !host_row) {
        // The ids are fixed when the row is drawn, so the confirmation removes the member it was
        // asked about even if the list changes meanwhile.
        const Protocol::Kick kick{room.value(u"id"_qs), id_of(member)};
        ui_.button(row, u"移出"_qs,
                   Action(this,
                          [this, kick] {
                              ui_.confirm(u"移出成员"_qs, u"让这位好友离开房间？"_qs,
                                          [self = QPointer(this), kick] {
                                              // The dialog may be answered after the screen is
                                              // gone, hence the guarded pointer instead of `this`.
                                              if (self)
                                                  self->main_.mutate(kick);
                                          });
                          }))
            ->setAccessibleName(u"移出 "_qs + member.value(u"nickname"_qs).toString());
    }
}

void RoomScreen::invite_card(const QJsonObject& room) {
    Controller& m = main_;
    QWidget* card = ui_.card(ui_.view_page());
    QList<QJsonObject> friends;
    // Contacts that are not accepted yet cannot be invited. When none remain, the card offers the
    // way to find friends instead.
    for (const QJsonValue& value : m.state().value(u"contacts"_qs).toArray())
        if (value.toObject().value(u"accepted"_qs).toBool())
            friends << value.toObject();
    if (friends.isEmpty()) {
        ui_.button(card, u"添加好友"_qs, Action(this, [this] { main_.go(Views::FIND); }));
        return;
    }
    ui_.label(card, u"邀请好友"_qs, 18);
    const QString room_id = room.value(u"id"_qs).toVariant().toString();
    for (const QJsonObject& person : friends) {
        QWidget* row = ui_.line(card);
        row->setMinimumHeight(46);
        ui_.player_avatar(row, person, 32);
        fill(ui_.single_line(row, person.value(u"nickname"_qs).toString(), 16));
        const qint64 peer = id_of(person);
        ui_.button(row, u"邀请"_qs, Action(this, [this, peer, room_id] { invite(peer, room_id); }));
    }
}

// `room_id` is taken by value so that the coroutine owns its copy; a reference could dangle once
// the call is suspended.
QCoro::Task<> RoomScreen::invite(qint64 peer, QString room_id) {
    QPointer<RoomScreen> self = this;
    // Each press takes its own nonce.
    const Protocol::Invite invitation{peer, room_id, Controller::nonce()};
    const bool sent = co_await main_.mutate(invitation);
    if (self && sent)
        ui_.tell(u"邀请已发送"_qs);
}

// Answers why the match cannot start, or empty text when it can. start_button uses the same text
// as the button's label and its enabled state.
QString RoomScreen::start_hold(const QJsonObject& room) {
    const QJsonArray members = room.value(u"members"_qs).toArray();
    // Never below zero: one member with a minimum of 2 gives 1, and three members give 0.
    const qint64 missing = std::max<qint64>(
        0, Protocol::integer_or(room.value(u"min_players"_qs), 2) - members.size());
    const qint64 host = Protocol::integer_or(room.value(u"host"_qs));
    bool all_ready = true;
    for (const QJsonValue& value : members) {
        const QJsonObject member = value.toObject();
        // The host need not press ready, but the host's package must be ready like everyone
        // else's.
        all_ready = all_ready && package_ready(member) &&
                    (id_of(member) == host || member.value(u"ready"_qs).toBool());
    }
    // Missing players are named before missing readiness, so a lone host reads how many are
    // needed.
    if (missing > 0)
        return u"还需 %1 人"_qs.arg(missing);
    return all_ready ? QString() : u"等待成员准备"_qs;
}

void RoomScreen::start_button(const QJsonObject& room) {
    const QString hold = start_hold(room);
    QString text = hold.isEmpty() ? u"开始对局"_qs : hold;
    // After a finished match the same button starts the next one; the wording changes only when
    // nothing holds it back.
    if (hold.isEmpty() && room.value(u"phase"_qs).toString() == u"FINISHED")
        text = u"再来一局"_qs;
    ui_.show_composer();
    QPushButton* start = ui_.button(ui_.view_composer(), text,
                                    Action(this, [this, room] { start_match(room); }), true);
    start->setEnabled(hold.isEmpty());
    HomeScreen::stretch(start);
}

QCoro::Task<> RoomScreen::start_match(QJsonObject room) {
    QPointer<RoomScreen> self = this;
    // The match id comes from the room as it was drawn, so the request names the match the user
    // was looking at.
    const Protocol::Start start{{room.value(u"id"_qs), room.value(u"match_id"_qs).toString()}};
    const bool started = co_await main_.mutate(start);
    // The game opens only when the service accepted the start.
    if (self && started)
        main_.flows().game->open_game();
}

void RoomScreen::ready_toggle(const QJsonObject& room) {
    const QJsonObject mine = my_member(room);
    const bool ready = mine.value(u"ready"_qs).toBool();
    ui_.show_composer();
    QPushButton* toggle =
        ui_.switch_button(ui_.view_composer(), u"准备"_qs, ready ? u"取消准备"_qs : u"准备"_qs,
                          ready, Action(this, [this, ready] { set_room_ready(!ready); }), !ready);
    // Disabled while an earlier press is unanswered and until the package is ready.
    toggle->setEnabled(!state_.ready_pending && package_ready(mine));
    HomeScreen::stretch(toggle);
}

QCoro::Task<> RoomScreen::set_room_ready(bool value) {
    Controller& m = main_;
    const QJsonObject room = m.room();
    // A second press is dropped while the first is on its way, so two opposite requests cannot
    // overlap.
    if (state_.ready_pending || room.isEmpty())
        co_return;
    state_.ready_pending = true;
    Protocol::Ready ready;
    ready.room_id = room.value(u"id"_qs);
    ready.match_id = room.value(u"match_id"_qs).toString();
    ready.selection = Protocol::integer_or(room.value(u"selection"_qs), 0);
    ready.ready = value;
    // Drawn again at once so that the toggle shows as disabled while the request runs.
    m.render();
    QPointer<RoomScreen> self = this;
    co_await m.mutate(ready);
    if (!self)
        co_return;
    // Cleared whether or not the request succeeded; otherwise a failure would leave the toggle
    // disabled.
    state_.ready_pending = false;
    // The user may have left the room page during the wait, and then there is no toggle to redraw.
    if (m.view() == Views::ROOM)
        m.render();
}

QCoro::Task<> RoomScreen::switch_room_game(QJsonObject game) {
    Controller& m = main_;
    const QJsonObject room = m.room();
    Protocol::SwitchGame change;
    change.room_id = room.value(u"id"_qs);
    // The selection goes along with the rules version of the game being switched to, so the
    // request carries both the state it starts from and the one it asks for.
    change.selection = Protocol::integer_or(room.value(u"selection"_qs), 0);
    change.game_id = game.value(u"id"_qs).toString();
    change.rules = game.value(u"rules_version"_qs);
    QPointer<RoomScreen> self = this;
    // The await comes first in this condition, so `self` is tested only after the answer is in.
    if (co_await m.mutate(change) && self)
        m.render();
}

void RoomScreen::leave_button(bool host) {
    Controller& m = main_;
    // The id is kept from the drawing, so confirming later leaves this room and not whichever one
    // is current by then.
    const QString room_id = m.room().value(u"id"_qs).toVariant().toString();
    ui_.button(ui_.view_page(), host ? u"解散房间"_qs : u"离开房间"_qs,
               Action(this, [this, host, room_id] {
                   ui_.confirm(u"离开等待房"_qs,
                               host ? u"房主离开将解散房间。"_qs : u"确定离开这个房间？"_qs,
                               [self = QPointer(this), room_id] {
                                   if (self)
                                       self->leave_room(room_id);
                               });
               }));
}

QCoro::Task<> RoomScreen::leave_room(QString room_id) {
    QPointer<RoomScreen> self = this;
    const Protocol::Leave leaving{{room_id}};
    // Home is shown only after the service accepted; a failure leaves the user on the current
    // page.
    if (co_await main_.mutate(leaving) && self)
        main_.go(Views::HOME);
}

bool RoomScreen::tutorial_seen() {
    // Asked of the tutorial module's own memory, without making the tutorial.
    // A package that cannot answer counts as seen: it would otherwise open the
    // tutorial by itself on every redraw of the room.
    QQmlComponent probe(&main_.packs()->engine());
    probe.setData("import QtQml\nimport \"qrc:/games/bomb_plane\" as Game\n"
                  "QtObject { function seen() { return Game.TutorialMemory.seen() } }\n",
                  QUrl(u"qrc:/games/bomb_plane/seen_probe.qml"_qs));
    // Declared after `probe`, so the object is destroyed before the component that made it.
    std::unique_ptr<QObject> asker(probe.create());
    QVariant answer;
    // A failed creation or call counts as seen, for example when the package has no such module.
    if (!asker || !QMetaObject::invokeMethod(asker.get(), "seen", Q_RETURN_ARG(QVariant, answer)))
        return true;
    // A script result can arrive wrapped, and its type can be checked only after unwrapping.
    if (answer.metaType() == QMetaType::fromType<QJSValue>())
        answer = answer.value<QJSValue>().toVariant();
    // Only a plain `false` means unseen; any other type counts as seen.
    return answer.typeId() != QMetaType::Bool || answer.toBool();
}

void RoomScreen::waiting_tutorial(bool automatic) {
    Controller& m = main_;
    // Checked again here because the automatic call arrives later through the event loop, when the
    // view or phase may have changed. An open tutorial is never doubled.
    if (m.view() != Views::ROOM || m.room().value(u"phase"_qs).toString() != u"WAITING" ||
        room_book)
        return;
    if (!QFile::exists(u":/games/bomb_plane/tutorial.qml"_qs))
        return;
    const bool seen = tutorial_seen();
    // The button opens the tutorial again even when it has been seen; only the automatic call
    // stops here.
    if (automatic && seen)
        return;
    QQmlEngine& engine = m.packs()->engine();
    auto* overlay = new QQuickWidget(&engine, ui_.surface());
    // Owned by the overlay, so the early exit below frees both with one delete.
    auto* component = new QQmlComponent(&engine, QUrl(TUTORIAL), overlay);
    // `first` has to be set during creation so that the tutorial's initial bindings already see
    // it.
    auto* item =
        qobject_cast<QQuickItem*>(component->createWithInitialProperties({{u"first"_qs, !seen}}));
    if (!item) {
        delete overlay;
        return;
    }
    overlay->setObjectName(u"room_book"_qs);
    overlay->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // Together with the transparent clear color this lets the page show through wherever the
    // tutorial draws nothing.
    overlay->setAttribute(Qt::WA_AlwaysStackOnTop);
    overlay->setClearColor(Qt::transparent);
    overlay->setContent(QUrl(TUTORIAL), component, item);
    // Not stored because the overlay owns it.
    new Cover(overlay, ui_.surface());
    // The tutorial hides itself when it is done with; then it is freed.
    connect(item, &QQuickItem::visibleChanged, this, [this, item] {
        if (!item->isVisible())
            close_tutorial();
    });
    overlay->show();
    overlay->raise();
    // The keyboard and a screen reader move to the tutorial as it appears.
    overlay->setFocus(Qt::OtherFocusReason);
    // From here on the overlay counts as open: close_tutorial and back() do nothing while this is
    // null.
    room_book = overlay;
}

void RoomScreen::close_tutorial() {
    if (!room_book)
        return;
    // Later, not now: the tutorial's own press may be what closes it.
    room_book->hide();
    // Until the event loop deletes it, the overlay is only hidden. Clearing the pointer right away
    // makes a repeated close harmless and lets a new tutorial open.
    room_book->deleteLater();
    room_book = nullptr;
}

void RoomScreen::view_changed(const QString& view) {
    // The overlay lies over the whole controller, so it would otherwise stay on top of the next
    // view.
    if (view != Views::ROOM)
        close_tutorial();
}

bool RoomScreen::back() {
    if (!room_book)
        return false;
    auto* quick = qobject_cast<QQuickWidget*>(room_book.data());
    QObject* tutorial = room_book.data();
    if (quick && quick->rootObject())
        tutorial = quick->rootObject();
    // The tutorial is asked to dismiss itself instead of being closed here; once it turns
    // invisible, the connection made in waiting_tutorial frees it.
    QMetaObject::invokeMethod(tutorial, "dismiss");
    // The back press is used up by the open tutorial, so the room page stays.
    return true;
}
