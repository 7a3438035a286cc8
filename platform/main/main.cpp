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

#include <QRandomGenerator>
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

Main::Main(PlatformBridge& bridge, const Environment& env, QWidget* parent)
    : Ui(bridge, env, parent), net(new Network(env, this)), packs(new Packages(env, this)) {}

// Here and not in a child's destructor: while the children go, a QPointer to
// their parent is still set, so resumed code would touch freed members.
Main::~Main() {
    // The rules watch every event of the app, and destroying the widgets
    // below sends events: they must not reach a half-destroyed controller.
    if (flows_.input)
        flows_.input->remove();
    // Every request and download in flight answers now, while everything it
    // may touch is whole; a package download removes its .part file.
    net->close();
    for (auto flow = flows_.made.rbegin(); flow != flows_.made.rend(); ++flow)
        delete *flow;
    flows_ = {};
}

QString Main::data_path(const QString& name) const {
    return env.data_path(name);
}

void Main::start() {
    shell([this] { go_back(); });
    make_flows();
    add_page(LOADING, [this] { loading_page(); });
    add_page(OFFLINE, [this] { offline_page(); });
    connect_signals();
    take_over_window();
    flows_.add(flows_.input, new InputRules(*this));
    if (net->token.isEmpty()) {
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
    net->attach(this);
    packs->attach(this);
    // The game engine is made when a game first needs it, not at start-up.
    packs->engine_made = [this](QQmlEngine& engine) { bridge.expose_to(engine); };
    packs->setup(net);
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
        net->show_portrait(shown, person, [shown](const QPixmap& p) { shown->set_picture(p); });
}

void Main::cover_for(QWidget* picture, const QJsonObject& game) {
    if (auto* shown = qobject_cast<RoundedPicture*>(picture))
        packs->show_cover(shown, game, [shown](const QPixmap& p) { shown->set_picture(p); });
}

void Main::connect_signals() {
    connect(net, &Network::refresh, this, [this] { sync(); });
    connect(net, &Network::revoked, this, [this] {
        signed_out();
        tell(QStringLiteral("登录已失效，请重新登录"));
    });
    connect(net, &Network::connection_changed, this, [this] { connection_status(); });
}

void Main::take_over_window() {
    Os& os = *env.os;
    os.disable_auto_quit();
    os.watch_window(window());
    connect(&os, &Os::back_requested, this, [this] { window_back(); });
    if (!os.mobile())
        connect(&os, &Os::close_requested, this, [this] { window_back(); });
}

QJsonObject Main::me() const {
    return state.value(QStringLiteral("me")).toObject();
}

QJsonObject Main::room() const {
    return state.value(QStringLiteral("room")).toObject();
}

QCoro::Task<> Main::sync() {
    if (net->token.isEmpty())
        co_return;
    if (syncing) {
        sync_again = true;
        co_await sync_waiters_.wait();
        co_return;
    }
    QPointer<Main> self = this;
    syncing = true;
    do {
        sync_again = false;
        co_await fetch_state();
        if (!self)
            co_return;
    } while (sync_again && !net->token.isEmpty());
    syncing = false;
    emit sync_complete();
    sync_waiters_.wake();
}

QCoro::Task<> Main::fetch_state() {
    QPointer<Main> self = this;
    const auto asked = Protocol::State{};
    const Result<Protocol::StateSnapshot> answer = co_await net->post(asked);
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
        if (view == LOADING)
            go(OFFLINE);
        else if (view != AUTH)
            tell(*answer.error);
        return;
    }
    const QJsonObject previous_room = room();
    const bool changed = answer.body != state;
    state = answer.body;

    flows_.notifications->sync_later();
    flows_.package_status->report_room_package();
    if (changed)
        flows_.game->follow_snapshot();
    const int count = unread();
    if (count > message_count && view != LOADING)
        sound(QStringLiteral("msg_notify"));
    message_count = count;
    decide(previous_room, changed);
}

void Main::decide(const QJsonObject& previous_room, bool changed) {
    const QJsonObject now = room();
    if (me().value(QStringLiteral("nickname")).toString().isEmpty()) {
        if (view != EDIT)
            go(EDIT);
    } else if (view == LOADING || view == AUTH || view == OFFLINE || view.isEmpty()) {
        go(now.isEmpty() ? HOME : ROOM);
        flows_.join->resume_or_forget();
    } else if (view == ROOM && now.isEmpty()) {
        go(HOME);
        tell(QStringLiteral("你已离开房间或房间已解散"));
    } else if (view == HOME && previous_room != now) {
        render();
    } else if (changed && view == CHAT) {
        connection_status();
        flows_.chat->load_chat();
    } else if (changed && view == ROOM &&
               is_waiting_phase(previous_room.value(QStringLiteral("phase"))) &&
               now.value(QStringLiteral("phase")).toString() == u"PLAYING" &&
               Protocol::integer_or(now.value(QStringLiteral("host"))) !=
                   Protocol::integer_or(me().value(QStringLiteral("id")))) {
        render();
        flows_.game->open_game();
    } else if (changed && (view == MESSAGES || view == ROOM || view == PROFILE)) {
        // What was said about the room, a refused start for one, no longer holds.
        if (view == ROOM && previous_room != now)
            tell(QString());
        render();
    } else if (changed) {
        draw_nav();
    }
}

int Main::unread() const {
    const qint64 my_id =
        me().isEmpty() ? -1 : Protocol::integer_or(me().value(QStringLiteral("id")));
    qint64 total = Protocol::integer_or(
        state.value(QStringLiteral("system")).toObject().value(QStringLiteral("unread")));
    for (const QJsonValue& entry : state.value(QStringLiteral("contacts")).toArray()) {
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
    history = {};
    tab_pages = {};
    tab_name = HOME;
    state = {};
    message_count = 0;
    go(AUTH);
}

QCoro::Task<bool> Main::mutate_action(QString action, QJsonObject body) {
    QPointer<Main> self = this;
    const Response response = co_await net->request(action, body);
    if (!self || failed(response))
        co_return false;
    co_await sync();
    co_return true;
}

bool Main::failed(const Response& response) {
    if (!response.failed())
        return false;
    tell(*response.error);
    return true;
}

QString Main::nonce() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), 16).toHex());
}

QJsonObject Main::contact(qint64 id) const {
    for (const QJsonValue& entry : state.value(QStringLiteral("contacts")).toArray()) {
        const QJsonObject person = entry.toObject();
        if (Protocol::integer_or(person.value(QStringLiteral("id"))) == id)
            return person;
    }
    return {};
}
