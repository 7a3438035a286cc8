#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class Database;

// Who is online at other service instances on the same PostgreSQL database:
// each instance keeps a row per user with an open event socket, and renews a
// heartbeat row that expires, so that the users of an instance that died
// count as offline once it has expired. On SQLite (one instance) it does nothing.
class PresenceBoard : public QObject {
    Q_OBJECT
public:
    explicit PresenceBoard(Database& db, QObject* parent = nullptr);
    ~PresenceBoard() override;

    void start();
    // This instance's own sockets of `user` opened (true) or all closed.
    void set(qint64 user, bool online);
    // True when another live instance holds a socket of `user`.
    bool elsewhere(qint64 user) const;

    static constexpr int HEARTBEAT_MS = 5000;
    static constexpr int EXPIRY_MS = 15000;

signals:
    // Users who were online at an instance that has since expired.
    void lost(const QSet<qint64>& users);

private:
    void beat();

    Database& db_;
    QString instance_;
    bool active_ = false;
    QTimer heartbeat_;
};
