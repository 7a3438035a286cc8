/*
 * Publishes the operator's game packages and installers in one database transaction. Each path is
 * checked against the JSON file beside it, hashed, copied into the served folder and recorded as a
 * compact JSON entry, and the catalog is written last from the same database. Every step reports
 * failure as a non-empty text, and the first such text stops the run and becomes its answer. Files
 * are put in place before their rows are written, so a row does not name a file that could not be
 * copied.
 */
#include "publisher.h"

#include "catalog.h"
#include "core/atomic_file.h"
#include "database.h"
#include "digest.h"
#include "service_config.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// An id starts with a lower-case letter or an underscore: "bomb_plane" passes, while "2048",
// "Chess" and an empty id do not.
bool valid_id(const QString& id) {
    static const QRegularExpression PATTERN(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return PATTERN.match(id).hasMatch();
}

bool positive_integer(const QJsonValue& value) {
    return value.isDouble() && value.toDouble() >= 1 && value.toDouble() == value.toInteger();
}

// Looks at the container's head only: "RIFF", four bytes of length that are not compared, then
// "WEBP" at offset 8. A file shorter than 12 bytes is refused by the size check.
bool is_webp(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
}

// Empty when the options are acceptable. A missing key counts as no options, but an explicit null
// is refused because it is neither undefined nor an array. What the choices themselves hold is not
// looked at.
QString check_room_options(const QJsonValue& options) {
    if (options.isUndefined())
        return {};
    if (!options.isArray())
        return QStringLiteral("room_options must be an array");
    for (const QJsonValue& option : options.toArray()) {
        const QJsonObject o = option.toObject();
        if (!option.isObject() || !o.value(u"key").isString() || !o.value(u"label").isString() ||
            !o.value(u"choices").isArray() || o.value(u"choices").toArray().isEmpty())
            return QStringLiteral("each room option needs a text key and label and a non-empty "
                                  "array of choices");
    }
    return {};
}

} // namespace

Publisher::Publisher(const ServiceConfig& config, Database& db) : config_(config), db_(db) {}

// Runs the whole list inside one transaction: the first path that fails makes the lambda return
// false, and the later ones are not tried. Suffixes are compared with their case, so "GAME.PCK"
// counts as neither kind.
QString Publisher::publish(const QStringList& paths) {
    if (paths.isEmpty())
        return QStringLiteral("name at least one .pck or .apk file to publish");
    QString error;
    const bool committed = db_.transaction([&] {
        for (const QString& path : paths) {
            if (path.endsWith(u".pck"))
                error = publish_game(path);
            else if (path.endsWith(u".apk"))
                error = publish_installer(path);
            else
                error = QStringLiteral("%1 is neither a .pck game package nor an .apk installer")
                            .arg(path);
            if (!error.isEmpty())
                return false;
        }
        // Written before the commit: a catalog that cannot be signed leaves the records unchanged.
        error = Catalog::write(config_, db_);
        return error.isEmpty();
    });
    // The steps above set their own text, so an empty one here means that they went well and the
    // transaction itself failed. Without this line that failure would read as success.
    if (!committed && error.isEmpty())
        error = QStringLiteral("the database could not be written");
    return error;
}

