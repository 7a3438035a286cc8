#pragma once

#include "core/protocol/answers.h"

#include <optional>

// Friend rooms, their rules and matches. A room's `rules` (its game's rules
// version), a game's `payload` and `game_config`, and a match's `snapshot`
// travel as the JSON they are, and so do room and match ids: the app sends an
// id back as it came, the service takes only a text.
namespace Protocol {

// A room found or made: its `id`, with the rest of what the service said.
struct RoomRef {
    QJsonValue id;
    QJsonObject record;
    static RoomRef from_json(Reader& r);
    QJsonObject to_json() const { return record; }
};

struct Lookup {
    static QString action() { return QStringLiteral("lookup"); }
    using Answer = RoomRef;
    QString code;
    QJsonObject to_json() const;
    static Lookup from_json(Reader& r);
};

struct RoomInfo {
    QString game_id;
    QJsonValue rules;
    static RoomInfo from_json(Reader& r);
    QJsonObject to_json() const;
};

// Where a join goes: the room, and the invitation it follows (0 for none).
struct JoinTarget {
    QJsonValue room_id;
    qint64 invite_id = 0;
    qint64 platform_version = 0;
    void write(QJsonObject& body) const;
    static JoinTarget read(Reader& r);
};

struct Inspect : JoinTarget {
    static QString action() { return QStringLiteral("inspect"); }
    using Answer = RoomInfo;
    QJsonObject to_json() const;
    static Inspect from_json(Reader& r) { return {JoinTarget::read(r)}; }
};

struct Join : JoinTarget {
    static QString action() { return QStringLiteral("join"); }
    using Answer = Nothing;
    // Sent only when the room has a game: the rules version installed for it.
    QJsonValue rules = QJsonValue::Undefined;
    QJsonObject to_json() const;
    static Join from_json(Reader& r);
};

struct Create {
    static QString action() { return QStringLiteral("create"); }
    using Answer = RoomRef;
    // Absent for a room without a game.
    std::optional<QString> game_id;
    QJsonValue rules = QJsonValue::Undefined;
    qint64 platform_version = 0;
    QJsonValue payload = QJsonValue::Undefined;
    QJsonObject to_json() const;
    static Create from_json(Reader& r);
};

struct RoomAction {
    QJsonValue room_id;
    QJsonObject to_json() const;
    static RoomAction from_json(Reader& r);
};

struct Leave : RoomAction {
    static QString action() { return QStringLiteral("leave"); }
    using Answer = Nothing;
};

struct Kick {
    static QString action() { return QStringLiteral("kick"); }
    using Answer = Nothing;
    QJsonValue room_id;
    qint64 peer = 0;
    QJsonObject to_json() const;
    static Kick from_json(Reader& r);
};

struct SwitchGame {
    static QString action() { return QStringLiteral("switch_game"); }
    using Answer = Nothing;
    QJsonValue room_id;
    qint64 selection = 0;
    QString game_id;
    QJsonValue rules;
    QJsonObject to_json() const;
    static SwitchGame from_json(Reader& r);
};

struct Configure {
    static QString action() { return QStringLiteral("configure"); }
    using Answer = Nothing;
    QJsonValue room_id;
    QString game_id;
    qint64 selection = 0;
    QJsonValue payload;
    QJsonObject to_json() const;
    static Configure from_json(Reader& r);
};

struct PackageState {
    static QString action() { return QStringLiteral("package_state"); }
    using Answer = Nothing;
    QJsonValue room_id;
    QString game_id;
    QJsonValue rules;
    qint64 selection = 0;
    QString package_status;
    QJsonObject to_json() const;
    static PackageState from_json(Reader& r);
};

struct Ready {
    static QString action() { return QStringLiteral("ready"); }
    using Answer = Nothing;
    QJsonValue room_id;
    QJsonValue match_id = QJsonValue::Undefined;
    qint64 selection = 0;
    bool ready = false;
    QJsonObject to_json() const;
    static Ready from_json(Reader& r);
};

// The host's actions on a match: the room and, when given, the match they
// were pressed for.
struct MatchAction {
    QJsonValue room_id;
    QJsonValue match_id = QJsonValue::Undefined;
    QJsonObject to_json() const;
    static MatchAction from_json(Reader& r);
};

struct Start : MatchAction {
    static QString action() { return QStringLiteral("start"); }
    using Answer = Nothing;
};

struct Waiting : MatchAction {
    static QString action() { return QStringLiteral("waiting"); }
    using Answer = Nothing;
};

struct Invite {
    static QString action() { return QStringLiteral("invite"); }
    using Answer = Nothing;
    qint64 peer = 0;
    QJsonValue room_id;
    QString nonce;
    QJsonObject to_json() const;
    static Invite from_json(Reader& r);
};

// The caller's own view of the room's match.
struct MatchView {
    QJsonValue id;
    std::optional<qint64> revision;
    QJsonValue snapshot;
    QJsonObject record;
    static MatchView from_json(Reader& r);
    QJsonObject to_json() const;
};

struct Snapshot : RoomAction {
    static QString action() { return QStringLiteral("snapshot"); }
    using Answer = MatchView;
};

struct Command {
    static QString action() { return QStringLiteral("command"); }
    using Answer = Nothing;
    QJsonValue room_id;
    QJsonValue match_id;
    qint64 revision = 0;
    QString nonce;
    QJsonValue payload;
    QJsonObject to_json() const;
    static Command from_json(Reader& r);
};

} // namespace Protocol
