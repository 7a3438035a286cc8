#pragma once

#include <QString>

// The field names of the bodies, for the service's messages that name a field.
namespace Protocol::Keys {

inline const QString ERROR = QStringLiteral("error");
inline const QString USERNAME = QStringLiteral("username");
inline const QString PASSWORD = QStringLiteral("password");
inline const QString NEW_PASSWORD = QStringLiteral("new_password");
inline const QString TOKEN = QStringLiteral("token");
inline const QString ME = QStringLiteral("me");
inline const QString AVATAR = QStringLiteral("avatar");
inline const QString NICKNAME = QStringLiteral("nickname");
inline const QString AVATAR_IMAGE = QStringLiteral("avatar_image");
inline const QString OFFSET = QStringLiteral("offset");
inline const QString LIMIT = QStringLiteral("limit");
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

} // namespace Protocol::Keys
