#pragma once

#include "core/protocol/answers.h"

#include <optional>

// Signing in and out, the account's snapshot, the profile and the rankings.
namespace Protocol {

struct Token {
    QString token;
    static Token from_json(Reader& r);
    QJsonObject to_json() const;
};

struct Register {
    static QString action() { return QStringLiteral("register"); }
    static constexpr bool PUBLIC = true;
    using Answer = Token;
    QString username;
    QString password;
    QJsonObject to_json() const;
    static Register from_json(Reader& r);
};

struct Login {
    static QString action() { return QStringLiteral("login"); }
    static constexpr bool PUBLIC = true;
    using Answer = Token;
    QString username;
    QString password;
    QJsonObject to_json() const;
    static Login from_json(Reader& r);
};

struct Password {
    static QString action() { return QStringLiteral("password"); }
    using Answer = Nothing;
    QString password;
    QString new_password;
    QJsonObject to_json() const;
    static Password from_json(Reader& r);
};

struct Logout {
    static QString action() { return QStringLiteral("logout"); }
    using Answer = Nothing;
    QJsonObject to_json() const { return {}; }
};

struct Renew {
    static QString action() { return QStringLiteral("renew"); }
    using Answer = Nothing;
    QJsonObject to_json() const { return {}; }
};

// The state snapshot stays the record it came as: it is stored and compared whole.
struct StateSnapshot {
    QJsonObject record;
    QJsonObject me() const;
    static StateSnapshot from_json(Reader& r) { return {r.body()}; }
    QJsonObject to_json() const { return record; }
};

struct State {
    static QString action() { return QStringLiteral("state"); }
    using Answer = StateSnapshot;
    QJsonObject to_json() const { return {}; }
};

// The profile editor's draft: only what the user changed is sent, and an
// empty `avatar_image` removes the uploaded portrait.
struct Profile {
    static QString action() { return QStringLiteral("profile"); }
    using Answer = Nothing;
    std::optional<qint64> avatar;
    std::optional<QString> nickname;
    std::optional<QString> avatar_image;
    bool empty() const { return !avatar && !nickname && !avatar_image; }
    bool operator==(const Profile&) const = default;
    QJsonObject to_json() const;
    static Profile from_json(Reader& r);
};

struct Leaderboard {
    static QString action() { return QStringLiteral("leaderboard"); }
    // `mine` and the ranking page, kept as they came.
    using Answer = Record;
    qint64 offset = 0;
    QJsonObject to_json() const;
    static Leaderboard from_json(Reader& r);
};

struct MatchList {
    QJsonArray matches;
    static MatchList from_json(Reader& r);
    QJsonObject to_json() const;
};

struct Matches {
    static QString action() { return QStringLiteral("matches"); }
    static constexpr qint64 DEFAULT_LIMIT = 20;
    using Answer = MatchList;
    qint64 limit = DEFAULT_LIMIT;
    QJsonObject to_json() const;
    static Matches from_json(Reader& r);
};

} // namespace Protocol
