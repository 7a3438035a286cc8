/*
 * Runs one game session at a time, from fetching the match to removing the scene. Opening checks
 * the package, asks for the match snapshot, puts the context on the bridge and only then loads the
 * QML scene, which takes the place of the controller's surface. While the scene lives, the
 * bridge's context records which match and revision the game has, and each later reply is checked
 * against it. Requests from the game arrive as bridge signals, and answers go back as room events.
 * Every network wait can outlast the game, the room or this object, so the coroutines check them
 * again after resuming.
 */
#include "game_host.h"

#include "bridge/platform_bridge.h"
#include "core/environment.h"
#include "core/protocol/reader.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/rooms/room_screen.h"
#include "main/views.h"
#include "network/network.h"
#include "packages/packages.h"
#include "ui/shell.h"

#include <QEvent>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWidget>
#include <QUrl>

namespace {

const QString MATCH_ID = QStringLiteral("match_id");
const QString REVISION = QStringLiteral("revision");
const QString SNAPSHOT = QStringLiteral("snapshot");

// Ids may come as numbers or as text; an absent one matches nothing.
bool same_id(const QVariant& a, const QVariant& b) {
    // The number 42 and the text "42" are equal here, while two absent ids are not.
    const QString text = a.toString();
    return !text.isEmpty() && text == b.toString();
}

qint64 revision_of(const QVariantMap& context) {
    // -1 lies below any real revision, so a context without one accepts the first numbered
    // snapshot.
    return context.contains(REVISION) ? context.value(REVISION).toLongLong() : -1;
}

Protocol::Snapshot snapshot_request(const QJsonObject& room) {
    // The request names only the room. Which match the answer belongs to has to be read from the
    // answer itself.
    return {{room.value(QStringLiteral("id"))}};
}

} // namespace

// The bridge's requests go through the virtual methods, so an override receives them as well.
GameHost::GameHost(Controller& main) : Flow(main) {
    PlatformBridge& bridge = main_.bridge();
    connect(&bridge, &PlatformBridge::return_requested, this, [this] { close_game(); });
    connect(&bridge, &PlatformBridge::rematch_requested, this,
            [this] { finished_room_action(Protocol::Start::action()); });
    connect(&bridge, &PlatformBridge::waiting_requested, this,
            [this] { finished_room_action(Protocol::Waiting::action()); });
    connect(&bridge, &PlatformBridge::command_requested, this,
            [this](const QVariantMap& payload, const QString& operation_id) {
                send_game_command(payload, operation_id);
            });
}

// Runs while the package manager, and with it the game engine, still
// exists: a scene must not outlive the engine its items belong to.
GameHost::~GameHost() {
    // Deleting a null pointer does nothing, so scenes that the event loop has already removed need
    // no special case.
    delete active_scene.data();
    for (const QPointer<QQuickWidget>& scene : std::as_const(closing_))
        delete scene.data();
}

QCoro::Task<> GameHost::opening() {
    if (game_running())
        co_return;
    free_tutorial();
    QJsonObject room = main_.room();
    if (room.isEmpty())
        co_return;
    const QString game_id = room.value(QStringLiteral("game_id")).toString();
    // The package is settled before the network is asked, so an unusable one is reported without a
    // request.
    if (const QString error = package_error(room); !error.isEmpty()) {
        ui_.tell(error);
        co_return;
    }
    QPointer<GameHost> self = this;
    const Protocol::Snapshot asked = snapshot_request(room);
    const Result<Protocol::MatchView> answer = co_await main_.net()->post(asked);
    // A second call may have opened the game during the wait, so game_running() is asked again.
    if (!self || game_running() || main_.failed(answer))
        co_return;
    // The room is read afresh, as it may have changed during the wait. An answer about any match
    // but its current one is dropped.
    room = main_.room();
    if (room.isEmpty() || !same_id(answer.body.id.toVariant(), room.value(MATCH_ID).toVariant()))
        co_return;

    PlatformBridge& bridge = main_.bridge();
    // The context must be in place before the scene loads, because the scene's QML can read it
    // while it is being created. A failed load takes it back.
    bridge.set_context(new_context(room, answer.body));
    if (const QString error = show_scene(game_id); !error.isEmpty()) {
        bridge.set_context({});
        ui_.tell(error);
        co_return;
    }
    ui_.surface()->hide();
    emit bridge.play_requested(bridge.context());
}

QString GameHost::package_error(const QJsonObject& room) const {
    const QString game_id = room.value(QStringLiteral("game_id")).toString();
    Packages& packs = *main_.packs();
    // The package is activated only if the active rules differ from the room's. Testing contains()
    // first keeps a room without rules from matching a game that is not active.
    if (packs.active_rules.contains(game_id) &&
        packs.active_rules.value(game_id) == room.value(QStringLiteral("rules")))
        return {};
    return packs.activate(game_id);
}

