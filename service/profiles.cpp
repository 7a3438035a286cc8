/*
 * Changes a user's nickname, preset avatar and portrait, and serves stored portraits. `update`
 * checks the fields in order and stores at once when there is no picture to process; otherwise
 * `rewrite_portrait` checks, decodes and encodes it on the pool, and `store` runs afterwards on
 * the thread of `jobs_`. The uploaded bytes themselves are never stored, only the PNG written from
 * the decoded pixels. The picture's hash is kept both in `portraits` and in `users`, and `store`
 * changes the two together.
 */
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

// The caller makes sure that four bytes exist at `at`.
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
    // A chunk has 12 bytes besides its data: length, type and checksum. IHDR with its 13 bytes of
    // data moves `at` from 8 to 33.
    while (at + 12 <= bytes.size()) {
        const qint64 length = big_endian(bytes, at);
        const QByteArray type = bytes.mid(at + 4, 4);
        // The length is compared with what remains before `at` moves, so a huge value cannot carry
        // it past the end. The last test refuses both a first chunk other than IHDR and a second
        // IHDR.
        if (length > bytes.size() - at - 12 || !ALLOWED.contains(type) || first != (type == "IHDR"))
            return false;
        first = false;
        at += 12 + length;
        // IEND must end the data exactly; trailing bytes are refused.
        if (type == "IEND")
            return at == bytes.size();
    }
    return false;
}

} // namespace

Profiles::Profiles(Database& db) : db_(db) {}

