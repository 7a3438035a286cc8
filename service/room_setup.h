#pragma once

#include "action.h"

class Invitations;
class Matches;
class RoomStore;
struct RoomAccess;

// What a waiting room's members set up before and between matches: the game
// ("switch_game"), its rules ("configure"), each member's package status
// ("package_state") and readiness ("ready"), and the match itself ("start",
// "waiting"). `selection` counts the room's game switches and rule changes;
// an action that names another one was meant for other settings and is
// refused. Readiness goes whenever the game, the rules or the match changes.
class RoomSetup {
public:
    RoomSetup(RoomStore& store, Invitations& invitations, Matches& matches);

    ActionResult switch_game(const Caller& caller, const QJsonObject& body);
    ActionResult configure(const Caller& caller, const QJsonObject& body);
    ActionResult package_state(const Caller& caller, const QJsonObject& body);
    ActionResult ready(const Caller& caller, const QJsonObject& body);
    ActionResult start(const Caller& caller, const QJsonObject& body);
    ActionResult waiting(const Caller& caller, const QJsonObject& body);

private:
    // Runs `change` on the caller's room inside one transaction.
    ActionResult with_room(const Caller& caller, const QJsonObject& body, const QString& not_host,
                           const std::function<ActionResult(RoomAccess&)>& change);
    // After a change of the room's settings or match: saved, readiness gone, everyone told.
    ActionResult settle(RoomAccess& access);

    RoomStore& store_;
    Invitations& invitations_;
    Matches& matches_;
};
