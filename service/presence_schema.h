#pragma once

#include <QString>

// Service instances that share one database, each with a heartbeat that
// expires, and the users each holds an event socket of.
inline QString presence_schema() {
    return QStringLiteral(R"(
CREATE TABLE instances(
  id TEXT PRIMARY KEY,
  expires_ms INTEGER NOT NULL);
CREATE TABLE presence(
  instance TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  PRIMARY KEY(instance, user_id));
CREATE INDEX presence_user ON presence(user_id);
)");
}