// Gives a null image for whatever it refuses. The cheap checks on size and headers come first, so
// the decoder only meets data that already claims to be a 256 × 256 PNG.
QImage Profiles::decode_portrait(const QByteArray& bytes) {
    static const QByteArray SIGNATURE("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray END("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
    // Signature, then the IHDR chunk (length 13) with width and height.
    if (bytes.size() < 8 + 25 + 12 || bytes.size() > MAX_PORTRAIT_BYTES ||
        !bytes.startsWith(SIGNATURE) || !bytes.endsWith(END))
        return {};
    // The chunk's length stands at byte 8, its type at 12, the width at 16 and the height at 20.
    // The size check above guarantees that these bytes exist.
    if (big_endian(bytes, 8) != 13 || bytes.mid(12, 4) != "IHDR" || big_endian(bytes, 16) != 256 ||
        big_endian(bytes, 20) != 256 || !has_only_portrait_chunks(bytes))
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Without this the reader could choose another format's decoder from the content.
    reader.setAutoDetectImageFormat(false);
    // 256 × 256 at 16 bits a channel is half a megabyte: nothing larger is made.
    reader.setAllocationLimit(1);
    const QImage image = reader.read();
    // A failed read gives a null image, whose size does not match either.
    return image.size() == QSize(256, 256) ? image : QImage();
}

// Runs on a pool thread, so it is static and touches neither the database nor any member. The hash
// is taken from the new bytes, the ones that are stored and served.
PortraitJobs::Outcome Profiles::rewrite_portrait(const QString& text) {
    // By default Qt skips characters that are not Base64; here one such character refuses the
    // whole text.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QImage image = decode_portrait(*decoded);
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Apps download portraits up to the same size.
    if (!image.save(&buffer, "PNG") || png.size() > MAX_PORTRAIT_BYTES)
        return std::nullopt;
    return PortraitJobs::Portrait{png, Digest::sha256_hex(png)};
}

// The picture field has three meanings: absent keeps the portrait, empty removes it, and text
// replaces it. Except for new pictures, `done` is called before this returns. With a new picture
// it comes later, or not at all if `context` is gone by then.
void Profiles::update(QObject* context, const Caller& caller, const QJsonObject& body, Done done) {
    const auto edit = Fields::parse<Protocol::Profile>(body);
    const auto avatar = edit->avatar;
    if (!avatar || *avatar < 1 || *avatar > 8)
        return done(ActionResult::fail(400, QStringLiteral("请选择 1–8 号预设头像")));
    const QString nickname = edit->nickname.value_or(QString()).trimmed();
    if (nickname.isEmpty() || nickname.size() > 16)
        return done(ActionResult::fail(400, QStringLiteral("昵称需为 1–16 个字")));
    if (Fields::has_control(nickname))
        return done(ActionResult::fail(400, QStringLiteral("昵称不能包含换行或控制字符")));
    // A key that is present but gave no value would otherwise pass for an absent one, and the old
    // portrait would be kept without a word.
    if (body.contains(AVATAR_IMAGE) && !edit->avatar_image)
        return done(ActionResult::fail(400, bad_image()));
    if (!edit->avatar_image || edit->avatar_image->isEmpty()) {
        // An empty `Portrait` tells `store` to delete, while nothing tells it to leave the
        // portrait alone.
        const auto kept =
            edit->avatar_image ? std::optional(PortraitJobs::Portrait{}) : std::nullopt;
        return done(store(caller, nickname, int(*avatar), kept));
    }
    // Base64 of the largest portrait is two thirds larger than the picture.
    if (edit->avatar_image->size() > (MAX_PORTRAIT_BYTES + 2) / 3 * 4)
        return done(ActionResult::fail(400, bad_image()));
    // Checked here because `run` itself queues without a limit.
    if (jobs_.busy())
        return done(ActionResult::fail(503, Errors::busy()));
    // The text is copied into the work, as `edit` and `body` are gone when it runs. `store`
    // belongs in the second function, which runs on the thread of `jobs_` and not on the pool.
    jobs_.run(
        context, [text = *edit->avatar_image] { return rewrite_portrait(text); },
        [this, caller, nickname, avatar = int(*avatar), done](const PortraitJobs::Outcome& made) {
            done(made ? store(caller, nickname, avatar, made)
                      : ActionResult::fail(400, bad_image()));
        });
}

ActionResult Profiles::store(const Caller& caller, const QString& nickname, int avatar,
                             const PortraitJobs::Outcome& portrait) {
    const bool committed = db_.transaction([&] {
        if (!db_.exec(QStringLiteral("UPDATE users SET nickname = ?, avatar = ? WHERE id = ?"),
                      {nickname, avatar, caller.user_id}))
            return false;
        // True commits the nickname and the avatar with the portrait untouched.
        if (!portrait)
            return true;
        if (portrait->png.isEmpty())
            return db_.exec(QStringLiteral("DELETE FROM portraits WHERE user_id = ?"),
                            {caller.user_id}) &&
                   db_.exec(QStringLiteral("UPDATE users SET avatar_hash = '' WHERE id = ?"),
                            {caller.user_id});
        // The upsert keeps one portrait per user; a new picture replaces the old row.
        return db_.exec(QStringLiteral("INSERT INTO portraits(user_id, hash, png) VALUES(?, ?, ?) "
                                       "ON CONFLICT(user_id) DO UPDATE SET hash = excluded.hash, "
                                       "png = excluded.png"),
                        {caller.user_id, portrait->hash, portrait->png}) &&
               db_.exec(QStringLiteral("UPDATE users SET avatar_hash = ? WHERE id = ?"),
                        {portrait->hash, caller.user_id});
    });
    if (!committed)
        return ActionResult::fail(500, Errors::storage());
    ActionResult result = ActionResult::ok();
    // Filled only after the commit, so a failed write names nobody as changed. The caller is added
    // separately.
    result.changed = Contacts::related_users(db_, caller.user_id);
    result.changed << caller.user_id;
    return result;
}

// The hash must match the stored one: a request with the hash of a replaced portrait gets nothing
// rather than a different picture. A failed query looks the same as no portrait.
std::optional<QByteArray> Profiles::portrait(qint64 user_id, const QString& hash) {
    auto query =
        db_.exec(QStringLiteral("SELECT png FROM portraits WHERE user_id = ? AND hash = ?"),
                 {user_id, hash});
    if (!query || !query->next())
        return std::nullopt;
    return Row(*query).bytes("png");
}
