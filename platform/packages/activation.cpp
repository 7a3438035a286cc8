/*
 * Switches an installed game on so that a load which never finishes is undone at the next start.
 * activate() saves the TRYING mark before it mounts anything and clears it after the scene has
 * compiled; startup_pass() rolls back each game still marked, unless it is due for purging. An
 * empty string means success throughout.
 */
#include "packages.h"

#include "pack_mount.h"
#include "record_keys.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

using namespace RecordKeys;

void Packages::startup_pass() {
    const QStringList ids = registry.sections();
    for (const QString& id : ids) {
        if (registry.get_bool(id, PURGE))
            clear_game(id);
        else if (registry.get_bool(id, TRYING))
            rollback(id);
    }
}

// With ACTIVE at B and PREVIOUS at A, this leaves ACTIVE at A and no PREVIOUS, so it goes back a
// single step.
void Packages::rollback(const QString& id) {
    registry.set(id, ACTIVE, registry.get_string(id, PREVIOUS));
    registry.erase_key(id, PREVIOUS);
    registry.erase_key(id, TRYING);
    save();
}

QString Packages::activate(const QString& id) {
    const QJsonObject game = installed(id);
    if (game.isEmpty() || !compatible(game))
        return QStringLiteral("请先安装兼容版本");
    if (blocked.contains(id))
        return QStringLiteral("请重启Zorvik以恢复游戏");
    const QString sha = game.value(SHA256).toString();
    // A mounted pack is not swapped while running: the same digest succeeds at once, another one
    // has to wait for a restart.
    if (mounted.contains(id))
        return mounted.value(id) == sha ? QString()
                                        : QStringLiteral("更新已就绪，重启后继续加入房间");

    registry.set(id, TRYING, true);
    if (!save()) {
        // Left set, a later save of any game would roll this one back at the next start.
        registry.set(id, TRYING, false);
        return QStringLiteral("无法保存加载记录");
    }
    reached("activate.trying");
    const QString failure = mount_failure(id, game);
    if (!failure.isEmpty()) {
        // The pack may already be mounted although its scene failed, so further attempts are
        // refused until a restart.
        blocked.insert(id);
        rollback(id);
        return failure;
    }
    reached("activate.mounted");
    mounted.insert(id, sha);
    active_rules.insert(id, game.value(QStringLiteral("rules_version")));
    registry.set(id, TRYING, false);
    save();
    return QString();
}

QString Packages::mount_failure(const QString& id, const QJsonObject& game) {
    const QString failed = QStringLiteral("游戏包加载失败，重启后恢复");
    auto pack = std::make_unique<PackMount>(path_for(game));
    // The digest is compared first, so a pack that differs from its record is never mounted.
    if (pack->digest() != game.value(SHA256).toString() || !pack->mount(id))
        return failed;
    mounts_.push_back(std::move(pack));

    QQmlComponent scene(&engine(),
                        QUrl(QStringLiteral("qrc:/games/") + id + QStringLiteral("/entry.qml")),
                        QQmlComponent::PreferSynchronous);
    // The scene is compiled but not created here; a component still loading at this point counts
    // as failed too.
    return scene.isReady() ? QString() : failed;
}
