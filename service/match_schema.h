#pragma once

#include <QString>

// What a match keeps beyond its room: the rule set it is judged by, the state
// with its next deadline, how it began (seed, start time, rules) and the log
// of everything that changed it, so that a finished match can be replayed.
// `counted` marks a match whose results are in the players' records.
inline QString match_schema() {
    return QStringLiteral(R"(
ALTER TABLE matches ADD COLUMN rules TEXT NOT NULL DEFAULT '';
ALTER TABLE matches ADD COLUMN game_config TEXT NOT NULL DEFAULT '{}';
ALTER TABLE matches ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE matches ADD COLUMN started_ms INTEGER NOT NULL DEFAULT 0;
ALTER TABLE matches ADD COLUMN state TEXT NOT NULL DEFAULT '{}';
ALTER TABLE matches ADD COLUMN deadline_ms INTEGER NOT NULL DEFAULT 0;
ALTER TABLE matches ADD COLUMN counted INTEGER NOT NULL DEFAULT 0;
CREATE INDEX matches_deadline ON matches(deadline_ms) WHERE ended_at = 0 AND deadline_ms > 0;
CREATE TABLE match_log(
  match_id TEXT NOT NULL REFERENCES matches(id),
  revision INTEGER NOT NULL,
  kind TEXT NOT NULL,
  player INTEGER NOT NULL DEFAULT 0,
  nonce TEXT NOT NULL DEFAULT '',
  payload TEXT NOT NULL DEFAULT '{}',
  at_ms INTEGER NOT NULL,
  PRIMARY KEY(match_id, revision));
CREATE UNIQUE INDEX match_log_nonce ON match_log(match_id, player, nonce) WHERE kind = 'command';
CREATE TABLE match_results(
  match_id TEXT NOT NULL REFERENCES matches(id),
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  opponent INTEGER NOT NULL,
  result TEXT NOT NULL,
  reason TEXT NOT NULL,
  ended_at INTEGER NOT NULL,
  PRIMARY KEY(match_id, user_id));
CREATE INDEX match_results_user ON match_results(user_id, ended_at);
)");
}
