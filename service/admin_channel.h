#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// How the operator's commands reach the running service at once: a local
// socket in DIR/run/ that only the service's owner can open. A command
// writes one notice ("sessions <user id>" or "profile <user id>") after its
// change is committed; the service takes it as a hint and checks what it
// names against the database before it tells anyone, so a notice can never
// end a valid session. Without a running service the notice is simply not
// delivered and the change applies when the service next reads the database.
class AdminChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(qint64 user)>;

    AdminChannel(Handler sessions_changed, Handler profile_changed, QObject* parent = nullptr);
    ~AdminChannel() override;

    // Empty on success.
    QString listen(const QString& path);

    static QString path_in(const QString& dir);
    // Tells a running service and waits for it to confirm; false when none did.
    static bool tell(const QString& path, const QByteArray& notice, int timeout_ms = 2000);

    static constexpr int MAX_NOTICE = 64;
    static constexpr int MAX_CLIENTS = 8;
    static constexpr int CLIENT_MS = 2000;

private:
    void accept();
    void read(QLocalSocket* client);

    Handler sessions_changed_;
    Handler profile_changed_;
    QLocalServer* server_;
    int clients_ = 0;
};
