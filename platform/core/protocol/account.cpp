/*
 * Turns the account bodies into JSON and back, each direction using the same names from Keys.
 * Where the reader yields no value, a plain field falls back to an empty string, 0 or a default
 * limit, so the struct alone cannot tell absent from empty. Profile keeps its fields optional and
 * preserves that difference.
 */
#include "core/protocol/account.h"

#include "core/protocol/keys.h"

namespace Protocol {

using namespace Keys;

Token Token::from_json(Reader& r) {
    return {r.text(TOKEN).value_or(QString())};
}

QJsonObject Token::to_json() const {
    return {{TOKEN, token}};
}

QJsonObject Register::to_json() const {
    return {{USERNAME, username}, {PASSWORD, password}};
}

Register Register::from_json(Reader& r) {
    auto username = r.text(USERNAME, true);
    auto password = r.text(PASSWORD, true);
    return {username.value_or(QString()), password.value_or(QString())};
}

QJsonObject Login::to_json() const {
    return {{USERNAME, username}, {PASSWORD, password}};
}

Login Login::from_json(Reader& r) {
    auto username = r.text(USERNAME, true);
    auto password = r.text(PASSWORD, true);
    return {username.value_or(QString()), password.value_or(QString())};
}

QJsonObject Password::to_json() const {
    // PASSWORD carries the old password here; from_json reads it back under that meaning.
    return {{PASSWORD, password}, {NEW_PASSWORD, new_password}};
}

Password Password::from_json(Reader& r) {
    auto old_password = r.text(PASSWORD, true);
    auto fresh = r.text(NEW_PASSWORD, true);
    return {old_password.value_or(QString()), fresh.value_or(QString())};
}

QJsonObject StateSnapshot::me() const {
    // A record without ME, or with something other than an object there, gives an empty object.
    return record.value(ME).toObject();
}

QJsonObject Profile::to_json() const {
    QJsonObject body;
    // Presence is tested, not content: an avatar of 0 or an empty avatar_image is still written,
    // while a draft with only a nickname gives a body of one key.
    if (avatar)
        body[AVATAR] = *avatar;
    if (nickname)
        body[NICKNAME] = *nickname;
    if (avatar_image)
        body[AVATAR_IMAGE] = *avatar_image;
    return body;
}

Profile Profile::from_json(Reader& r) {
    Profile profile;
    profile.avatar = r.integer(AVATAR, true);
    profile.nickname = r.text(NICKNAME, true);
    profile.avatar_image = r.text(AVATAR_IMAGE);
    return profile;
}

QJsonObject Leaderboard::to_json() const {
    return {{OFFSET, offset}};
}

Leaderboard Leaderboard::from_json(Reader& r) {
    return {r.integer(OFFSET).value_or(0)};
}

MatchList MatchList::from_json(Reader& r) {
    return {r.array(MATCHES)};
}

QJsonObject MatchList::to_json() const {
    return {{MATCHES, matches}};
}

QJsonObject Matches::to_json() const {
    return {{LIMIT, limit}};
}

Matches Matches::from_json(Reader& r) {
    return {r.integer(LIMIT).value_or(DEFAULT_LIMIT)};
}

} // namespace Protocol
