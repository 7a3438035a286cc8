#pragma once

#include "action.h"
#include "portrait_jobs.h"

#include <QByteArray>
#include <optional>

class Database;
class QImage;

// The "profile" action (nickname, preset avatar, uploaded portrait) and the
// portraits served under /api/avatars/<id>/<hash>.
class Profiles {
public:
    explicit Profiles(Database& db);

    // Answers through `done`, at once or when an uploaded portrait has been
    // rewritten off this thread, unless `context` is gone by then.
    void update(QObject* context, const Caller& caller, const QJsonObject& body, Done done);
    // The PNG bytes of the user's current portrait when `hash` is its digest.
    std::optional<QByteArray> portrait(qint64 user_id, const QString& hash);

    // The portrait a client may upload: a PNG of 256 × 256 pixels of at most this size.
    static constexpr qsizetype MAX_PORTRAIT_BYTES = 524288;
    // The picture in `bytes` when they are such a PNG with only the chunks a
    // portrait needs; a null image otherwise.
    static QImage decode_portrait(const QByteArray& bytes);
    // The portrait in the Base64 `text` written anew by this service, so that
    // others are served only what its own PNG writer makes, with the digest of
    // those bytes; nothing when it is not an acceptable portrait.
    static PortraitJobs::Outcome rewrite_portrait(const QString& text);

private:
    // `portrait`: none keeps the current one, an empty one drops it.
    ActionResult store(const Caller& caller, const QString& nickname, int avatar,
                       const PortraitJobs::Outcome& portrait);

    Database& db_;
    PortraitJobs jobs_;
};
