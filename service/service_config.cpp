/*
 * Loads the service's settings from its config file, writes them back, and derives absolute paths,
 * the database location and the endpoint from them. load() must fix `dir` first, since path()
 * resolves against it, and then lays the stored values over the defaults held in the members.
 * Errors come back as text for the user, with an empty string for success. set_postgres() changes
 * just the members, so its result reaches the disk when save() is called afterwards.
 */
#include "service_config.h"

#include "core/config_store.h"

#include <QDir>
#include <QFile>

namespace {

const QString SECTION = QStringLiteral("service");

// One row of the table in load(). `value` refers to the variable to fill, so read() writes
// straight into the config. Both bounds are inclusive.
struct Bounded {
    const char* key;
    qint64& value;
    qint64 least;
    qint64 most;
};

// A setting that is present must be an integer within its bounds: a huge
// value would otherwise wrap or overflow what is computed from it.
QString read(const ConfigStore& store, const Bounded& number, const QString& file) {
    const QString key = QString::fromLatin1(number.key);
    // An absent key is no error: the variable keeps the default it already holds.
    if (!store.has_key(SECTION, key))
        return {};
    const QVariant value = store.get(SECTION, key);
    // The type is tested before the range, because toLongLong() would quietly convert text or a
    // fraction. A number held as a string is therefore refused, even if its digits are in range.
    if (value.typeId() != QMetaType::LongLong || value.toLongLong() < number.least ||
        value.toLongLong() > number.most)
        return QStringLiteral("%1 in %2 must be a whole number from %3 to %4")
            .arg(key, file)
            .arg(number.least)
            .arg(number.most);
    // Reached only after both checks, so a refused setting leaves its variable as it was.
    number.value = value.toLongLong();
    return {};
}

} // namespace

// Stops at the first error. Members read before that point keep their new values, so a config
// whose load failed may be a mixture of stored values and defaults.
QString ServiceConfig::load(const QString& folder) {
    // Made absolute once, so a later change of the working directory does not move the paths
    // derived from it.
    dir = QDir(folder).absolutePath();
    const QString file = path(QString::fromLatin1(FILE_NAME));
    // Tested apart from the load below, so that a folder never set up gets the hint about `init`
    // and not the message for an unreadable file.
    if (!QFile::exists(file))
        return QStringLiteral("%1 is missing; run `zorvik-service init %2` first")
            .arg(file, folder);
    ConfigStore store;
    if (!store.load(file))
        return QStringLiteral("%1 cannot be read").arg(file);
    // Each member passes its present value as the fallback, so a key missing from the file leaves
    // the default from the header in place.
    host = store.get_string(SECTION, QStringLiteral("host"), host);
    database = store.get_string(SECTION, QStringLiteral("database"), database);
    certificate = store.get_string(SECTION, QStringLiteral("certificate"), certificate);
    key = store.get_string(SECTION, QStringLiteral("key"), key);
    ca_certificate = store.get_string(SECTION, QStringLiteral("ca_certificate"), ca_certificate);
    catalog_key = store.get_string(SECTION, QStringLiteral("catalog_key"), catalog_key);
    postgres_host = store.get_string(SECTION, QStringLiteral("postgres_host"), postgres_host);
    postgres_database =
        store.get_string(SECTION, QStringLiteral("postgres_database"), postgres_database);
    postgres_user = store.get_string(SECTION, QStringLiteral("postgres_user"), postgres_user);
    postgres_password_file =
        store.get_string(SECTION, QStringLiteral("postgres_password_file"), postgres_password_file);
    // Bounded needs a qint64 to refer to, and `port` is an int. This local takes its place in the
    // table and is copied back once the whole table has passed.
    qint64 port_number = port;
    // The order of the rows decides which error is reported first. The shifted limits work out as
    // 1 << 20 = 1,048,576 and 4 << 20 = 4,194,304 KiB, which is 4 GiB. An idle room may wait at
    // most 7 * 24 * 3600 = 604,800 seconds, one week.
    const Bounded numbers[] = {
        {"port", port_number, 1, 65535},
        {"postgres_port", postgres_port, 1, 65535},
        // Ten years: the expiry stays far from the end of the 64-bit clock.
        {"session_hours", session_hours, 1, 87600},
        {"max_connections", max_connections, 1, 65536},
        {"request_seconds", request_seconds, 1, 3600},
        {"max_event_sockets", max_event_sockets, 1, 1 << 20},
        {"max_event_sockets_per_address", max_event_sockets_per_address, 1, 1 << 20},
        {"registrations_per_hour", registrations_per_hour, 1, 1 << 20},
        {"room_lookups_per_hour", room_lookups_per_hour, 1, 1 << 20},
        {"room_lookups_per_address_per_hour", room_lookups_per_address_per_hour, 1, 1 << 20},
        {"idle_room_seconds", idle_room_seconds, 1, 7 * 24 * 3600},
        {"password_memory_kib", password_memory_kib, 8, 4 << 20},
        {"password_passes", password_passes, 1, 16},
    };
    for (const Bounded& number : numbers)
        if (QString error = read(store, number, file); !error.isEmpty())
            return error;
    // The narrowing loses nothing, as the table has limited the number to 65535.
    port = int(port_number);
    // Trimmed before the tests below, which would otherwise trip over a leading space or put the
    // slash after a trailing one.
    mirror_base = store.get_string(SECTION, QStringLiteral("mirror_base"), mirror_base).trimmed();
    // Empty means no mirror and passes. The comparison is case-sensitive, so the scheme must be in
    // lower case.
    if (!mirror_base.isEmpty() && !mirror_base.startsWith(u"https://"))
        return QStringLiteral("mirror_base in %1 must be an https:// address").arg(file);
    // The version folder is appended directly to this base, so the slash has to be there: a base
    // ending in `download` becomes `download/`.
    if (!mirror_base.isEmpty() && !mirror_base.endsWith(u'/'))
        mirror_base += u'/';
    return {};
}

