/*
 * Derives one state word for the room's game from the transfers, the installed copy, the catalog
 * and the active rules, and posts it when the room shows another word for this member.
 * `reporting_package` lets one post run at a time. prepare_room_game installs and activates the
 * game, then syncs so that the room is read afresh.
 */
#include "package_status.h"

#include "core/environment.h"
#include "core/protocol/rooms.h"
#include "main/controller.h"
#include "main/flows.h"
#include "network/network.h"
#include "packages/packages.h"
#include "ui/shell.h"

#include <QJsonArray>
#include <QTimer>

namespace {

QString text_of(const QJsonValue& value) {
    return value.toVariant().toString();
}

} // namespace

PackageStatus::PackageStatus(Controller& main) : Flow(main) {}

QString PackageStatus::local_package_state(const QString& id) {
    Packages& packs = *main_.packs();
    const QJsonValue room_rules = main_.room().value(u"rules"_qs);
    // The order matters: a running transfer outranks whatever copy is installed, and activation is
    // tried only when every earlier check has passed.
    if (packs.transfers.contains(id))
        return u"DOWNLOADING"_qs;
    const QJsonObject installed = packs.installed(id);
    if (installed.isEmpty())
        return u"NEED_DOWNLOAD"_qs;
    const QJsonObject listed = Packages::entry(id, packs.catalog);
    // A game missing from the catalog is not compared, so its installed copy can still be ready.
    if (!listed.isEmpty() && listed.value(u"sha256"_qs) != installed.value(u"sha256"_qs))
        return u"NEED_UPDATE"_qs;
    if (packs.status(id) == u"重启生效")
        return u"PENDING_RESTART"_qs;
    if (text_of(installed.value(u"rules_version"_qs)) != text_of(room_rules))
        return u"NEED_UPDATE"_qs;
    if (packs.active_rules.contains(id) &&
        text_of(packs.active_rules.value(id)) == text_of(room_rules))
        return u"READY"_qs;
    // The installed rules match but are not active yet; a failed activation is answered as a
    // pending restart.
    if (packs.activate(id).isEmpty())
        return u"READY"_qs;
    return u"PENDING_RESTART"_qs;
}

void PackageStatus::report_room_package() {
    report();
}

QCoro::Task<> PackageStatus::report() {
    Controller& m = main_;
    const QJsonObject room = m.room();
    const QString game_id = room.value(u"game_id"_qs).toString();
    if (state_.reporting_package || room.isEmpty() ||
        room.value(u"phase"_qs).toString() == u"PLAYING" || game_id.isEmpty())
        co_return;
    const qint64 me = Protocol::integer_or(m.me().value(u"id"_qs));
    QJsonObject mine;
    for (const QJsonValue& member : room.value(u"members"_qs).toArray())
        if (Protocol::integer_or(member.toObject().value(u"id"_qs)) == me)
            mine = member.toObject();
    if (mine.isEmpty())
        co_return;
    const QString status = local_package_state(game_id);
    // A member record without a status counts as "READY", so a ready package is not reported for
    // it.
    if (status == mine.value(u"package_status"_qs).toString(u"READY"_qs))
        co_return;
    state_.reporting_package = true;
    Protocol::PackageState report;
    report.room_id = room.value(u"id"_qs);
    report.game_id = game_id;
    report.rules = room.value(u"rules"_qs);
    report.selection = Protocol::integer_or(room.value(u"selection"_qs), 0);
    report.package_status = status;
    QPointer<PackageStatus> self = this;
    co_await m.net()->post(report);
    if (self)
        state_.reporting_package = false;
}

QCoro::Task<> PackageStatus::prepare_room_game() {
    Controller& m = main_;
    const QString id = m.room().value(u"game_id"_qs).toString();
    if (id.isEmpty() || m.packs()->transfers.contains(id))
        co_return;
    // Runs from the event loop, after install() below has been called, so the report can find the
    // transfer under way.
    QTimer::singleShot(0, this, [this] { report_room_package(); });
    QPointer<PackageStatus> self = this;
    QString error = co_await m.packs()->install(id);
    if (!self)
        co_return;
    // A failed activation takes the same path as a failed install: sync first, then the error is
    // shown.
    if (error.isEmpty())
        error = m.packs()->activate(id);
    co_await m.sync();
    if (self && !error.isEmpty())
        ui_.tell(error);
}