// Fills `metadata` only on success. The base name keeps inner dots, so "/in/chess.v2.pck" is
// described by "/in/chess.v2.json".
QString Publisher::read_metadata(const QString& path, QJsonObject& metadata) {
    const QFileInfo info(path);
    const QString file =
        info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".json");
    QFile json(file);
    if (!json.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 needs its metadata file %2").arg(path, file);
    QJsonParseError parse_error;
    // Reads 1048576 bytes at most, so a stray huge file is not loaded whole. What is cut off in
    // the middle of its object fails to parse and is reported like any other malformed file.
    const QJsonDocument document = QJsonDocument::fromJson(json.read(1 << 20), &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("%1 is not a JSON object").arg(file);
    metadata = document.object();
    return {};
}

// Checks all of the package's own metadata before anything is copied, then places the package,
// builds the entry, places the cover if there is one and writes the row. Publishing an id again
// replaces its entry but keeps its position in the list.
QString Publisher::publish_game(const QString& path) {
    QJsonObject meta;
    if (QString error = read_metadata(path, meta); !error.isEmpty())
        return error;
    const QFileInfo info(path);
    const QString id = meta.value(u"id").toString(info.completeBaseName());
    if (!valid_id(id))
        return QStringLiteral("%1: the game id \"%2\" must be lower-case letters, digits and "
                              "underscores, not starting with a digit")
            .arg(path, id);
    if (!positive_integer(meta.value(u"version_code")))
        return QStringLiteral("%1: version_code must be a whole number above 0").arg(path);
    // Presence is the only demand: the value goes into the entry in whatever JSON type it was
    // written.
    if (!meta.contains(u"rules_version"))
        return QStringLiteral("%1: rules_version is missing").arg(path);
    // Both counts may be left out, but one that is given must be valid. Otherwise the toInteger(2)
    // calls below would quietly turn a bad value into 2.
    for (const char16_t* key : {u"max_players", u"min_players"})
        if (meta.contains(key) && !positive_integer(meta.value(key)))
            return QStringLiteral("%1: %2 must be a whole number above 0")
                .arg(path, QString::fromUtf16(key));
    // The default takes part in the comparison: "max_players": 1 without min_players is refused,
    // because 2 exceeds 1.
    if (meta.value(u"min_players").toInteger(2) > meta.value(u"max_players").toInteger(2))
        return QStringLiteral("%1: min_players cannot exceed max_players").arg(path);
    if (QString error = check_room_options(meta.value(u"room_options")); !error.isEmpty())
        return QStringLiteral("%1: %2").arg(path, error);
    if (!info.isFile() || info.size() < 1 || info.size() > MAX_PACKAGE)
        return QStringLiteral("%1 must be a file of 1 to %2 bytes").arg(path).arg(MAX_PACKAGE);

    // The digest names the stored file and also goes into the entry, so the package must not
    // change while it is being published.
    const QString sha = Digest::sha256_file_hex(path);
    if (sha.isEmpty())
        return QStringLiteral("cannot read %1").arg(path);
    if (QString error = place(path, config_.packages_dir(), sha + QStringLiteral(".pck"));
        !error.isEmpty())
        return error;

    // A value of the wrong type falls back like a missing one: a numeric engine_version becomes
    // "4.7.2" and a textual min_platform becomes 14. The name falls back to the id, and missing
    // room options become an empty array.
    QJsonObject entry{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), meta.value(u"name").toString(id)},
        {QStringLiteral("sha256"), sha},
        {QStringLiteral("size"), info.size()},
        {QStringLiteral("version_code"), meta.value(u"version_code").toInteger()},
        {QStringLiteral("rules_version"), meta.value(u"rules_version")},
        {QStringLiteral("engine_version"),
         meta.value(u"engine_version").toString(QStringLiteral("4.7.2"))},
        {QStringLiteral("min_platform"), meta.value(u"min_platform").toInteger(14)},
        {QStringLiteral("bridge_api_version"), meta.value(u"bridge_api_version").toInteger(1)},
        {QStringLiteral("max_players"), meta.value(u"max_players").toInteger(2)},
        {QStringLiteral("min_players"), meta.value(u"min_players").toInteger(2)},
        {QStringLiteral("room_options"), meta.value(u"room_options").toArray()},
    };
    // The entry has a cover key only when the metadata names one. A cover that is not text gives
    // an empty name, so the path is the folder itself and isFile refuses it.
    if (meta.contains(u"cover")) {
        const QString cover = info.absolutePath() + u'/' + meta.value(u"cover").toString();
        const QFileInfo cover_info(cover);
        if (!cover_info.isFile() || cover_info.size() > MAX_COVER || !is_webp(cover))
            return QStringLiteral("%1: the cover %2 must be a WebP file of at most %3 bytes")
                .arg(path, cover)
                .arg(MAX_COVER);
        const QString cover_sha = Digest::sha256_file_hex(cover);
        if (QString error =
                place(cover, config_.packages_dir(), cover_sha + QStringLiteral(".webp"));
            !error.isEmpty())
            return error;
        entry[QStringLiteral("cover")] = QJsonObject{
            {QStringLiteral("sha256"), cover_sha},
            {QStringLiteral("url"), QStringLiteral("/packages/%1.webp").arg(cover_sha)}};
    }

    // A known id keeps its position; a new one goes behind the last. With positions 1, 2 and 5
    // taken it gets 6, and in an empty table MAX is NULL, which the inner COALESCE turns into 0,
    // giving 1.
    const qint64 position =
        db_.scalar(QStringLiteral("SELECT COALESCE((SELECT position FROM games WHERE id = ?), "
                                  "(SELECT COALESCE(MAX(position), 0) + 1 FROM games))"),
                   {id}, 1)
            .toLongLong();
    // The update part leaves out position, so a game published again stays where it is even though
    // a position is passed in.
    if (!db_.exec(QStringLiteral("INSERT INTO games(id, position, entry, published_at) "
                                 "VALUES(?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
                                 "entry = excluded.entry, published_at = excluded.published_at"),
                  {id, position,
                   QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)),
                   QDateTime::currentSecsSinceEpoch()}))
        return QStringLiteral("the database could not be written");
    return {};
}

