#pragma once

#include <QString>

class Main;
class Os;

// The settings screen and the update offer in the states worth looking at:
//   settings            no games downloaded
//   settings-games      two downloaded games, one waiting for a restart to be cleared
//   settings-blocked    the phone's notifications refused by the system
//   update              the offer of a newer build
//   update-downloading  the offer while the installer downloads
//   update-installed    the installer handed to the system (phone) or saved (desktop)
//   update-failed       the download failed
namespace settings_views {

bool owns(const QString& view);
// Before the app starts: the catalog key of the deployment, the phone's
// notification module and an installer already in place.
void before_start(const QString& view, const QString& deployment, const QString& data, Os& os);
// Once it has started and its start-up catalog check is over: the
// downloaded games, the catalog's release, the view and the offer.
void show(Main& main, const QString& view);

} // namespace settings_views
