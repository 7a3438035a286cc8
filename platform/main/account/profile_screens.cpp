#include "profile_screens.h"

ProfileScreens::ProfileScreens(Main& main) : Flow(main) {}

void ProfileScreens::load_rankings(int offset) {
    Q_UNUSED(offset);
}

void ProfileScreens::signed_out() {
    // First, so that a leaderboard answer still on its way is dropped.
    ++rank_request_;
    state_ = {};
}
