/*
 * Sends the ids of users to be notified to the other service instances through PostgreSQL
 * notifications, and hands on what they send. Sending uses the shared database; listening uses a
 * named connection of its own, set up by start. A timer probes that connection, and once it has
 * been reopened missed_ makes up for the gap. Each payload begins with the sender's instance id,
 * by which an instance recognises and drops its own.
 */
#include "push_relay.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

namespace {

// Qt's connection names are shared by the whole process, and adding a name twice replaces the
// first connection, so each relay takes its own number.
QAtomicInt next_listener;

const QString STATE_CHANNEL = QStringLiteral("zorvik_state");
const QString SESSIONS_CHANNEL = QStringLiteral("zorvik_sessions");
// PostgreSQL takes payloads below 8000 bytes.
constexpr qsizetype MAX_PAYLOAD = 7000;

QString channel_of(PushRelay::Kind kind) {
    return kind == PushRelay::Kind::State ? STATE_CHANNEL : SESSIONS_CHANNEL;
}

} // namespace

// The timer is only prepared here; start sets it going once listening has succeeded.
PushRelay::PushRelay(Database& db, Deliver deliver, std::function<void()> missed, QObject* parent)
    : QObject(parent), db_(db), deliver_(std::move(deliver)), missed_(std::move(missed)),
      connection_(QStringLiteral("zorvik-listen-%1").arg(next_listener.fetchAndAddRelaxed(1))),
      instance_(QUuid::createUuid().toString(QUuid::Id128)) {
    check_timer_.setInterval(CHECK_MS);
    connect(&check_timer_, &QTimer::timeout, this, &PushRelay::check);
}

// The inner block ends the local handle's life before removeDatabase, which must not run while a
// handle to the connection exists.
PushRelay::~PushRelay() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isValid() && db.isOpen())
            db.close();
    }
    // On SQLite start adds no connection, so there may be none to remove.
    if (QSqlDatabase::contains(connection_))
        QSqlDatabase::removeDatabase(connection_);
}

// On SQLite active_ stays false, which turns publish into a no-op while start still reports
// success.
QString PushRelay::start(const DatabaseLocation& location) {
    if (!location.is_postgres())
        return {};
    location_ = location;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
    db.setHostName(location.postgres.host);
    db.setPort(location.postgres.port);
    db.setDatabaseName(location.postgres.database);
    db.setUserName(location.postgres.user);
    db.setPassword(db_.postgres_password());
    db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    // Connected once: closing and opening the database keeps the same driver object, so check need
    // not connect it again.
    connect(db.driver(), &QSqlDriver::notification, this,
            [this](const QString& name, QSqlDriver::NotificationSource, const QVariant& payload) {
                received(name, payload);
            });
    if (!listen())
        return QStringLiteral("cannot listen for the other instances' pushes: %1")
            .arg(db.lastError().text().section(u'\n', 0, 0));
    active_ = true;
    check_timer_.start();
    return {};
}

// Serves both the first start and a reopening, and succeeds only when both channels are
// subscribed.
bool PushRelay::listen() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen() && !db.open())
        return false;
    for (const QString& channel : {STATE_CHANNEL, SESSIONS_CHANNEL}) {
        // The driver may still count a channel of the connection that dropped.
        if (db.driver()->subscribedToNotifications().contains(channel))
            db.driver()->unsubscribeFromNotification(channel);
        if (!db.driver()->subscribeToNotification(channel))
            return false;
    }
    return true;
}

// isOpen alone does not notice a connection the server has dropped, so a query is sent every
// CHECK_MS.
void PushRelay::check() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery probe(db);
    if (db.isOpen() && probe.exec(QStringLiteral("SELECT 1")))
        return;
    qWarning("push relay: the listening connection was lost; opening it again");
    db.close();
    if (!listen())
        return;
    // Whatever was pushed while nobody listened is fetched now.
    missed_();
}

void PushRelay::publish(Kind kind, const QSet<qint64>& users) {
    if (!active_ || users.isEmpty())
        return;
    QString payload = instance_;
    const auto send = [&] {
        db_.exec(QStringLiteral("SELECT pg_notify(?, ?)"), {channel_of(kind), payload});
        payload = instance_;
    };
    // The limit is tested after an id is added. A space and a positive id take at most 20
    // characters, so a payload ends at 7020 at most, below PostgreSQL's bound.
    for (qint64 user : users) {
        payload += u' ' + QString::number(user);
        if (payload.size() > MAX_PAYLOAD)
            send();
    }
    // A payload no longer than the instance id holds no users, as when the last one has just
    // filled a batch.
    if (payload.size() > instance_.size())
        send();
}

// "<instance> 12 40 12" yields the users 12 and 40. Words that are not numbers become 0 and are
// dropped.
void PushRelay::received(const QString& channel, const QVariant& payload) {
    const QStringList words = payload.toString().split(u' ', Qt::SkipEmptyParts);
    // Our own pushes were delivered here when they were made.
    if (words.isEmpty() || words.first() == instance_)
        return;
    QSet<qint64> users;
    for (qsizetype i = 1; i < words.size(); ++i)
        if (const qint64 user = words[i].toLongLong(); user > 0)
            users.insert(user);
    if (!users.isEmpty())
        deliver_(channel == STATE_CHANNEL ? Kind::State : Kind::Sessions, users);
}
