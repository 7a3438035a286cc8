#pragma once

#include "main/flow.h"

// Catching up after the app may have missed pushed events: one sync when the
// event channel opens again after being closed, and one when the app comes
// back from the background. A sync that succeeds also leaves the offline view.
// A sync that failed while the channel stayed open is tried again a few times.
class Resync : public Flow {
    Q_OBJECT
public:
    explicit Resync(Controller& main);

    void signed_out() override { state_ = {}; }

    struct State {
        // The channel has been open for this account.
        bool channel_opened = false;
        // Retries made on the offline view while the channel stays open.
        int offline_retries = 0;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }

private:
    void channel_changed();
    void resumed();
    void catch_up();
    void synced();

    State state_;
    bool in_background_ = false;
};