// The members are passed on as the room lists them, but of the user's own profile only these four
// fields reach the game. A match without a revision starts at 0.
QVariantMap GameHost::new_context(const QJsonObject& room, const Protocol::MatchView& match) const {
    const QJsonObject me = main_.me();
    const QVariantMap player{
        {QStringLiteral("id"), me.value(QStringLiteral("id")).toVariant()},
        {QStringLiteral("nickname"), me.value(QStringLiteral("nickname")).toVariant()},
        {QStringLiteral("avatar"), me.value(QStringLiteral("avatar")).toVariant()},
        {QStringLiteral("short_id"), me.value(QStringLiteral("short_id")).toVariant()}};
    return {
        {QStringLiteral("mode"), QStringLiteral("online")},
        {QStringLiteral("room_id"), room.value(QStringLiteral("id")).toVariant()},
        {QStringLiteral("players"),
         room.value(QStringLiteral("members")).toArray().toVariantList()},
        {QStringLiteral("host_id"), room.value(QStringLiteral("host")).toVariant()},
        {QStringLiteral("game_config"),
         room.value(QStringLiteral("game_config")).toObject().toVariantMap()},
        {MATCH_ID, match.id.toVariant()},
        {REVISION, match.revision.value_or(0)},
        {SNAPSHOT, match.snapshot.toVariant()},
        {QStringLiteral("me"), player},
    };
}

QString GameHost::show_scene(const QString& game_id) {
    QWidget* holder = ui_.surface()->parentWidget();
    // The scene shares the package manager's engine instead of owning one, which is why the
    // destructor must run before that engine goes.
    auto* scene = new QQuickWidget(&main_.packs()->engine(), holder);
    scene->setObjectName(QStringLiteral("game_scene"));
    scene->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // A qrc source loads within this call, so the status can be judged right after it.
    scene->setSource(QUrl(QStringLiteral("qrc:/games/") + game_id + QStringLiteral("/entry.qml")));
    // A scene whose root is no visual item compiles, yet has nothing to show.
    if (scene->status() != QQuickWidget::Ready || !scene->rootObject()) {
        delete scene;
        return CANNOT_START;
    }
    active_scene = scene;
    if (holder)
        holder->installEventFilter(this);
    fit_scene();
    scene->show();
    scene->raise();
    scene->setFocus();
    return {};
}

// With a parent the scene fills it, in the parent's own coordinates. Without one the scene is a
// window of its own and takes the surface's geometry.
void GameHost::fit_scene() {
    if (!active_scene)
        return;
    if (QWidget* holder = ui_.surface()->parentWidget())
        active_scene->setGeometry(holder->rect());
    else
        active_scene->setGeometry(ui_.surface()->geometry());
}

bool GameHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == ui_.surface()->parentWidget())
        fit_scene();
    // The resize is only observed. Passing it on lets the parent handle it as usual.
    return Flow::eventFilter(watched, event);
}

void GameHost::free_tutorial() {
    RoomScreen* room = main_.flows().room;
    if (!room || !room->room_book)
        return;
    // The book disappears at once and its pointer is cleared, while the deletion waits for the
    // event loop.
    room->room_book->hide();
    room->room_book->deleteLater();
    room->room_book = nullptr;
}

// A failed request ends here without a message, and the game keeps the snapshot it has.
QCoro::Task<> GameHost::updating() {
    const QJsonObject room = main_.room();
    if (room.isEmpty())
        co_return;
    QPointer<GameHost> self = this;
    const Protocol::Snapshot asked = snapshot_request(room);
    const Result<Protocol::MatchView> answer = co_await main_.net()->post(asked);
    if (!self || answer.failed())
        co_return;
    // The context is read after the wait. If the game closed meanwhile the context is empty, its
    // match id matches nothing and the answer is dropped.
    QVariantMap context = main_.bridge().context();
    if (!same_id(answer.body.id.toVariant(), context.value(MATCH_ID)))
        co_return;
    const qint64 revision = answer.body.revision.value_or(-1);
    // Answers can overtake each other. If 9 arrives before 8, the late 8 is dropped, and so is an
    // answer without a revision, which counts as -1.
    if (revision <= revision_of(context))
        co_return;
    context.insert(REVISION, revision);
    context.insert(SNAPSHOT, answer.body.snapshot.toVariant());
    // The context is updated before the event goes out, so a listener that reads the bridge finds
    // the new snapshot there.
    main_.bridge().set_context(context);
    emit main_.bridge().room_event(answer.response().to_json().toVariantMap());
}

