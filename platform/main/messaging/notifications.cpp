#include "notifications.h"

#include "core/message_notifications.h"
#include "core/os.h"
#include "main/main.h"

#include <QTimer>

Notifications::Notifications(Main& main) : Flow(main) {
    Os& os = *main_.env.os;
    if (os.message_notifications())
        mobile_messages = os.message_module();
    connect(&os, &Os::paused, this, [this] { set_visible(false); });
    connect(&os, &Os::resumed, this, [this] { set_visible(true); });
    connect(&os, &Os::exiting, this, &Notifications::stop);
}

void Notifications::sync_later() {
    if (mobile_messages)
        QTimer::singleShot(0, this, [this] { sync_notifications(); });
}

void Notifications::stop() {
    if (mobile_messages)
        mobile_messages->stop();
}

void Notifications::set_visible(bool visible) {
    app_visible = visible;
    sync_later();
}
