/*
 * Carries a room join through inspection, package matching and the join post, with its record in
 * `pending` written to disk at each change. begin_join stores the record; resume() reads it back,
 * asks the service about the room and picks the rules to send. When the game's package is missing
 * or at other rules, resume() ends and leaves a dialog, whose answer either downloads and starts
 * resume() again or drops the record. `resume_busy` is held across the awaits, so an exit must
 * clear it unless the flow itself is gone.
 */
#include "join_flow.h"

#include "core/environment.h"
#include "core/protocol/reader.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/rooms/home_screen.h"
#include "main/views.h"
#include "network/network.h"
#include "packages/packages.h"
#include "ui/shell.h"

#include <QFile>

namespace {

const QString JOIN = QStringLiteral("join");
const QString OWNER = QStringLiteral("owner");
const QString ROOM_ID = QStringLiteral("room_id");
const QString INVITE_ID = QStringLiteral("invite_id");

// Rules versions travel as numbers or texts; 1 and "1" are the same rules.
bool same_rules(const QJsonValue& a, const QJsonValue& b) {
    // Absent values turn into empty text, so an absent version matches another absent one but not
    // 1 or "1".
    return a.toVariant().toString() == b.toVariant().toString();
}

// A refusal by the service ends the join; a transport failure keeps it.
template <typename T> bool refused(const Result<T>& answer) {
    // Asked only once m.failed() is true: the status alone does not tell a refusal from a success.
    return answer.status > 0;
}

} // namespace

JoinFlow::JoinFlow(Controller& main) : Flow(main) {
    if (QFile::exists(path()))
        pending.load(path());
}

QString JoinFlow::path() const {
    return main_.data_path(QStringLiteral("pending.cfg"));
}

bool JoinFlow::has_pending() const {
    return pending.has_section(JOIN);
}

void JoinFlow::begin_join(const QJsonObject& info, qint64 invite) {
    // The owner is kept so that resume_or_forget can tell after a restart whether the same user is
    // signed in.
    pending.set(JOIN, OWNER, Protocol::integer_or(main_.me().value(u"id"_qs)));
    pending.set(JOIN, ROOM_ID, info.value(u"id"_qs).toVariant().toString());
    pending.set(JOIN, INVITE_ID, invite);
    pending.save(path());
    resume_join();
}

void JoinFlow::forget_join() {
    // Read before the section is erased, since has_pending() is false afterwards.
    const bool had = has_pending();
    pending.erase_section(JOIN);
    pending.save(path());
    // Home offers to go on with a stored join: it must not offer a forgotten one.
    if (had && main_.view() == Views::HOME)
        main_.render();
}

void JoinFlow::held() {
    // Home offers to go on with the kept join; the error stays on show.
    if (main_.view() == Views::HOME)
        main_.render();
}

void JoinFlow::resume_join() {
    resume();
}

QCoro::Task<> JoinFlow::resume() {
    if (state_.resume_busy || !has_pending())
        co_return;
    Controller& m = main_;
    state_.resume_busy = true;
    Protocol::Join join{
        {pending.get_string(JOIN, ROOM_ID), pending.get_int(JOIN, INVITE_ID), Packages::PLATFORM}};
    // The flow can be destroyed while a request is out, so `self` is tested after each await
    // before a member is touched.
    QPointer<JoinFlow> self = this;
    const auto inspect = Protocol::Inspect{join};
    const Result<Protocol::RoomInfo> room = co_await m.net()->post(inspect);
    if (!self)
        co_return;
    if (m.failed(room)) {
        state_.resume_busy = false;
        refused(room) ? forget_join() : held();
        co_return;
    }

    const QString game_id = room.body.game_id;
    const QJsonValue room_rules = room.body.rules;
    Packages& packs = *m.packs();
    // Rules already active for this game need neither the installed copy nor an activation.
    if (!game_id.isEmpty() && packs.active_rules.contains(game_id) &&
        same_rules(packs.active_rules.value(game_id), room_rules)) {
        join.rules = room_rules;
    } else if (!game_id.isEmpty()) {
        const QJsonObject game = Packages::entry(game_id, packs.catalog);
        if (game.isEmpty() || !Packages::compatible(game)) {
            // The record stays here, so the same join can be tried again later.
            ui_.tell(u"请更新目录或Zorvik版本"_qs);
            state_.resume_busy = false;
            co_return;
        }
        const QJsonObject installed = packs.installed(game_id);
        if (installed.isEmpty() || !same_rules(installed.value(u"rules_version"_qs), room_rules)) {
            // Cleared before the dialog: accepting it leads back to resume(), which returns at
            // once while busy.
            state_.resume_busy = false;
            ask_download(game, room_rules);
            co_return;
        }
        // The package is activated before the join is posted; an error text ends the attempt but
        // keeps the record.
        if (const QString error = packs.activate(game_id); !error.isEmpty()) {
            ui_.tell(error);
            state_.resume_busy = false;
            co_return;
        }
        join.rules = installed.value(u"rules_version"_qs);
    }

    const Result<Protocol::Nothing> joined = co_await m.net()->post(join);
    if (!self)
        co_return;
    state_.resume_busy = false;
    if (m.failed(joined)) {
        refused(joined) ? forget_join() : held();
        co_return;
    }
    // The record goes before the sync: with `resume_busy` already clear, a resume during the wait
    // would post the join again.
    forget_join();
    co_await m.sync();
    if (self)
        m.go(Views::ROOM);
}

void JoinFlow::ask_download(const QJsonObject& game, const QJsonValue& room_rules) {
    const QString id = game.value(u"id"_qs).toString();
    const QString name = game.value(u"name"_qs).toString();
    // Bytes to megabytes, shown with one decimal: 5242880 gives "5.0".
    const double megabytes = double(Protocol::integer_or(game.value(u"size"_qs))) / 1048576.0;
    QPointer<JoinFlow> self = this;
    ui_.confirm(
        u"下载游戏包"_qs,
        u"加入房间需要下载 %1（%2 MB）"_qs.arg(name.isEmpty() ? id : name,
                                               QString::number(megabytes, 'f', 1)),
        [self, id, room_rules] {
            if (self)
                self->download_and_resume(id, room_rules);
        },
        u"下载"_qs,
        [self] {
            if (self)
                self->forget_join();
        });
}

QCoro::Task<> JoinFlow::download_and_resume(QString id, QJsonValue room_rules) {
    Controller& m = main_;
    QPointer<JoinFlow> self = this;
    const QString error = co_await m.flows().home->download_game(id);
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        forget_join();
        ui_.tell(error);
    } else if (!same_rules(m.packs()->installed(id).value(u"rules_version"_qs), room_rules)) {
        // Resuming here would find the same mismatch and ask for the same download again, so the
        // join ends.
        forget_join();
        ui_.tell(u"房间规则与当前游戏版本不兼容"_qs);
    } else {
        resume_join();
    }
}

void JoinFlow::resume_or_forget() {
    if (!has_pending() || state_.resume_busy)
        return;
    // The two defaults differ (-1 and -2), so a missing owner never equals a missing user id.
    const qint64 owner = pending.get_int(JOIN, OWNER, -1);
    if (owner == Protocol::integer_or(main_.me().value(u"id"_qs), -2) && main_.room().isEmpty())
        resume_join();
    else
        forget_join();
}

void JoinFlow::signed_out() {
    pending.clear();
    pending.save(path());
}
