/*
 * Builds the settings page from three cards: feedback switches, the cache of downloaded games, and
 * the version with its update check. Nothing is kept in the screen itself: each card reads the
 * preferences or the package registry while it is being built. The switch handlers therefore write
 * the preference first and then ask the controller to render, which brings the new state on show.
 */
#include "settings_screen.h"

#include "bridge/platform_bridge.h"
#include "core/environment.h"
#include "core/message_notifications.h"
#include "core/protocol/reader.h"
#include "main/catalog_check.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/messaging/notifications.h"
#include "main/views.h"
#include "packages/packages.h"
#include "ui/shell.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

namespace {

const QString FEEDBACK = QStringLiteral("feedback");
// An ideographic (full-width) space, which sets a switch's name apart from its state.
const QString GAP = QStringLiteral("\u3000");

QString on_off(bool on) {
    return on ? QStringLiteral("开") : QStringLiteral("关");
}

} // namespace

SettingsScreen::SettingsScreen(Controller& main) : Flow(main) {
    main_.add_page(Views::SETTINGS, [this] { settings_page(); });
}

void SettingsScreen::settings_page() {
    ui_.label(ui_.view_page(), QStringLiteral("设置"), 23);
    feedback_card();
    cache_card();
    version_card();
}

void SettingsScreen::feedback_card() {
    Controller& m = main_;
    PlatformBridge& bridge = m.bridge();
    QWidget* card = ui_.card(ui_.view_page());
    notification_switch(card);
    const bool sfx = bridge.is_sfx_enabled();
    ui_.switch_button(card, QStringLiteral("音效"), QStringLiteral("音效") + GAP + on_off(sfx), sfx,
                      Action(this, [this] {
                          // The value is read again at the press rather than captured from the
                          // build, so the press flips what is stored now.
                          main_.bridge().set_preference(QStringLiteral("sound"),
                                                        !main_.bridge().is_sfx_enabled());
                          main_.render();
                      }));
    const bool haptic = bridge.is_haptic_enabled();
    ui_.switch_button(card, QStringLiteral("震动"), QStringLiteral("震动") + GAP + on_off(haptic),
                      haptic, Action(this, [this] {
                          main_.bridge().set_preference(QStringLiteral("haptic"),
                                                        !main_.bridge().is_haptic_enabled());
                          // Switching it on gives a taste of it at once.
                          main_.bridge().vibrate(20);
                          main_.render();
                      }));
}

// Adds no row when there is no notification module.
void SettingsScreen::notification_switch(QWidget* card) {
    MessageNotifications* module = main_.flows().notifications->mobile_messages;
    if (!module)
        return;
    // Defaults to true, so a player who never touched the switch counts as having messages on.
    const bool enabled =
        main_.bridge().preferences.get_bool(FEEDBACK, QStringLiteral("messages"), true);
    // The stored choice comes first: off reads "关" whatever the system permits. Stored on but
    // refused by the system reads "系统未允许", and the switch is then drawn off, since it needs both.
    const QString state = !enabled            ? on_off(false)
                          : module->allowed() ? on_off(true)
                                              : QStringLiteral("系统未允许");
    ui_.switch_button(card, QStringLiteral("好友消息通知"),
                      QStringLiteral("好友消息通知") + GAP + state, enabled && module->allowed(),
                      Action(this, [this] { toggle_notifications(); }));
}

void SettingsScreen::toggle_notifications() {
    Notifications& notifications = *main_.flows().notifications;
    MessageNotifications* module = notifications.mobile_messages;
    if (!module)
        return;
    const QString key = QStringLiteral("messages");
    const bool enabled = main_.bridge().preferences.get_bool(FEEDBACK, key, true);
    // Stored on but blocked by the system: flipping would turn the preference off when the player
    // wants messages, so the system settings open and the preference stays as it is. Stored off
    // takes the path below even when the system refuses.
    if (enabled && !module->allowed()) {
        module->open_settings();
        main_.render(); // the switch shows the stored state again
        return;
    }
    // The new choice is stored and the prompted flag cleared before the sync, so the sync runs
    // with both already in place.
    main_.bridge().set_preference(key, !enabled);
    notifications.notification_prompted = false;
    notifications.sync_notifications();
    main_.render();
}

void SettingsScreen::cache_card() {
    Controller& m = main_;
    QWidget* card = ui_.card(ui_.view_page());
    ui_.label(card, QStringLiteral("游戏缓存"), 18);
    const QStringList ids = m.packs()->registry.sections();
    if (ids.isEmpty()) {
        ui_.label(card, QStringLiteral("暂无已下载游戏"), 14, Shell::MUTED);
        return;
    }
    for (const QString& id : ids)
        cache_entry(card, id);
}

void SettingsScreen::cache_entry(QWidget* card, const QString& id) {
    Controller& m = main_;
    const QJsonObject game = m.packs()->installed(id);
    // A registry section without an installed record gets no row.
    if (game.isEmpty())
        return;
    const QString name = game.value(u"name"_qs).toString();
    // The size is stored in bytes and shown in units of 1048576 with one decimal: 1572864 gives
    // "1.5 MB". A game without a name shows its id.
    const QString line =
        QStringLiteral("%1 · v%2 · %3 MB")
            .arg(name.isEmpty() ? id : name)
            .arg(Protocol::integer_or(game.value(u"version_code"_qs)))
            .arg(double(Protocol::integer_or(game.value(u"size"_qs))) / 1048576.0, 0, 'f', 1);
    QWidget* row = ui_.line(card);
    ui_.single_line(row, line, 15);
    // The purge mark changes only the button's text; a press still asks for confirmation.
    const bool purging = m.packs()->registry.get_bool(id, QStringLiteral("purge"));
    ui_.button(row, purging ? QStringLiteral("重启后清理") : QStringLiteral("清理缓存"),
               Action(this, [this, id] { ask_clear(id); }));
}

void SettingsScreen::ask_clear(const QString& id) {
    // The dialog's answer may come after this screen is gone, so the guarded pointer is tested
    // before any member is used.
    QPointer<SettingsScreen> alive = this;
    ui_.confirm(QStringLiteral("清理游戏缓存"), QStringLiteral("已挂载的资源会在下次启动时清理。"),
                [this, alive, id] {
                    if (!alive)
                        return;
                    main_.packs()->clear_game(id);
                    // The cache is cleared whichever view is open by then, but only the settings
                    // page needs drawing again.
                    if (main_.view() == Views::SETTINGS)
                        main_.render();
                });
}

void SettingsScreen::version_card() {
    QWidget* card = ui_.card(ui_.view_page());
    ui_.label(card,
              QStringLiteral("Zorvik  %1 (%2)")
                  .arg(QCoreApplication::applicationVersion())
                  .arg(Packages::PLATFORM),
              15);
    // The press only starts the catalog flow's load; this card does not wait for it or redraw
    // itself.
    ui_.button(card, QStringLiteral("检查更新"),
               Action(this, [this] { main_.flows().catalog->load_catalog(true); }));
}
