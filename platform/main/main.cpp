#include "main.h"

#include "bridge/platform_bridge.h"
#include "core/os.h"
#include "core/sha256.h"
#include "main/auth_screens.h"
#include "main/catalog_check.h"
#include "main/input_rules.h"
#include "network/network.h"
#include "packages/packages.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <QCoroSignal>

namespace {

const QString LOADING = QStringLiteral("loading");
const QString AUTH = QStringLiteral("auth");
const QString OFFLINE = QStringLiteral("offline");
const QString HOME = QStringLiteral("home");
const QString ROOM = QStringLiteral("room");
const QString JOIN = QStringLiteral("join");

bool is_waiting_phase(const QJsonValue& phase) {
    return phase.toString() == u"WAITING" || phase.toString() == u"FINISHED";
}

} // namespace

const QStringList Main::TABS = {HOME, QStringLiteral("messages"), QStringLiteral("leaderboard"),
                                QStringLiteral("profile")};

Main::Main(PlatformBridge& bridge, const Environment& env, QWidget* parent)
    : Ui(bridge, env, parent), net(new Network(env, this)), packs(new Packages(env, this)) {}

Main::~Main() {
    // The rules watch every event of the app, and destroying the widgets
    // below sends events: they must not reach a half-destroyed controller.
    delete input_rules_;
}

QString Main::data_path(const QString& name) const {
    return env.data_path(name);
}

void Main::start() {
    shell([this] { go_back(); });
    // The notification module of phone builds arrives with message notifications.
    if (QFile::exists(data_path(QStringLiteral("drafts.cfg"))))
        drafts.load(data_path(QStringLiteral("drafts.cfg")));
    draft_timer = new QTimer(this);
    draft_timer->setSingleShot(true);
    draft_timer->setInterval(400);
    connect(draft_timer, &QTimer::timeout, this, &Main::flush_drafts);
    net->attach(this);
    packs->attach(this);
    packs->setup(net);
    bridge.expose_to(packs->engine());
    catalog_check = std::make_unique<CatalogCheck>(*this, *packs,
                                                   [this](bool manual) { offer_update(manual); });
    if (QFile::exists(data_path(QStringLiteral("pending.cfg"))))
        pending.load(data_path(QStringLiteral("pending.cfg")));
    auth = new AuthScreens(*this);
    add_page(LOADING, [this] { loading_page(); });
    add_page(OFFLINE, [this] { offline_page(); });
    connect_signals();
    take_over_window();
    input_rules_ = new InputRules(*this);
    if (net->token.isEmpty()) {
        go(AUTH);
    } else {
        go(LOADING);
        sync();
    }
    load_catalog();
}

QCoro::Task<> Main::load_catalog(bool manual) {
    return catalog_check->load_catalog(manual);
}

void Main::portrait_for(QWidget* picture, const QJsonObject& person) {
    net->show_portrait(picture, person);
}

void Main::cover_for(QWidget* picture, const QJsonObject& game) {
    packs->show_cover(picture, game);
}

void Main::connect_signals() {
    connect(net, &Network::refresh, this, [this] { sync(); });
    connect(net, &Network::revoked, this, [this] {
        signed_out();
        tell(QStringLiteral("登录已失效，请重新登录"));
    });
    connect(net, &Network::connection_changed, this, [this] { connection_status(); });
    connect(&bridge, &PlatformBridge::return_requested, this, [this] { close_game(); });
    connect(&bridge, &PlatformBridge::rematch_requested, this,
            [this] { finished_room_action(QStringLiteral("start")); });
    connect(&bridge, &PlatformBridge::waiting_requested, this,
            [this] { finished_room_action(QStringLiteral("waiting")); });
    connect(&bridge, &PlatformBridge::command_requested, this,
            [this](const QVariantMap& payload, const QString& operation_id) {
                send_game_command(payload, operation_id);
            });
    Os& os = *env.os;
    connect(&os, &Os::paused, this, &Main::on_paused);
    connect(&os, &Os::resumed, this, &Main::on_resumed);
    connect(&os, &Os::exiting, this, &Main::on_exit);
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
        co_await qCoro(this, &Main::sync_complete);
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
}

QCoro::Task<> Main::fetch_state() {
    QPointer<Main> self = this;
    Response answer = co_await net->request(QStringLiteral("state"));
    if (!self)
        co_return;
    apply_state(std::move(answer));
}