// The arguments are taken by value because the coroutine can outlive the caller's copies.
QCoro::Task<> GameHost::sending(QVariantMap payload, QString operation_id) {
    const QJsonObject room = main_.room();
    if (!game_running() || room.isEmpty())
        co_return;
    const QVariantMap context = main_.bridge().context();
    Protocol::Command command;
    command.room_id = room.value(QStringLiteral("id"));
    command.match_id = QJsonValue::fromVariant(context.value(MATCH_ID));
    // This is the revision the game has been shown, which may be behind the one in main_.room().
    command.revision = revision_of(context);
    command.nonce = operation_id;
    command.payload = QJsonObject::fromVariantMap(payload);
    QPointer<QQuickWidget> scene = active_scene;
    QPointer<GameHost> self = this;
    const Result<Protocol::Nothing> answer = co_await main_.net()->post(command);
    if (!self)
        co_return;
    // Only the game that sent the command hears of its refusal.
    if (answer.failed() && scene && scene == active_scene)
        emit main_.bridge().room_event({{QStringLiteral("error"), *answer.error}});
    // The newest snapshot is fetched after a refusal as well as after a success.
    if (!main_.room().isEmpty())
        update_game_snapshot();
}

// finishing() asks this twice, since the phase or the host can change while it waits for a sync.
bool GameHost::hosting_finished_room() const {
    const QJsonObject room = main_.room();
    return room.value(QStringLiteral("phase")).toString() == u"FINISHED" &&
           Protocol::integer_or(room.value(QStringLiteral("host"))) ==
               Protocol::integer_or(main_.me().value(QStringLiteral("id")));
}

QCoro::Task<> GameHost::finishing(QString action) {
    if (!hosting_finished_room())
        co_return;
    QPointer<GameHost> self = this;
    // Any action other than Start is handled as a return to waiting.
    const bool rematch = action == Protocol::Start::action();
    if (rematch && !RoomScreen::start_hold(main_.room()).isEmpty()) {
        // Perhaps only not seen yet: a member may have got ready a moment ago.
        co_await main_.sync();
        if (!self || !game_running() || !hosting_finished_room())
            co_return;
        // Someone still looks at the result: the host stays on it and hears why.
        if (const QString hold = RoomScreen::start_hold(main_.room()); !hold.isEmpty()) {
            emit main_.bridge().room_event({{QStringLiteral("error"), hold}});
            co_return;
        }
    }
    const QJsonObject room = main_.room();
    // The ids are taken before the game closes, so the request names the match that was on screen
    // even if the room changes later.
    const Protocol::MatchAction pressed{room.value(QStringLiteral("id")), room.value(MATCH_ID)};
    close_game();
    bool done = false;
    if (rematch) {
        const Protocol::Start start{pressed};
        done = co_await main_.mutate(start);
    } else {
        const Protocol::Waiting waiting{pressed};
        done = co_await main_.mutate(waiting);
    }
    if (!self || !done || main_.room().isEmpty())
        co_return;
    main_.go(Views::ROOM);
    // The start has succeeded by now, and opening() takes the new match from the room.
    if (rematch)
        open_game();
}

void GameHost::close_game() {
    if (QQuickWidget* scene = active_scene) {
        // Clearing the pointer first makes game_running() false for everything that follows. The
        // steps after this block run even when no scene was open.
        active_scene = nullptr;
        if (QWidget* holder = ui_.surface()->parentWidget())
            holder->removeEventFilter(this);
        scene->hide();
        // Later, not now: the game's own call may be what closes it.
        scene->deleteLater();
        // Entries already deleted have become null and are dropped. The new one is kept so that
        // the destructor can still delete it in time.
        closing_.removeAll(nullptr);
        closing_.append(scene);
    }
    main_.bridge().set_context({});
    ui_.surface()->show();
    main_.go(main_.room().isEmpty() ? Views::HOME : Views::ROOM);
}

void GameHost::follow_snapshot() {
    if (!game_running())
        return;
    const QVariantMap context = main_.bridge().context();
    const QJsonObject room = main_.room();
    // A room that has moved from match 5 to match 6 closes the game. The same match with another
    // revision only fetches, and updating() ignores whatever is not newer.
    if (room.isEmpty() || !same_id(room.value(MATCH_ID).toVariant(), context.value(MATCH_ID)))
        close_game();
    else if (Protocol::integer_or(room.value(REVISION), -1) != revision_of(context))
        update_game_snapshot();
}

// True tells the caller that the step back was used up by closing the game.
bool GameHost::back() {
    if (!game_running())
        return false;
    close_game();
    return true;
}

void GameHost::signed_out() {
    // close_game() also changes the view, so it is left alone when no game is open.
    if (game_running())
        close_game();
}
