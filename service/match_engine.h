#pragma once

#include "action.h"

#include <QSet>
#include <QString>

class Matches;
class RoomStore;

// Judges the matches of rooms by their game's rules: each member's view of
// the match ("snapshot"), the players' moves ("command") and the clock
// running out (`expire`). Every change happens in one transaction, moves the
// match to its next revision and tells every member.
class MatchEngine {
public:
    MatchEngine(RoomStore& store, Matches& matches);

    ActionResult snapshot(const Caller& caller, const QJsonObject& body);
    // A command at another revision than the match's is refused, so two moves
    // made from the same view cannot both apply. A command whose `nonce` the
    // player already used in this match answers success and applies nothing.
    ActionResult command(const Caller& caller, const QJsonObject& body);
    // Applies what ran out of time in the match by `now_ms`; answers who must be told.
    QSet<qint64> expire(const QString& match_id, qint64 now_ms);

    static constexpr qsizetype MAX_NONCE = 64;
    // A command's payload, as compact JSON: a move is a few hundred bytes.
    static constexpr qsizetype MAX_PAYLOAD = 4096;

private:
    // The match of the room named by the body, advanced to `now_ms` first.
    QSet<qint64> settle(const QJsonObject& body, qint64 now_ms);

    RoomStore& store_;
    Matches& matches_;
};
