#include "profiles.h"

#include "contacts.h"
#include "database.h"
#include "digest.h"
#include "fields.h"
#include "row.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

namespace {

using Protocol::Keys::AVATAR_IMAGE;

QString bad_image() {
    return QStringLiteral("头像图片需为 256 × 256 的 PNG，且不超过 512 KB");
}

quint32 big_endian(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// Whether the chunks after the signature are only those a portrait needs,
// IHDR first and IEND last, each whole. Qt's own PNG writer adds pHYs, a
// fixed nine bytes, so the app's pictures carry it. Anything else (text that
// inflates, colour profiles, private chunks) is refused before decoding.
bool has_only_portrait_chunks(const QByteArray& bytes) {
    static const QList<QByteArray> ALLOWED{"IHDR", "PLTE", "tRNS", "IDAT", "IEND", "pHYs"};
    qsizetype at = 8;
    bool first = true;
    while (at + 12 <= bytes.size()) {
        const qint64 length = big_endian(bytes, at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (length > bytes.size() - at - 12 || !ALLOWED.contains(type) || first != (type == "IHDR"))
            return false;
        first = false;
        at += 12 + length;
        if (type == "IEND")
            return at == bytes.size();
    }
    return false;
}

} // namespace

Profiles::Profiles(Database& db) : db_(db) {}

bool Profiles::is_portrait_png(const QByteArray& bytes) {
    static const QByteArray SIGNATURE("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray END("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
    // Signature, then the IHDR chunk (length 13) with width and height.
    if (bytes.size() < 8 + 25 + 12 || bytes.size() > MAX_PORTRAIT_BYTES ||
        !bytes.startsWith(SIGNATURE) || !bytes.endsWith(END))
        return false;
    if (big_endian(bytes, 8) != 13 || bytes.mid(12, 4) != "IHDR" || big_endian(bytes, 16) != 256 ||
        big_endian(bytes, 20) != 256 || !has_only_portrait_chunks(bytes))
        return false;
    // Other accounts are served these bytes: they must be a picture, not just
    // start like one.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    return !image.isNull() && image.size() == QSize(256, 256);
}

ActionResult Profiles::update(const Caller& caller, const QJsonObject& body) {
    const auto edit = Fields::parse<Protocol::Profile>(body);
    const auto avatar = edit->avatar;
    if (!avatar || *avatar < 1 || *avatar > 8)
        return ActionResult::fail(400, QStringLiteral("请选择 1–8 号预设头像"));
    const QString nickname = edit->nickname.value_or(QString()).trimmed();
    if (nickname.isEmpty() || nickname.size() > 16)
        return ActionResult::fail(400, QStringLiteral("昵称需为 1–16 个字"));
    if (Fields::has_control(nickname))
        return ActionResult::fail(400, QStringLiteral("昵称不能包含换行或控制字符"));
    if (body.contains(AVATAR_IMAGE) && !edit->avatar_image)
        return ActionResult::fail(400, bad_image());
    const auto image = std::optional(edit->avatar_image.value_or(QString()));

    QByteArray png;
    if (!image->isEmpty()) {
        auto decoded = QByteArray::fromBase64Encoding(image->toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || !is_portrait_png(*decoded))
            return ActionResult::fail(400, bad_image());
        png = *decoded;
    }

    const bool committed = db_.transaction([&] {
        if (!db_.exec(QStringLiteral("UPDATE users SET nickname = ?, avatar = ? WHERE id = ?"),
                      {nickname, *avatar, caller.user_id}))
            return false;
        if (!edit->avatar_image)
            return true;
        if (png.isEmpty())
            return db_.exec(QStringLiteral("DELETE FROM portraits WHERE user_id = ?"),
                            {caller.user_id}) &&
                   db_.exec(QStringLiteral("UPDATE users SET avatar_hash = '' WHERE id = ?"),
                            {caller.user_id});
        const QString hash = Digest::sha256_hex(png);
        return db_.exec(QStringLiteral("INSERT INTO portraits(user_id, hash, png) VALUES(?, ?, ?) "
                                       "ON CONFLICT(user_id) DO UPDATE SET hash = excluded.hash, "
                                       "png = excluded.png"),
                        {caller.user_id, hash, png}) &&
               db_.exec(QStringLiteral("UPDATE users SET avatar_hash = ? WHERE id = ?"),
                        {hash, caller.user_id});
    });
    if (!committed)
        return ActionResult::fail(500, Errors::storage());
    ActionResult result = ActionResult::ok();
    result.changed = Contacts::related_users(db_, caller.user_id);
    result.changed << caller.user_id;
    return result;
}

std::optional<QByteArray> Profiles::portrait(qint64 user_id, const QString& hash) {
    auto query =
        db_.exec(QStringLiteral("SELECT png FROM portraits WHERE user_id = ? AND hash = ?"),
                 {user_id, hash});
    if (!query || !query->next())
        return std::nullopt;
    return Row(*query).bytes("png");
}
