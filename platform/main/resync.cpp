#include "resync.h"

#include "core/os.h"
#include "main/main.h"
#include "main/views.h"
#include "network/network.h"

#include <utility>

Resync::Resync(Main& main) : Flow(main) {
    connect(main_.net, &Network::connection_changed, this, &Resync::channel_changed);
    Os& os = *main_.env.os;
    connect(&os, &Os::paused, this, [this] { in_background_ = true; });
    connect(&os, &Os::resumed, this, &Resync::resumed);
}

void Resync::channel_changed() {
    if (!main_.net->connected)
        return;
    const bool again = std::exchange(state_.channel_opened, true);
    // The first opening comes with the sign-in's or start-up's own sync,
    // unless that one found the service down and left the offline view.
    if (again || main_.view == Views::OFFLINE)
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
    if (main_.view == Views::OFFLINE)
        main_.go(Views::LOADING);
    main_.sync();
}
