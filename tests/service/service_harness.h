#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <QWebSocket>

#include <functional>
#include <memory>

// One HTTP answer as a test sees it.
struct ServiceReply {
    int status = 0; // 0: no HTTP answer (transport failure)
    QByteArray body;
    QJsonObject json; // the body when it is a JSON object
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString error() const { return json.value(QStringLiteral("error")).toString(); }
    bool ok() const { return status == 200 && !json.contains(QStringLiteral("error")); }
    QByteArray header(const QByteArray& name) const;
};

// The output of one zorvik-service command.
struct CommandResult {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// A real zorvik-service: `init` in a scratch folder on a free loopback port,
// then `run`, stopped with SIGTERM when the harness goes away. Its data is
// in SQLite, or in PostgreSQL when ZORVIK_TEST_POSTGRES names a cluster. Requests trust
// only the CA that init made, as the app does.
class ServiceHarness : public QObject {
    Q_OBJECT
public:
    explicit ServiceHarness(QObject* parent = nullptr);
    ~ServiceHarness() override;

    // Empty on success.
    QString start();
    // Starts a second instance on `first`'s PostgreSQL database, with a copy
    // of its folder and a port of its own. Empty on success.
    QString start_beside(const ServiceHarness& first);
    // SIGTERM; the exit code of the service, or -1 when it did not stop within 10 s.
    int stop();
    bool running() const;
    // SIGKILL, as a crash or a lost machine would end it.
    void kill_now();
    qint64 pid() const { return process_.processId(); }
    // The service's resident memory in bytes (0 when it is not running).
    qint64 resident_bytes() const;
    // Everything the service wrote to standard error so far (its log).
    QByteArray log();
    // Sets `key` of service.cfg; takes effect at the next start().
    bool set_setting(const QString& key, qint64 value);
    // Runs the service with at most `limit` open descriptors from the next start() on.
    void set_descriptor_limit(int limit) { descriptor_limit_ = limit; }
    // From the next start() on, a service built with AddressSanitizer reuses
    // what it frees at once instead of keeping it in quarantine, so that its
    // resident size is what the service holds, not what the allocator does.
    void hold_no_freed_memory() { no_quarantine_ = true; }

    QString dir() const { return dir_.path(); }
    QString deployment_dir() const { return dir_.path() + QStringLiteral("/deployment"); }
    QString database_path() const { return dir_.path() + QStringLiteral("/zorvik.db"); }
    quint16 port() const { return port_; }
    QString endpoint() const;
    QSslConfiguration tls() const;

    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    ServiceReply post(const QString& action, const QJsonObject& body = {},
                      const QString& token = {}, const Headers& headers = {});
    ServiceReply post_raw(const QString& action, const QByteArray& body, const QString& token = {},
                          const Headers& headers = {});
    ServiceReply get(const QString& path, const QString& token = {});
    // Sends every call at once (each to its harness's service) and answers
    // the replies in the same order.
    struct Call {
        ServiceHarness* service;
        QString action;
        QJsonObject body;
        QString token;
    };
    static QList<ServiceReply> post_together(const QList<Call>& calls);
    // Writes `request` on a fresh TLS connection and answers what came back
    // until the server closed it or `timeout_ms` passed.
    QByteArray exchange(const QByteArray& request, int timeout_ms = 5000);

    // Registers `username` and answers its token ("" on failure).
    QString register_user(const QString& username,
                          const QString& password = QStringLiteral("secret1"));
    // Registers and sets a nickname; answers the token.
    QString make_user(const QString& username, const QString& nickname);
    qint64 user_id(const QString& token);
    // Makes the two users friends.
    bool befriend(const QString& token_a, const QString& token_b);

    CommandResult command(const QStringList& arguments, const QByteArray& input = {});
    // A statement on the service's database, for fixtures the actions cannot make.
    bool sql(const QString& statement, const QVariantList& args = {});
    QVariant sql_value(const QString& statement, const QVariantList& args = {});
    // Makes every insert into `table` fail (as a full disk would), or lifts that.
    bool refuse_inserts(const QString& table, bool refused);
    // True when the tests run on the PostgreSQL cluster named by ZORVIK_TEST_POSTGRES
    // (each harness then has a database of its own there, dropped at the end).
    static bool on_postgres();

private:
    ServiceReply wait(class QNetworkReply* reply);
    QString start_on(quint16 port);
    QStringList init_arguments(quint16 port);
    QSqlDatabase connect(const QString& name) const;

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    QString postgres_database_;
    bool owns_database_ = true;
    int descriptor_limit_ = 0;
    bool no_quarantine_ = false;
    QByteArray ca_pem_;
    QByteArray log_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

// A client of /events that records every text message it receives.
class EventClient : public QObject {
    Q_OBJECT
public:
    explicit EventClient(ServiceHarness& service, QObject* parent = nullptr);

    // True when the socket opened within `timeout_ms`.
    bool open(const QString& token, int timeout_ms = 5000);
    // Waits until `count` messages have arrived in all.
    bool wait_for_count(int count, int timeout_ms = 5000);
    // Waits until the socket is closed.
    bool wait_closed(int timeout_ms = 5000);
    int count_of(const QString& event) const;

    QStringList messages;
    QWebSocket socket;

private:
    ServiceHarness& service_;
};

// Runs the event loop until `done` answers true or `timeout_ms` passed.
bool spin_until(const std::function<bool()>& done, int timeout_ms = 5000);

// One account of a test, as the service knows it: its session token and id,
// and the instance it talks to when a test runs more than one.
struct ServiceAccount {
    QString token;
    qint64 id = 0;
    ServiceHarness* via = nullptr;
    ServiceReply act(const QString& action, const QJsonObject& body) const {
        return via->post(action, body, token);
    }
};
