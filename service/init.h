#pragma once

#include <QString>

// `zorvik-service init DIR [--port N] [--postgres CONNINFO]`: a development CA and a server
// certificate for localhost and 127.0.0.1, the catalog signing key, the
// database, service.cfg, an empty signed catalog, and
// DIR/deployment/platform/trust/ for the app's --deployment. Private keys are
// readable only by their owner. Refuses a folder that is already set up.
namespace Init {

// `postgres` (may be empty: SQLite) names the PostgreSQL database to use.
QString run(const QString& dir, int port, const QString& postgres = {});

} // namespace Init
