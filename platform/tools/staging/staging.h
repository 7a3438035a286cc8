#pragma once

#include <QString>

// What the screenshot tool and the render benchmark do alike to stage the
// real app without a service.
namespace Staging {

// Runs the event loop for `ms`, so that timers, layouts and paints due in it happen.
void settle(int ms);

// Gives a deployment folder an endpoint on a loopback port that was just
// closed: every request fails at once with "connection refused", so no
// service on this machine changes a view.
bool write_closed_endpoint(const QString& folder);

} // namespace Staging
