/*
 * Keeps the system's message notifications in step with the account, the preference, the
 * permission and the view in front. App signals, view moves and the settings switch lead to
 * sync_notifications, which reads all of that anew and starts or stops the module, so callers need
 * not say what changed. Snapshots take a separate path: they are compared with seen_ to find
 * messages not yet announced.
 */
#include "notifications.h"

#include "bridge/platform_bridge.h"
#include "core/environment.h"
#include "core/message_notifications.h"
#include "core/os.h"
#include "core/protocol/reader.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/messaging/contacts.h"
#include "main/views.h"
#include "network/network.h"
#include "ui/shell.h"

#include <QJsonArray>
#include <QTimer>

namespace {

const QString FEEDBACK = QStringLiteral("feedback");
const QString MESSAGES = QStringLiteral("messages");

} // namespace

Notifications::Notifications(Controller& main) : Flow(main) {
    Os& os = *main_.env().os;
    // Without this support mobile_messages stays null, and syncing and stopping do nothing.
    if (os.message_notifications()) {
        mobile_messages = os.message_module();
        connect(&os, &Os::permission_answered, this, [this] { sync_notifications(); });
    }
    connect(&os, &Os::paused, this, [this] { set_visible(false); });
    connect(&os, &Os::resumed, this, [this] { set_visible(true); });
    connect(&main_, &Controller::sync_complete, this, &Notifications::snapshot_arrived);
    connect(&os, &Os::exiting, this, [this] {
        stop();
        // A sync already queued by sync_later could still run after the stop; this flag keeps it
        // from starting the module again.
        leaving_ = true;
    });
}

void Notifications::sync_later() {
    // Main::go calls going() before it sets the new view. Waiting for the event loop lets the sync
    // see the view that was reached.
    if (mobile_messages)
        QTimer::singleShot(0, this, [this] { sync_notifications(); });
}

bool Notifications::wanted() const {
    return main_.bridge().preferences.get_bool(FEEDBACK, MESSAGES, true);
}

void Notifications::set_wanted(bool on) {
    main_.bridge().preferences.set(FEEDBACK, MESSAGES, on);
    main_.bridge().save_preferences();
    // Reset before the sync, which may then ask for the permission again.
    notification_prompted = false;
    sync_notifications();
}

void Notifications::sync_notifications() {
    Controller& m = main_;
    if (!mobile_messages || leaving_)
        return;
    Os& os = *m.env().os;
    if (m.me().isEmpty() || m.net()->token.isEmpty() || !wanted()) {
        mobile_messages->stop();
        return;
    }
    // From API level 33 Android grants this permission at run time. It is requested only with the
    // app in front and once per run; the answer comes back through permission_answered and syncs
    // again.
    if (os.sdk_int() >= 33 && !os.permission_granted(NOTICE_PERMISSION)) {
        if (app_visible && !notification_prompted) {
            notification_prompted = true;
            os.request_permission(NOTICE_PERMISSION);
        }
        return;
    }
    if (!mobile_messages->allowed()) {
        mobile_messages->stop();
        return;
    }
    const qint64 own = Protocol::integer_or(m.me().value(u"id"_qs));
    mobile_messages->start(m.net()->endpoint,
                           QString::fromUtf8(m.env().deployment.read(QStringLiteral("ca.txt"))),
                           m.net()->token, own);
    // -1 stands for no chat in view, as 0 is already the system channel.
    mobile_messages->viewing(app_visible && m.view() == Views::CHAT ? m.peer() : -1);
    if (!app_visible)
        return;
    const qint64 tapped = mobile_messages->take_peer(own);
    // A tap counts only if its sender is still a contact of this account.
    if (tapped > 0 && !m.contact(tapped).isEmpty())
        m.flows().contacts->enter_chat(tapped);
}

void Notifications::snapshot_arrived() {
    Controller& m = main_;
    QHash<qint64, qint64> seen;
    for (const QJsonValue& entry : m.state().value(u"contacts"_qs).toArray()) {
        const QJsonObject person = entry.toObject();
        if (!person.value(u"accepted"_qs).toBool())
            continue;
        const qint64 id = Protocol::integer_or(person.value(u"id"_qs));
        const qint64 latest = Protocol::integer_or(person.value(u"latest"_qs), 0);
        seen.insert(id, latest);
        // A friend must have been in the previous snapshot, so the first one after sign-in
        // announces nothing. With 40 seen and 42 now, unread 1, one notice goes out; the next
        // snapshot with 42 is silent.
        const bool fresh = seen_.contains(id) && latest > seen_.value(id) &&
                           Protocol::integer_or(person.value(u"unread"_qs), 0) > 0;
        if (fresh && mobile_messages)
            mobile_messages->message_arrived(id, person.value(u"nickname"_qs).toString(),
                                             person.value(u"preview"_qs).toString());
    }
    // Replaced as a whole, so removed friends drop out and start afresh if they return.
    seen_ = seen;
}

void Notifications::signed_out() {
    stop();
    // The next account's first snapshot must not be compared with this account's messages.
    seen_.clear();
}

void Notifications::stop() {
    if (mobile_messages)
        mobile_messages->stop();
}

void Notifications::set_visible(bool visible) {
    app_visible = visible;
    sync_later();
}
