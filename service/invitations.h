#pragma once

#include "action.h"

#include <QSet>

#include <optional>

class RoomStore;
struct RoomRecord;

// Game invitations: a chat message between two friends whose card shows the
// room (code, game, rules, seats) and which the invited friend may use to
// join until its deadline. Cards follow the room: its code empties once the
// room is closed, and the seats follow the members.
class Invitations {
public:
    explicit Invitations(RoomStore& store);

    // "invite": stores the invitation in the chat of the caller and `peer`.
    // A retry with the same `nonce` stores nothing new.
    ActionResult invite(const Caller& caller, const QJsonObject& body);

    // Nothing when `invite_id` is 0 or names an invitation to `user` for
    // `room_id` that has not expired; otherwise the refusal.
    std::optional<ActionResult> check(qint64 user, qint64 invite_id, const QString& room_id);

    // The answer to a change of the room: it tells everyone who was in it
    // (`before`), everyone in it now and both sides of every invitation card
    // that changed with it.
    ActionResult changed(const QString& room_id, QSet<qint64> before, QJsonObject body = {});

    static constexpr qint64 LIFETIME_SECONDS = 600;

private:
    // Rewrites the cards of the room's invitations; answers whose cards changed.
    QSet<qint64> refresh(const QString& room_id);
    static QJsonObject card(const RoomRecord& room, qint64 occupants, qint64 deadline);

    RoomStore& store_;
};
