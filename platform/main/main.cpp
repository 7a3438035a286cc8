#include "main.h"

#include "bridge/platform_bridge.h"
#include "core/os.h"
#include "core/protocol/reader.h"
#include "main/account/auth_screens.h"
#include "main/account/profile_editor.h"
#include "main/account/profile_screens.h"
#include "main/catalog_check.h"
#include "main/input_rules.h"
#include "main/messaging/chat_thread.h"
#include "main/messaging/contacts.h"
#include "main/messaging/invitations.h"
#include "main/messaging/notifications.h"
#include "main/resync.h"
#include "main/rooms/game_host.h"
#include "main/rooms/home_screen.h"
#include "main/rooms/join_flow.h"
#include "main/rooms/package_status.h"
#include "main/rooms/room_rules.h"
#include "main/rooms/room_screen.h"
#include "main/settings/settings_screen.h"
#include "main/settings/update_offer.h"
#include "main/views.h"
#include "network/network.h"
#include "packages/packages.h"
#include "ui/rounded_picture.h"

#include <QTimer>
#include <QtNumeric>

#include <algorithm>
#include <limits>

using namespace Views;

namespace {

bool is_waiting_phase(const QJsonValue& phase) {
    return phase.toString() == u"WAITING" || phase.toString() == u"FINISHED";
}

// The service's counts are not trusted to stay small: the total stops at the
// ends of its range instead of wrapping round, which would hide the badge.
qint64 saturating_add(qint64 total, qint64 more) {
    qint64 sum = 0;
    if (qAddOverflow(total, more, &sum))
        return more > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace

// The controller goes before the shell when their window does: it is the
// window's first child.
Main::Main(PlatformBridge& bridge, const Environment& env, QWidget* parent)
    : Controller(parent), ui_(new Ui(bridge, env, parent)), net_(new Network(env, this)),
      packs_(new Packages(env, this)) {
    ui_->set_picture_sources(
        [this](QWidget* picture, const QJsonObject& person) { portrait_for(picture, person); },
        [this](QWidget* picture, const QJsonObject& game) { cover_for(picture, game); });
}

// Here and not in a child's destructor: while the children go, a QPointer to
// their parent is still set, so resumed code would touch freed members.
Main::~Main() {
    // The rules watch every event of the app, and destroying the widgets
    // below sends events: they must not reach a half-destroyed controller.
    if (flows_.input)
        flows_.input->remove();
    // Every request and download in flight answers now, while everything it
    // may touch is whole; a package download removes its .part file.
    net_->close();
    for (auto flow = flows_.made.rbegin(); flow != flows_.made.rend(); ++flow)
        delete *flow;
    flows_ = {};
    delete ui_.data();
}

PlatformBridge& Main::bridge() const {
    return ui_->bridge;
}

const Environment& Main::env() const {
    return ui_->env;
}

QString Main::data_path(const QString& name) const {
    return ui_->env.data_path(name);
}

void Main::start() {
    ui_->build_shell([this] { go_back(); });
    make_flows();
    add_page(LOADING, [this] { loading_page(); });
    add_page(OFFLINE, [this] { offline_page(); });
    connect_signals();
    take_over_window();
    flows_.add(flows_.input, new InputRules(*this));
    if (net_->token.isEmpty()) {
        go(AUTH);
    } else {
        go(LOADING);
        sync();
    }
    flows_.catalog->load_catalog();
}

// In the start-up order: the notification module, the drafts, the service
// client and the packages, the pending join, then every screen.
void Main::make_flows() {
    Flows& f = flows_;
    f.add(f.notifications, new Notifications(*this));
    f.add(f.chat, new ChatThread(*this));
    net_->attach(this);
    packs_->attach(this);
    // The game engine is made when a game first needs it, not at start-up.
    packs_->engine_made = [this](QQmlEngine& engine) { ui_->bridge.expose_to(engine); };
    packs_->setup(net_);
    f.add(f.join, new JoinFlow(*this));
    f.add(f.auth, new AuthScreens(*this));
    f.add(f.catalog, new CatalogCheck(*this));
    f.add(f.home, new HomeScreen(*this));
    f.add(f.rules, new RoomRules(*this));
    f.add(f.room, new RoomScreen(*this));
    f.add(f.package_status, new PackageStatus(*this));
    f.add(f.game, new GameHost(*this));
    f.add(f.contacts, new Contacts(*this));
    f.add(f.invitations, new Invitations(*this));
    f.add(f.profile, new ProfileScreens(*this));
    f.add(f.editor, new ProfileEditor(*this));
    f.add(f.settings, new SettingsScreen(*this));
    f.add(f.update, new UpdateOffer(*this));
    f.add(f.resync, new Resync(*this));
}

void Main::portrait_for(QWidget* picture, const QJsonObject& person) {
    if (auto* shown = qobject_cast<RoundedPicture*>(picture))
        net_->show_portrait(shown, person, [shown](const QPixmap& p) { shown->set_picture(p); });
}

void Main::cover_for(QWidget* picture, const QJsonObject& game) {
    if (auto* shown = qobject_cast<RoundedPicture*>(picture))
        packs_->show_cover(shown, game, [shown](const QPixmap& p) { shown->set_picture(p); });
}

void Main::connect_signals() {
    connect(net_, &Network::refresh, this, [this] { sync(); });
    connect(net_, &Network::revoked, this, [this] {
        signed_out();
        ui_->tell(QStringLiteral("登录已失效，请重新登录"));
    });
    connect(net_, &Network::connection_changed, this, [this] { connection_status(); });
}

void Main::take_over_window() {
    Os& os = *ui_->env.os;
    os.disable_auto_quit();
    os.watch_window(ui_->window());
    connect(&os, &Os::back_requested, this, [this] { window_back(); });
    if (!os.mobile())
        connect(&os, &Os::close_requested, this, [this] { window_back(); });
}

QCoro::Task<> Main::sync() {
    if (net_->token.isEmpty())
        co_return;
    if (syncing_) {
        sync_again_ = true;
        co_await sync_waiters_.wait();
        co_return;
    }
    QPointer<Main> self = this;
    syncing_ = true;
    do {
        sync_again_ = false;
        co_await fetch_state();
        if (!self)
            co_return;
    } while (sync_again_ && !net_->token.isEmpty());
    syncing_ = false;
    emit sync_complete();
    sync_waiters_.wake();
}

QCoro::Task<> Main::fetch_state() {
    QPointer<Main> self = this;
    const auto asked = Protocol::State{};
    const Result<Protocol::StateSnapshot> answer = co_await net_->post(asked);
    if (!self)
        co_return;
    apply_state(answer.response());
}

void Main::apply_state(Response answer) {
    // Taken as a snapshot, an answer without a profile would wipe the state
    // and send a signed-in user to the new-account editor.
    if (!answer.failed() && Protocol::StateSnapshot{answer.body}.me().isEmpty())
        answer = Responses::error(Responses::INVALID, answer.status);
    if (answer.failed()) {
        if (view_ == LOADING)
            go(OFFLINE);
        else if (view_ != AUTH)
            ui_->tell(*answer.error);
        return;
    }
    const QJsonObject previous_room = room();
    const bool changed = answer.body != state_;
    state_ = answer.body;

    flows_.notifications->sync_later();
    flows_.package_status->report_room_package();
    if (changed)
        flows_.game->follow_snapshot();
    const int count = unread();
    if (count > message_count_ && view_ != LOADING)
        ui_->sound(QStringLiteral("msg_notify"));
    message_count_ = count;
    decide(previous_room, changed);
}

void Main::decide(const QJsonObject& previous_room, bool changed) {
    const QJsonObject now = room();
    if (me().value(QStringLiteral("nickname")).toString().isEmpty()) {
        if (view_ != EDIT)
            go(EDIT);
    } else if (view_ == LOADING || view_ == AUTH || view_ == OFFLINE || view_.isEmpty()) {
        go(now.isEmpty() ? HOME : ROOM);
        flows_.join->resume_or_forget();
    } else if (view_ == ROOM && now.isEmpty()) {
        go(HOME);
        ui_->tell(QStringLiteral("你已离开房间或房间已解散"));
    } else if (view_ == HOME && previous_room != now) {
        render();
    } else if (changed && view_ == CHAT) {
        connection_status();
        flows_.chat->load_chat();
    } else if (changed && view_ == ROOM &&
               is_waiting_phase(previous_room.value(QStringLiteral("phase"))) &&
               now.value(QStringLiteral("phase")).toString() == u"PLAYING" &&
               Protocol::integer_or(now.value(QStringLiteral("host"))) !=
                   Protocol::integer_or(me().value(QStringLiteral("id")))) {
        render();
        flows_.game->open_game();
    } else if (changed && (view_ == MESSAGES || view_ == ROOM || view_ == PROFILE)) {
        // What was said about the room, a refused start for one, no longer holds.
        if (view_ == ROOM && previous_room != now)
            ui_->tell(QString());
        render();
    } else if (changed) {
        draw_nav();
    }
}

int Main::unread() const {
    const qint64 my_id =
        me().isEmpty() ? -1 : Protocol::integer_or(me().value(QStringLiteral("id")));
    qint64 total = Protocol::integer_or(
        state_.value(QStringLiteral("system")).toObject().value(QStringLiteral("unread")));
    for (const QJsonValue& entry : state_.value(QStringLiteral("contacts")).toArray()) {
        const QJsonObject person = entry.toObject();
        total = saturating_add(total, Protocol::integer_or(person.value(QStringLiteral("unread"))));
        if (!person.value(QStringLiteral("accepted")).toBool() &&
            Protocol::integer_or(person.value(QStringLiteral("sender"))) != my_id)
            total = saturating_add(total, 1);
    }
    return int(std::clamp<qint64>(total, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

// The token is already gone. Every flow forgets the account, in the order
// they were made, while the old snapshot is still there (a running game
// closes on it); then the controller's own part goes.
void Main::signed_out() {
    for (Flow* flow : std::as_const(flows_.made))
        flow->signed_out();
    history_ = {};
    tab_pages_ = {};
    tab_name_ = HOME;
    state_ = {};
    message_count_ = 0;
    go(AUTH);
}

QCoro::Task<bool> Main::mutate_action(QString action, QJsonObject body) {
    QPointer<Main> self = this;
    const Response response = co_await net_->request(action, body);
    if (!self || failed(response))
        co_return false;
    co_await sync();
    co_return true;
}

bool Main::failed(const Response& response) {
    if (!response.failed())
        return false;
    ui_->tell(*response.error);
    return true;
}
