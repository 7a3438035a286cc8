#pragma once

#include "database.h"

#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTimer>

#include <functional>

// Carries pushes between service instances that share one PostgreSQL
// database: each push is a NOTIFY on the channel of its kind whose payload is
// the users' ids, and every instance LISTENs on a connection of its own, so
// that a push reaches a user whose event socket another instance holds. A
// lost listening connection is opened again; as pushes may have been missed
// meanwhile, every local socket is then told to fetch its state.
class PushRelay : public QObject {
    Q_OBJECT
public:
    enum class Kind { State, Sessions };
    using Deliver = std::function<void(Kind kind, const QSet<qint64>& users)>;

    PushRelay(Database& db, Deliver deliver, std::function<void()> missed,
              QObject* parent = nullptr);
    ~PushRelay() override;

    // Starts listening when the database is PostgreSQL (a no-op on SQLite).
    // Empty on success.
    QString start(const DatabaseLocation& location);
    void publish(Kind kind, const QSet<qint64>& users);

    static constexpr int CHECK_MS = 2000;

private:
    bool listen();
    void check();
    void received(const QString& channel, const QVariant& payload);

    Database& db_;
    Deliver deliver_;
    std::function<void()> missed_;
    DatabaseLocation location_;
    QString connection_;
    QString instance_;
    bool active_ = false;
    QTimer check_timer_;
};