// Works like publish_game, but files and rows are keyed by version_code: publishing code 15 again
// replaces both zorvik-15.apk and its row.
QString Publisher::publish_installer(const QString& path) {
    QJsonObject meta;
    if (QString error = read_metadata(path, meta); !error.isEmpty())
        return error;
    const QFileInfo info(path);
    if (!positive_integer(meta.value(u"version_code")))
        return QStringLiteral("%1: version_code must be a whole number above 0").arg(path);
    // Required because the mirror address below is built from it, not just for display.
    const QString version_name = meta.value(u"version_name").toString();
    if (version_name.isEmpty())
        return QStringLiteral("%1: version_name is missing").arg(path);
    if (meta.contains(u"apk_gitee_url"))
        return QStringLiteral("%1: apk_gitee_url comes from mirror_base in service.cfg, not from "
                              "the installer's metadata")
            .arg(path);
    if (!info.isFile() || info.size() < 1 || info.size() > MAX_INSTALLER)
        return QStringLiteral("%1 must be a file of 1 to %2 bytes").arg(path).arg(MAX_INSTALLER);
    const qint64 code = meta.value(u"version_code").toInteger();
    const QString sha = Digest::sha256_file_hex(path);
    const QString name = QStringLiteral("zorvik-%1.apk").arg(code);
    if (sha.isEmpty())
        return QStringLiteral("cannot read %1").arg(path);
    if (QString error = place(path, config_.downloads_dir(), name); !error.isEmpty())
        return error;
    QJsonObject entry{
        {QStringLiteral("version_code"), code},
        {QStringLiteral("version_name"), version_name},
        {QStringLiteral("apk_url"), config_.endpoint() + QStringLiteral("/downloads/") + name},
        {QStringLiteral("apk_sha256"), sha},
        {QStringLiteral("apk_size"), info.size()},
        {QStringLiteral("changelog"), meta.value(u"changelog").toString()}};
    // The app fetches from the mirror only at exactly this address.
    if (!config_.mirror_base.isEmpty())
        entry[QStringLiteral("apk_gitee_url")] =
            config_.mirror_base + u'v' + version_name + QStringLiteral("/zorvik-online.apk");
    if (!db_.exec(QStringLiteral("INSERT INTO releases(version_code, entry, published_at) "
                                 "VALUES(?, ?, ?) ON CONFLICT(version_code) DO UPDATE SET "
                                 "entry = excluded.entry, published_at = excluded.published_at"),
                  {code, QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)),
                   QDateTime::currentSecsSinceEpoch()}))
        return QStringLiteral("the database could not be written");
    return {};
}

// An installer is named by its version, which says nothing about its contents, so it is copied
// each time. Packages and covers are skipped when the stored copy still matches its name.
QString Publisher::place(const QString& from, const QString& folder, const QString& name) {
    const QString target = folder + u'/' + name;
    QDir().mkpath(folder);
    // Packages are named by their digest, so a file already there is this one.
    if (name.endsWith(u".pck") || name.endsWith(u".webp"))
        if (QFileInfo::exists(target) && Digest::sha256_file_hex(target) + name.mid(64) == name)
            return {};
    // The copy goes to a temporary name first, so one that breaks off halfway does not leave a
    // partial file under the name that is served.
    const QString temp = target + QStringLiteral(".tmp");
    // QFile::copy does not overwrite, so a leftover from an interrupted run would make each later
    // attempt fail.
    QFile::remove(temp);
    if (!QFile::copy(from, temp) || !AtomicFile::replace(temp, target)) {
        QFile::remove(temp);
        return QStringLiteral("cannot copy %1 to %2").arg(from, target);
    }
    return {};
}
