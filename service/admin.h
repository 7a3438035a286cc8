#pragma once

#include <QString>

// The operator's account commands, run while the service runs or not. A
// running service learns of each change at once (AdminChannel) and tells the
// account's open apps.
namespace Admin {

// Lets the account publish announcements. Empty on success.
QString grant_publisher(const QString& dir, const QString& username);
// Sets a new password and ends every session of the account. Empty on success.
// `told`: whether a running service took the notice and closed the account's sockets at once.
QString reset_password(const QString& dir, const QString& username, const QString& password,
                       bool& told);

} // namespace Admin
