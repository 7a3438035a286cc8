#include "resync.h"

#include "core/clock.h"
#include "core/environment.h"
#include "core/os.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/views.h"
#include "network/network.h"
#include "ui/shell.h"

#include <utility>

Resync::Resync(Controller& main) : Flow(main) {
    connect(main_.net(), &Network::connection_changed, this, &Resync::channel_changed);
    Os& os = *main_.env().os;
    connect(&os, &Os::paused, this, [this] { in_background_ = true; });
    connect(&os, &Os::resumed, this, &Resync::resumed);
    connect(&main_, &Controller::sync_complete, this, &Resync::synced);
}

// The push channel is up but the state could not be fetched: the request
// failed, not the service, so the app tries again after 2, 4 and 8 s rather
// than waiting for a press of "重试连接".
void Resync::synced() {
    if (main_.view() != Views::OFFLINE || !main_.net()->connected) {
        state_.offline_retries = 0;
        return;
    }
    if (state_.offline_retries >= 3)
        return;
    const qint64 delay = qint64(2000) << state_.offline_retries++;
    main_.env().clock->after(delay, this, [this] {
        if (main_.view() == Views::OFFLINE && main_.net()->connected)
            catch_up();
    });
}

void Resync::channel_changed() {
    if (!main_.net()->connected)
        return;
    const bool again = std::exchange(state_.channel_opened, true);
    // The first opening comes with the sign-in's or start-up's own sync,
    // unless that one found the service down and left the offline view.
    if (again || main_.view() == Views::OFFLINE)
        catch_up();
}

// Desktops report every return of the focus as a resume; only one that
// follows a pause brings the app back from the background.
void Resync::resumed() {
    if (std::exchange(in_background_, false))
        catch_up();
}

// On the offline view this is the retry that the view offers, which comes
// back to it quietly while the service still fails.
void Resync::catch_up() {
    if (main_.view() == Views::OFFLINE)
        main_.go(Views::LOADING);
    main_.sync();
}
