#include "game_host.h"

#include "bridge/platform_bridge.h"
#include "main/main.h"

GameHost::GameHost(Main& main) : Flow(main) {
    PlatformBridge& bridge = main_.bridge;
    connect(&bridge, &PlatformBridge::return_requested, this, [this] { close_game(); });
    connect(&bridge, &PlatformBridge::rematch_requested, this,
            [this] { finished_room_action(QStringLiteral("start")); });
    connect(&bridge, &PlatformBridge::waiting_requested, this,
            [this] { finished_room_action(QStringLiteral("waiting")); });
    connect(&bridge, &PlatformBridge::command_requested, this,
            [this](const QVariantMap& payload, const QString& operation_id) {
                send_game_command(payload, operation_id);
            });
}

void GameHost::send_game_command(const QVariantMap& payload, const QString& operation_id) {
    Q_UNUSED(payload);
    Q_UNUSED(operation_id);
}

void GameHost::finished_room_action(const QString& action) {
    Q_UNUSED(action);
}

void GameHost::follow_snapshot() {
    if (!game_running())
        return;
    const QVariantMap context = main_.bridge.context();
    const QJsonObject room = main_.room();
    if (room.isEmpty() || room.value(QStringLiteral("match_id")).toVariant() !=
                              context.value(QStringLiteral("match_id")))
        close_game();
    else if (room.value(QStringLiteral("revision")).toVariant() !=
             context.value(QStringLiteral("revision")))
        update_game_snapshot();
}

bool GameHost::back() {
    if (!game_running())
        return false;
    close_game();
    return true;
}

void GameHost::signed_out() {
    if (game_running())
        close_game();
}