// Builds the file from an empty store without loading the old one, so a new setting must be added
// here as well as in load() or it is lost on saving. `dir` must be set beforehand; it gives the
// place of the file and is not itself stored.
bool ServiceConfig::save() const {
    ConfigStore store;
    store.set(SECTION, QStringLiteral("host"), host);
    // Widened so that the port is stored with the same type as the other numbers, the one read()
    // insists on.
    store.set(SECTION, QStringLiteral("port"), qint64(port));
    store.set(SECTION, QStringLiteral("database"), database);
    // The database name is what selects PostgreSQL, so without it the other connection settings
    // are left out, even if they have values.
    if (!postgres_database.isEmpty()) {
        store.set(SECTION, QStringLiteral("postgres_host"), postgres_host);
        store.set(SECTION, QStringLiteral("postgres_port"), postgres_port);
        store.set(SECTION, QStringLiteral("postgres_database"), postgres_database);
        store.set(SECTION, QStringLiteral("postgres_user"), postgres_user);
        store.set(SECTION, QStringLiteral("postgres_password_file"), postgres_password_file);
    }
    store.set(SECTION, QStringLiteral("certificate"), certificate);
    store.set(SECTION, QStringLiteral("key"), key);
    store.set(SECTION, QStringLiteral("ca_certificate"), ca_certificate);
    store.set(SECTION, QStringLiteral("catalog_key"), catalog_key);
    store.set(SECTION, QStringLiteral("session_hours"), session_hours);
    store.set(SECTION, QStringLiteral("max_connections"), max_connections);
    store.set(SECTION, QStringLiteral("request_seconds"), request_seconds);
    store.set(SECTION, QStringLiteral("max_event_sockets"), max_event_sockets);
    store.set(SECTION, QStringLiteral("max_event_sockets_per_address"),
              max_event_sockets_per_address);
    store.set(SECTION, QStringLiteral("registrations_per_hour"), registrations_per_hour);
    store.set(SECTION, QStringLiteral("room_lookups_per_hour"), room_lookups_per_hour);
    store.set(SECTION, QStringLiteral("room_lookups_per_address_per_hour"),
              room_lookups_per_address_per_hour);
    store.set(SECTION, QStringLiteral("idle_room_seconds"), idle_room_seconds);
    store.set(SECTION, QStringLiteral("password_memory_kib"), password_memory_kib);
    store.set(SECTION, QStringLiteral("password_passes"), password_passes);
    store.set(SECTION, QStringLiteral("mirror_base"), mirror_base);
    return store.save_atomic(path(QString::fromLatin1(FILE_NAME)));
}

// Applies the words from left to right, so a repeated name takes its last value. With `host=db
// port=5433 dbname=games` the user and password file keep what they had. Words before a faulty one
// have already been applied when the error is returned.
QString ServiceConfig::set_postgres(const QString& conninfo) {
    // Several spaces in a row count as one separator. There is no quoting, so a value cannot
    // contain a space.
    const QStringList words = conninfo.split(u' ', Qt::SkipEmptyParts);
    for (const QString& word : words) {
        // Split at the first `=`, so a value may contain more of them: `password_file=a=b` gives
        // the file `a=b`. Without any `=` the index is -1 and both parts are the whole word, which
        // the test below turns away along with an empty name.
        const qsizetype equals = word.indexOf(u'=');
        const QString name = word.left(equals);
        const QString value = word.mid(equals + 1);
        if (equals <= 0 || value.isEmpty())
            return QStringLiteral("--postgres takes key=value words, not \"%1\"").arg(word);
        if (name == u"host") {
            postgres_host = value;
        } else if (name == u"port") {
            // toInt() gives 0 for text that is no number; `ok` tells the two apart.
            bool ok = false;
            postgres_port = value.toInt(&ok);
            if (!ok || postgres_port < 1 || postgres_port > 65535)
                return QStringLiteral("--postgres port needs a TCP port number");
        } else if (name == u"dbname") {
            postgres_database = value;
        } else if (name == u"user") {
            postgres_user = value;
        } else if (name == u"password_file") {
            postgres_password_file = value;
        } else if (name == u"password") {
            // Has its own branch so that the user is pointed to the file. The message does not
            // repeat the value, which would be the password.
            return QStringLiteral("--postgres takes password_file=FILE, never the password");
        } else {
            return QStringLiteral("--postgres knows host, port, dbname, user and password_file, "
                                  "not %1")
                .arg(name);
        }
    }
    // Tests the member and not the words, so a config that already names a database can change its
    // port alone.
    if (postgres_database.isEmpty())
        return QStringLiteral("--postgres needs dbname=NAME");
    return {};
}

// Fills in both engines' settings whichever is in use; an empty PostgreSQL database name means the
// SQLite file.
DatabaseLocation ServiceConfig::database_location() const {
    DatabaseLocation location;
    location.sqlite_path = path(database);
    // An empty password file must stay empty, since path() would turn it into the path of the
    // config folder.
    location.postgres = {postgres_host, int(postgres_port), postgres_database, postgres_user,
                         postgres_password_file.isEmpty() ? QString()
                                                          : path(postgres_password_file)};
    return location;
}

// A path that is already absolute comes back without `dir` in front, so certificates or the
// database may lie outside the folder.
QString ServiceConfig::path(const QString& relative) const {
    return QDir(dir).absoluteFilePath(relative);
}

QString ServiceConfig::endpoint() const {
    return QStringLiteral("https://%1:%2").arg(host).arg(port);
}