void Main::apply_state(Response answer) {
    if (Responses::is_error(answer)) {
        if (view == LOADING)
            go(OFFLINE);
        else if (view != AUTH)
            tell(answer.value(QStringLiteral("error")).toString());
        return;
    }
    answer.remove(QStringLiteral("status"));
    const QJsonObject previous_room = room();
    const bool changed = answer != state;
    state = answer;

    if (mobile_messages)
        QTimer::singleShot(0, this, [this] { sync_notifications(); });
    report_room_package();
    if (game_running() && changed) {
        const QVariantMap context = bridge.context();
        const QJsonObject now = room();
        if (now.isEmpty() || now.value(QStringLiteral("match_id")).toVariant() !=
                                 context.value(QStringLiteral("match_id")))
            close_game();
        else if (now.value(QStringLiteral("revision")).toVariant() !=
                 context.value(QStringLiteral("revision")))
            update_game_snapshot();
    }
    const int count = unread();
    if (count > message_count && view != LOADING)
        sound(QStringLiteral("msg_notify"));
    message_count = count;
    decide(previous_room, changed);
}

void Main::decide(const QJsonObject& previous_room, bool changed) {
    const QJsonObject now = room();
    if (me().value(QStringLiteral("nickname")).toString().isEmpty()) {
        if (view != u"edit")
            go(QStringLiteral("edit"));
    } else if (view == LOADING || view == AUTH || view == OFFLINE || view.isEmpty()) {
        go(now.isEmpty() ? HOME : ROOM);
        if (pending.has_section(JOIN) && !resume_busy) {
            const qint64 owner = pending.get_int(JOIN, QStringLiteral("owner"), -1);
            if (owner == me().value(QStringLiteral("id")).toInteger(-2) && now.isEmpty())
                resume_join();
            else
                forget_join();
        }
    } else if (view == ROOM && now.isEmpty()) {
        go(HOME);
        tell(QStringLiteral("你已离开房间或房间已解散"));
    } else if (view == HOME && previous_room != now) {
        render();
    } else if (changed && view == u"chat") {
        connection_status();
        load_chat();
    } else if (changed && view == ROOM &&
               is_waiting_phase(previous_room.value(QStringLiteral("phase"))) &&
               now.value(QStringLiteral("phase")).toString() == u"PLAYING" &&
               now.value(QStringLiteral("host")).toInteger() !=
                   me().value(QStringLiteral("id")).toInteger()) {
        render();
        open_game();
    } else if (changed && (view == u"messages" || view == ROOM || view == u"profile")) {
        render();
    } else if (changed) {
        draw_nav();
    }
}

int Main::unread() const {
    const qint64 my_id = me().isEmpty() ? -1 : me().value(QStringLiteral("id")).toInteger();
    qint64 total = state.value(QStringLiteral("system"))
                       .toObject()
                       .value(QStringLiteral("unread"))
                       .toInteger();
    for (const QJsonValue& entry : state.value(QStringLiteral("contacts")).toArray()) {
        const QJsonObject person = entry.toObject();
        total += person.value(QStringLiteral("unread")).toInteger();
        if (!person.value(QStringLiteral("accepted")).toBool() &&
            person.value(QStringLiteral("sender")).toInteger() != my_id)
            total += 1;
    }
    return int(total);
}

void Main::signed_out() {
    history = {};
    ++rank_request;
    rank_offset = 0;
    rank_data = {};
    rank_error.clear();
    tab_pages = {};
    saved_edit = {};
    edit_composition = {};
    tab_name = HOME;
    if (mobile_messages)
        QMetaObject::invokeMethod(mobile_messages, "stop");
    if (game_running())
        close_game();
    state = {};
    thread_rows = {};
    chat_draft.clear();
    search_results = {};
    message_count = 0;
    pending.clear();
    pending.save(data_path(QStringLiteral("pending.cfg")));
    go(AUTH);
}

QCoro::Task<bool> Main::mutate(QString action, QJsonObject body) {
    QPointer<Main> self = this;
    const Response response = co_await net->request(action, body);
    if (!self || failed(response))
        co_return false;
    co_await sync();
    co_return true;
}

bool Main::failed(const Response& response) {
    if (!Responses::is_error(response))
        return false;
    tell(response.value(QStringLiteral("error")).toString());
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
        if (person.value(QStringLiteral("id")).toInteger() == id)
            return person;
    }
    return {};
}

QString Main::draft_group() const {
    return Sha256::of(net->endpoint.toUtf8()) + u'_' +
           QString::number(me().value(QStringLiteral("id")).toInteger(0));
}

void Main::forget_join() {
    pending.erase_section(JOIN);
    pending.save(data_path(QStringLiteral("pending.cfg")));
}

void Main::flush_drafts() {
    if (draft_timer)
        draft_timer->stop();
    drafts.save(data_path(QStringLiteral("drafts.cfg")));
}

void Main::on_paused() {
    app_visible = false;
    if (mobile_messages)
        QTimer::singleShot(0, this, [this] { sync_notifications(); });
    if (draft_timer && draft_timer->isActive())
        flush_drafts();
}

void Main::on_resumed() {
    app_visible = true;
    if (mobile_messages)
        QTimer::singleShot(0, this, [this] { sync_notifications(); });
}

void Main::on_exit() {
    if (mobile_messages)
        QMetaObject::invokeMethod(mobile_messages, "stop");
    if (draft_timer && draft_timer->isActive())
        flush_drafts();
}
