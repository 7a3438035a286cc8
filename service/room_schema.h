#pragma once

#include <QString>

// The tables of friend rooms, their members and their matches. A user is in
// at most one room (the member's primary key), and a code is unique among
// open rooms only, so closed rooms keep theirs for the record.
inline QString room_schema() {
    return QStringLiteral(R"(
CREATE TABLE rooms(
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  open INTEGER NOT NULL DEFAULT 1,
  game_id TEXT NOT NULL DEFAULT '',
  rules TEXT NOT NULL DEFAULT '[""]',
  phase TEXT NOT NULL DEFAULT 'WAITING',
  host INTEGER NOT NULL REFERENCES users(id),
  max_players INTEGER NOT NULL DEFAULT 2,
  min_players INTEGER NOT NULL DEFAULT 2,
  match_id TEXT NOT NULL DEFAULT '',
  revision INTEGER NOT NULL DEFAULT 0,
  selection INTEGER NOT NULL DEFAULT 0,
  game_config TEXT NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL,
  closed_at INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX rooms_open_code ON rooms(code) WHERE open = 1;
CREATE TABLE room_members(
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  room_id TEXT NOT NULL REFERENCES rooms(id),
  seat INTEGER NOT NULL,
  ready INTEGER NOT NULL DEFAULT 0,
  package_status TEXT NOT NULL DEFAULT 'READY');
CREATE INDEX room_members_room ON room_members(room_id, seat);
CREATE TABLE matches(
  id TEXT PRIMARY KEY,
  room_id TEXT NOT NULL REFERENCES rooms(id),
  game_id TEXT NOT NULL,
  players TEXT NOT NULL,
  revision INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  ended_at INTEGER NOT NULL DEFAULT 0);
CREATE INDEX matches_room ON matches(room_id);
CREATE INDEX messages_room ON messages(room_id);
)");
}
