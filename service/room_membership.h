#pragma once

#include "action.h"

class Invitations;
class Matches;
class RoomStore;
struct RoomRecord;

// Finding, creating, joining and leaving rooms: "lookup", "inspect", "join",
// "create", "leave" and "kick". A user is in at most one room; the host
// leaving dissolves the room for everyone.
class RoomMembership {
public:
    RoomMembership(RoomStore& store, Invitations& invitations, Matches& matches);

    ActionResult lookup(const Caller& caller, const QJsonObject& body);
    ActionResult inspect(const Caller& caller, const QJsonObject& body);
    ActionResult join(const Caller& caller, const QJsonObject& body);
    ActionResult create(const Caller& caller, const QJsonObject& body);
    ActionResult leave(const Caller& caller, const QJsonObject& body);
    ActionResult kick(const Caller& caller, const QJsonObject& body);

private:
    struct Entry {
        QString room_id;
        qint64 invite_id = 0;
    };
    // The room and invitation a join names, or the failure to answer.
    std::optional<Entry> entry_of(const QJsonObject& body, ActionResult& failure);
    // Why `user` may not enter the room (already elsewhere, playing, full,
    // the invitation), or nothing when they may or are already in it.
    std::optional<ActionResult> refusal(qint64 user, const Entry& entry, RoomRecord& room,
                                        bool& member);

    RoomStore& store_;
    Invitations& invitations_;
    Matches& matches_;
};
