#pragma once

#include <QString>
#include <functional>
#include <vector>

class Main;

// The app's real views at realistic sizes, each staged on a `Main` with
// fixture data as the screenshot tool stages them: `stage` fills the
// snapshot (or the catalog, or the rankings) and goes to the view; `change`,
// when set, alters one record of what the view shows before a re-render
// (`round` counts the re-renders, so each one differs from the last).
struct ViewStage {
    QString name;
    QString view;
    std::function<void(Main&)> stage;
    QString change_name = {};
    std::function<void(Main&, int round)> change = {};
};

std::vector<ViewStage> view_stages();
