#pragma once

#include "action.h"

#include <QByteArray>
#include <optional>

class Database;

// The "profile" action (nickname, preset avatar, uploaded portrait) and the
// portraits served under /api/avatars/<id>/<hash>.
class Profiles {
public:
    explicit Profiles(Database& db);

    ActionResult update(const Caller& caller, const QJsonObject& body);
    // The PNG bytes of the user's current portrait when `hash` is its digest.
    std::optional<QByteArray> portrait(qint64 user_id, const QString& hash);

    // The portrait a client may upload: a PNG of 256 × 256 pixels of at most this size.
    static constexpr qsizetype MAX_PORTRAIT_BYTES = 524288;
    static bool is_portrait_png(const QByteArray& bytes);

private:
    Database& db_;
};
