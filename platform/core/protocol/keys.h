/*
 * Holds the JSON field names as shared QString constants, so that a body's to_json and from_json
 * cannot spell a key differently. The constant's name matters only inside the program, but its
 * value is the key that travels: changing one alters writing and reading here together, while the
 * service and records already stored keep the old spelling. As inline variables they exist once in
 * the whole program, however many source files include them.
 */
#pragma once

#include <QString>

// The field names of the bodies, for the service's messages that name a field.
namespace Protocol::Keys {

inline const QString ERROR = QStringLiteral("error");
inline const QString USERNAME = QStringLiteral("username");
// Shared by the Register, Login and Password bodies. In the last it is the old password, with the
// replacement under NEW_PASSWORD.
inline const QString PASSWORD = QStringLiteral("password");
inline const QString NEW_PASSWORD = QStringLiteral("new_password");
inline const QString TOKEN = QStringLiteral("token");
// Holds a nested object inside the state snapshot, which StateSnapshot::me takes out.
inline const QString ME = QStringLiteral("me");
// Read as an integer by Profile, unlike AVATAR_IMAGE, which is text.
inline const QString AVATAR = QStringLiteral("avatar");
inline const QString NICKNAME = QStringLiteral("nickname");
inline const QString AVATAR_IMAGE = QStringLiteral("avatar_image");
inline const QString OFFSET = QStringLiteral("offset");
inline const QString LIMIT = QStringLiteral("limit");
// account.cpp pulls this whole namespace into Protocol, so a constant must not share its name with
// a type there; MATCHES and Matches differ by case alone.
inline const QString MATCHES = QStringLiteral("matches");
inline const QString QUERY = QStringLiteral("query");
inline const QString USERS = QStringLiteral("users");
inline const QString PEER = QStringLiteral("peer");
inline const QString BODY = QStringLiteral("body");
inline const QString BEFORE = QStringLiteral("before");
inline const QString NONCE = QStringLiteral("nonce");
inline const QString MESSAGES = QStringLiteral("messages");
inline const QString ID = QStringLiteral("id");
inline const QString CODE = QStringLiteral("code");
inline const QString ROOM_ID = QStringLiteral("room_id");
inline const QString INVITE_ID = QStringLiteral("invite_id");
inline const QString PLATFORM_VERSION = QStringLiteral("platform_version");
inline const QString GAME_ID = QStringLiteral("game_id");
inline const QString RULES = QStringLiteral("rules");
inline const QString PAYLOAD = QStringLiteral("payload");
inline const QString SELECTION = QStringLiteral("selection");
inline const QString PACKAGE_STATUS = QStringLiteral("package_status");
inline const QString MATCH_ID = QStringLiteral("match_id");
inline const QString READY = QStringLiteral("ready");
inline const QString REVISION = QStringLiteral("revision");
inline const QString SNAPSHOT = QStringLiteral("snapshot");

// The fields of the service's answers: people, contacts, messages, rankings,
// results and rooms.
inline const QString AVATAR_HASH = QStringLiteral("avatar_hash");
// Each constant is its value in capitals, as SHORT_ID is for "short_id"; keeping to that makes a
// wrong pairing easy to spot.
inline const QString SHORT_ID = QStringLiteral("short_id");
inline const QString ACCEPTED = QStringLiteral("accepted");
inline const QString SENDER = QStringLiteral("sender");
inline const QString NOTE = QStringLiteral("note");
inline const QString PRESENCE = QStringLiteral("presence");
inline const QString UNREAD = QStringLiteral("unread");
inline const QString LATEST = QStringLiteral("latest");
inline const QString PREVIEW = QStringLiteral("preview");
inline const QString STAMP = QStringLiteral("stamp");
inline const QString CAN_PUBLISH = QStringLiteral("can_publish");
inline const QString WINS = QStringLiteral("wins");
inline const QString LOSSES = QStringLiteral("losses");
inline const QString DRAWS = QStringLiteral("draws");
inline const QString BEST_STREAK = QStringLiteral("best_streak");
inline const QString TOTAL = QStringLiteral("total");
inline const QString POSITION = QStringLiteral("position");
inline const QString MINE = QStringLiteral("mine");
inline const QString PLAYERS = QStringLiteral("players");
inline const QString HAS_MORE = QStringLiteral("has_more");
inline const QString RESULT = QStringLiteral("result");
inline const QString REASON = QStringLiteral("reason");
inline const QString ENDED_AT = QStringLiteral("ended_at");
inline const QString OPPONENT = QStringLiteral("opponent");
// A different key from ROOM_ID. Both are QStrings, so the compiler accepts one in place of the
// other.
inline const QString ROOM = QStringLiteral("room");
inline const QString CONTACTS = QStringLiteral("contacts");
inline const QString SYSTEM = QStringLiteral("system");
inline const QString ONLINE_SUMMARY = QStringLiteral("online_summary");
inline const QString PHASE = QStringLiteral("phase");
inline const QString HOST = QStringLiteral("host");
inline const QString MEMBERS = QStringLiteral("members");
inline const QString MAX_PLAYERS = QStringLiteral("max_players");
inline const QString MIN_PLAYERS = QStringLiteral("min_players");
inline const QString GAME_CONFIG = QStringLiteral("game_config");
// A room as a code finds it, and its invitation's card in a chat.
inline const QString OCCUPANTS = QStringLiteral("occupants");
inline const QString CAPACITY = QStringLiteral("capacity");
inline const QString RULE_SUMMARY = QStringLiteral("rule_summary");
// A new entry needs inline too: a plain const at namespace scope has internal linkage, which would
// give each including source file its own QString to construct.
inline const QString DEADLINE = QStringLiteral("deadline");

} // namespace Protocol::Keys
