#pragma once

#include <QString>

class Main;

// The profile views that need more than the state fixture: the leaderboard
// with a loaded page ("leaderboard", "leaderboard-2"), the editor with a
// framed photo ("edit-portrait"), the crop view ("crop", "crop-zoomed") and
// the profile with recent matches ("profile-matches").

// The view that `shot` is taken on.
QString profile_view_target(const QString& shot);
// Puts the view of `shot` into the state it is pictured in, once start-up
// work has settled; other shots are left alone.
void stage_profile_view(Main& main, const QString& shot);
