/*
 * Runs a real service process for tests and talks to it over TLS on the loopback interface. A
 * start picks a port, runs the service's init command when the scratch folder has no service.cfg
 * yet or else rewrites the port there, then launches the service and waits for its listening line.
 * That start also loads the CA the HTTP, raw socket and WebSocket helpers verify against, so it
 * must succeed before they are used. Database fixtures bypass the service and open short-lived
 * connections to the same SQLite file or PostgreSQL database. Waiting is done by nested event
 * loops or polling, so the helpers look synchronous to a test.
 */
#include "service_harness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUuid>

#include <csignal>
#include <sys/resource.h>

namespace {

// The throwaway PostgreSQL cluster scripts/test starts ("host=… port=…
// user=…"), or nothing: the service then keeps its data in SQLite.
QString postgres_cluster() {
    // A value of nothing but spaces counts as unset, so such a run uses SQLite.
    return qEnvironmentVariable("ZORVIK_TEST_POSTGRES").trimmed();
}

// Registers a connection under `name` but does not open it: the caller opens it and later removes
// the name. Words with a key other than host, port or user are skipped.
QSqlDatabase connect_postgres(const QString& name, const QString& database) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    const QStringList words = postgres_cluster().split(u' ', Qt::SkipEmptyParts);
    for (const QString& word : words) {
        // For "port=5433" the key is "port" and the value "5433". The value runs from the first
        // '=' to the end of the word, so a further '=' stays part of it.
        const QString key = word.section(u'=', 0, 0);
        const QString value = word.section(u'=', 1);
        if (key == u"host")
            db.setHostName(value);
        else if (key == u"port")
            db.setPort(value.toInt());
        else if (key == u"user")
            db.setUserName(value);
    }
    db.setDatabaseName(database);
    return db;
}

// Runs one statement on the cluster's maintenance database.
bool on_cluster(const QString& statement) {
    // addDatabase replaces a connection that has the same name, so each call uses a fresh one.
    const QString name = QUuid::createUuid().toString();
    bool ok = false;
    {
        // This handle and the query live in an inner scope because removeDatabase below must run
        // after both are gone; otherwise Qt warns that the connection is still in use. The
        // maintenance database is used because PostgreSQL refuses to drop the database a session
        // is connected to.
        QSqlDatabase db = connect_postgres(name, QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(statement);
            if (!ok)
                qWarning("cluster: %s", qPrintable(query.lastError().text()));
        } else {
            qWarning("cluster: %s", qPrintable(db.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Listening on port 0 makes the system choose a free port. The probe closes on return, so the
// number is a good guess and not a reservation; start() copes with losing it. Answers 0 when even
// the probe cannot listen.
quint16 free_port() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

// HTTP header names ignore case, so "content-type" finds "Content-Type". The first match wins, and
// a missing header looks the same as an empty one.
QByteArray ServiceReply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The condition is tested before the deadline, so one that already holds gives true even with a
// timeout of 0. `done` runs again on each round and should be cheap.
bool spin_until(const std::function<bool()>& done, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // The 20 ms cap keeps a steady stream of events from holding off the deadline check.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

ServiceHarness::ServiceHarness(QObject* parent)
    : QObject(parent), manager_(std::make_unique<QNetworkAccessManager>()) {
    // Redirects are not followed, so a test sees the 3xx status and its headers itself.
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// The service is stopped before its database is dropped. FORCE ends sessions that are still
// connected, which would otherwise make the drop fail. A harness started beside another leaves the
// shared database to its owner.
ServiceHarness::~ServiceHarness() {
    if (running())
        stop();
    if (!postgres_database_.isEmpty() && owns_database_)
        on_cluster(
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(postgres_database_));
}

bool ServiceHarness::on_postgres() {
    return !postgres_cluster().isEmpty();
}

// Builds the command line for init. An empty list means that the database could not be created,
// since a usable list has at least "init" in it.
QStringList ServiceHarness::init_arguments(quint16 port) {
    QStringList arguments{QStringLiteral("init"), dir_.path(), QStringLiteral("--port"),
                          QString::number(port)};
    if (!on_postgres())
        return arguments;
    // The name is remembered once the database exists, so a repeated init after a failed attempt
    // reuses it instead of leaving a stray one behind.
    if (postgres_database_.isEmpty()) {
        // "zt_" and 20 hex digits make 23 characters: a valid identifier without quotes and well
        // below PostgreSQL's limit of 63 bytes.
        const QString name =
            QStringLiteral("zt_") + QUuid::createUuid().toString(QUuid::Id128).left(20);
        if (!on_cluster(QStringLiteral("CREATE DATABASE %1").arg(name)))
            return {};
        postgres_database_ = name;
    }
    // The whole connection string is one argument despite its spaces, because QProcess passes the
    // list on without a shell.
    return arguments << QStringLiteral("--postgres")
                     << postgres_cluster() + QStringLiteral(" dbname=") + postgres_database_;
}

// Answers an unopened connection to this harness's own data. The choice rests on
// postgres_database_, not on the environment, so it follows what init was given or what
// start_beside() took over. Within this class the name hides QObject::connect.
QSqlDatabase ServiceHarness::connect(const QString& name) const {
    if (!postgres_database_.isEmpty())
        return connect_postgres(name, postgres_database_);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(database_path());
    // The running service uses the same file, so a fixture waits up to 5 s for its lock instead of
    // failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    return db;
}

// The trigger is named after the table, for example "no_messages" for "messages". Refusing twice
// in a row, or lifting what was not refused, fails in the database and answers false.
bool ServiceHarness::refuse_inserts(const QString& table, bool refused) {
    const QString trigger = QStringLiteral("no_") + table;
    if (postgres_database_.isEmpty())
        return sql(refused ? QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 BEGIN SELECT "
                                            "RAISE(ABORT, 'disk trouble'); END")
                                 .arg(trigger, table)
                           : QStringLiteral("DROP TRIGGER %1").arg(trigger));
    // PostgreSQL trigger names belong to their table, so the drop has to name it, unlike in
    // SQLite.
    if (!refused)
        return sql(QStringLiteral("DROP TRIGGER %1 ON %2").arg(trigger, table));
    // PostgreSQL triggers call a function, so that is made first. OR REPLACE lets several tables
    // share it, and lifting a refusal leaves it in place.
    return sql(QStringLiteral("CREATE OR REPLACE FUNCTION refuse_insert() RETURNS trigger "
                              "LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'disk trouble'; "
                              "END$$")) &&
           sql(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE "
                              "FUNCTION refuse_insert()")
                   .arg(trigger, table));
}

QString ServiceHarness::start() {
    if (!dir_.isValid())
        return QStringLiteral("no scratch folder");
    // Another test binary may take the probed port before the service does: try again.
    QString error;
    // Any failure of start_on() is retried, each time with a newly probed port, and the error of
    // the sixth attempt is the one reported.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const quint16 port = free_port();
        if (port == 0)
            return QStringLiteral("no free port");
        error = start_on(port);
        if (error.isEmpty())
            return {};
    }
    return error;
}

void ServiceHarness::kill_now() {
    if (!running())
        return;
    process_.kill();
    // Waiting reaps the process, so that running() is false afterwards and start() can follow on
    // the same folder and data.
    process_.waitForFinished(5000);
}

// The copied service.cfg makes start_on() skip init, so the second instance keeps the first one's
// CA and settings and gets just a new port.
QString ServiceHarness::start_beside(const ServiceHarness& first) {
    if (first.postgres_database_.isEmpty())
        return QStringLiteral("a second instance needs a PostgreSQL database");
    // The trailing "/." copies the contents, hidden files included, into the existing scratch
    // folder instead of nesting the folder inside it.
    if (QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-a"), first.dir() + QStringLiteral("/."), dir()}) != 0)
        return QStringLiteral("cannot copy the first instance's folder");
    QFile::remove(dir() + QStringLiteral("/admin.sock"));
    // Taken over before start(), so that even a failed start leaves the destructor unable to drop
    // the first instance's database.
    postgres_database_ = first.postgres_database_;
    owns_database_ = false;
    return start();
}

// The presence of service.cfg tells a first start from a restart: a restart keeps the database,
// certificates and settings already there. Answers an empty string once the service listens,
// otherwise the reason.
QString ServiceHarness::start_on(quint16 port) {
    if (!QFile::exists(dir_.path() + QStringLiteral("/service.cfg"))) {
        const QStringList arguments = init_arguments(port);
        if (arguments.isEmpty())
            return QStringLiteral("cannot make a database on the PostgreSQL cluster ") +
                   postgres_cluster();
        const CommandResult init = command(arguments);
        if (init.exit_code != 0)
            return QStringLiteral("init failed: ") + QString::fromUtf8(init.err);
        // Every test user registers from loopback; the tests of the slowdown
        // lower this again themselves.
        if (!set_setting(QStringLiteral("registrations_per_hour"), 1 << 20))
            return QStringLiteral("cannot raise registrations_per_hour");
        // A real hash takes tens of milliseconds and 64 MiB, and the tests
        // register thousands of accounts; the tests of the password queue
        // raise it again themselves.
        if (!set_setting(QStringLiteral("password_memory_kib"), 64) ||
            !set_setting(QStringLiteral("password_passes"), 1))
            return QStringLiteral("cannot lower the password cost");
    } else {
        // Only the port changes between attempts; init made everything else.
        QFile config(dir_.path() + QStringLiteral("/service.cfg"));
        if (!config.open(QIODevice::ReadWrite))
            return QStringLiteral("cannot rewrite service.cfg");
        QString text = QString::fromUtf8(config.readAll());
        // The leading newline ties the match to the start of a line, so "port=" inside another
        // value or at the end of a longer key is left alone.
        text.replace(QRegularExpression(QStringLiteral("\\nport=\\d+")),
                     QStringLiteral("\nport=%1").arg(port));
        // Emptied before writing, so that a shorter text leaves no tail of the old one.
        config.resize(0);
        config.write(text.toUtf8());
    }
    port_ = port;
    // Read after init, which creates the CA, and kept in memory for tls().
    QFile ca(dir_.path() + QStringLiteral("/tls/ca.crt"));
    ca.open(QIODevice::ReadOnly);
    ca_pem_ = ca.readAll();

    process_.setProgram(QStringLiteral(ZORVIK_SERVICE_EXE));
    process_.setArguments({QStringLiteral("run"), dir_.path()});
    // The channels stay apart because standard output is searched for the listening line below
    // while standard error is collected by log().
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // The options go after those already set, joined by ':', so that they win over an earlier
    // setting of the same flags while the rest stays in force.
    if (no_quarantine_) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
        const QString quiet =
            QStringLiteral("quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           options.isEmpty() ? quiet : options + u':' + quiet);
        process_.setProcessEnvironment(environment);
    }
    // The modifier runs in the child before the service is executed, so the test process keeps its
    // own limit. Soft and hard limits are equal, which stops an unprivileged service from raising
    // its limit again. With 0 nothing is changed.
    if (descriptor_limit_ > 0) {
        const auto limit = rlim_t(descriptor_limit_);
        process_.setChildProcessModifier([limit] {
            const rlimit both{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &both);
        });
    }
    process_.start();
    if (!process_.waitForStarted(5000))
        return QStringLiteral("zorvik-service did not start");
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Output is gathered across reads because the word may arrive in pieces. An exit, for example
    // when the port was taken meanwhile, ends the loop early with the service's own message, and
    // start() then tries another port.
    while (!out.contains("listening")) {
        if (process_.state() == QProcess::NotRunning)
            return QStringLiteral("zorvik-service exited: ") +
                   QString::fromUtf8(process_.readAllStandardError());
        if (clock.elapsed() > 10000)
            return QStringLiteral("zorvik-service did not listen in time");
        process_.waitForReadyRead(100);
        out += process_.readAllStandardOutput();
    }
    return {};
}

int ServiceHarness::stop() {
    if (!running())
        return process_.exitCode();
    ::kill(pid_t(process_.processId()), SIGTERM);
    // A service that ignores SIGTERM for 10 s is killed, so that no process outlives the test. The
    // -1 covers this case and, below, a service ended by a signal.
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(2000);
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

qint64 ServiceHarness::resident_bytes() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!running() || !status.open(QIODevice::ReadOnly))
        return 0;
    // For "VmRSS:    5120 kB", mid(6) drops the label, trimming and splitting leave "5120", and
    // times 1024 that gives 5242880 bytes.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

QByteArray ServiceHarness::log() {
    // Reading drains the process's buffer, so the text is added to log_, which is not cleared on a
    // restart.
    log_ += process_.readAllStandardError();
    return log_;
}

// Replaces the line of an existing key, or inserts a new one directly below "[service]". The file
// must already exist with that section, which is why start_on() calls this after init.
bool ServiceHarness::set_setting(const QString& key, qint64 value) {
    QFile config(dir_.path() + QStringLiteral("/service.cfg"));
    if (!config.open(QIODevice::ReadWrite))
        return false;
    QString text = QString::fromUtf8(config.readAll());
    // The match begins at a newline, so a key that merely ends in `key` is not touched, and it
    // runs to the end of the line, whatever the old value was.
    const QRegularExpression line(QStringLiteral("\\n%1=[^\\n]*").arg(key));
    const QString setting = QStringLiteral("\n%1=%2").arg(key).arg(value);
    if (text.contains(line))
        text.replace(line, setting);
    else
        text.replace(QStringLiteral("[service]"), QStringLiteral("[service]") + setting);
    config.resize(0);
    return config.write(text.toUtf8()) > 0;
}

bool ServiceHarness::running() const {
    // A process that is still starting counts as running.
    return process_.state() != QProcess::NotRunning;
}

QString ServiceHarness::endpoint() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port_);
}

QSslConfiguration ServiceHarness::tls() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // This replaces the default CA list, so a certificate from a public authority is refused as
    // well. A failed handshake shows up as a reply with status 0.
    config.setCaCertificates(QSslCertificate::fromData(ca_pem_));
    return config;
}

// Takes charge of the reply and schedules its deletion. After 15 s without an end it aborts and
// answers the default result with status 0. HTTP error statuses are filled in like any other, and
// a body that is not a JSON object leaves `json` empty.
ServiceReply ServiceHarness::wait(QNetworkReply* reply) {
    QEventLoop loop;
    // Qualified because the class's own connect() hides the one of QObject.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    // A reply that finished earlier will not emit its signal again, so entering the loop would
    // wait out the whole timer. This happens when post_together() collects its replies one by one.
    if (!reply->isFinished())
        loop.exec();
    ServiceReply result;
    if (!reply->isFinished()) {
        reply->abort();
    } else {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        result.headers = reply->rawHeaderPairs();
        result.json = QJsonDocument::fromJson(result.body).object();
    }
    reply->deleteLater();
    return result;
}

ServiceReply ServiceHarness::post(const QString& action, const QJsonObject& body,
                                  const QString& token, const Headers& headers) {
    return post_raw(action, QJsonDocument(body).toJson(QJsonDocument::Compact), token, headers);
}

// Sends the body byte for byte, so a test can post malformed JSON too.
ServiceReply ServiceHarness::post_raw(const QString& action, const QByteArray& body,
                                      const QString& token, const Headers& headers) {
    QNetworkRequest request(QUrl(endpoint() + QStringLiteral("/api/") + action));
    request.setSslConfiguration(tls());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    // Set last, so a header given by the test replaces the content type or authorization set
    // above.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return wait(manager_->post(request, body));
}

// All requests are posted before the first wait; the nested loop that waits for one reply moves
// the others along too. Results follow the order of the calls, not of completion. The
// Authorization header is sent even for an empty token.
QList<ServiceReply> ServiceHarness::post_together(const QList<Call>& calls) {
    QList<QNetworkReply*> replies;
    for (const Call& call : calls) {
        QNetworkRequest request(
            QUrl(call.service->endpoint() + QStringLiteral("/api/") + call.action));
        request.setSslConfiguration(call.service->tls());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + call.token.toLatin1());
        replies << call.service->manager_->post(
            request, QJsonDocument(call.body).toJson(QJsonDocument::Compact));
    }
    QList<ServiceReply> results;
    // wait() uses no state of its harness, so the first call's harness can collect replies of
    // every service. An empty list never gets here and gives an empty result.
    for (QNetworkReply* reply : replies)
        results << calls.first().service->wait(reply);
    return results;
}

// `path` is appended to the endpoint as it is, so it starts with a slash and, unlike in post(),
// includes any "/api/" part.
ServiceReply ServiceHarness::get(const QString& path, const QString& token) {
    QNetworkRequest request(QUrl(endpoint() + path));
    request.setSslConfiguration(tls());
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    return wait(manager_->get(request));
}

// Works below HTTP: the bytes go out as given and the answer is not parsed. The handshake and the
// reading each get `timeout_ms`, so a call can take about twice that. A server that keeps the
// connection open costs the full reading time.
QByteArray ServiceHarness::exchange(const QByteArray& request, int timeout_ms) {
    QSslSocket socket;
    socket.setSslConfiguration(tls());
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port_);
    if (!socket.waitForEncrypted(timeout_ms))
        return {};
    socket.write(request);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < timeout_ms) {
        socket.waitForReadyRead(50);
        answer += socket.readAll();
    }
    // Picks up bytes that came in together with the close, after which the loop no longer runs.
    answer += socket.readAll();
    return answer;
}

// An error answer has no token, so the lookup falls through to an empty string.
QString ServiceHarness::register_user(const QString& username, const QString& password) {
    return post(QStringLiteral("register"),
                {{QStringLiteral("username"), username}, {QStringLiteral("password"), password}})
        .json.value(QStringLiteral("token"))
        .toString();
}

// A token comes back just when both steps worked; if the profile is refused, the account exists
// but the answer is empty.
QString ServiceHarness::make_user(const QString& username, const QString& nickname) {
    const QString token = register_user(username);
    if (token.isEmpty())
        return {};
    const auto saved =
        post(QStringLiteral("profile"),
             {{QStringLiteral("nickname"), nickname}, {QStringLiteral("avatar"), 1}}, token);
    return saved.ok() ? token : QString();
}

// Reads me.id from the "state" answer; a failed request or a missing field gives 0.
qint64 ServiceHarness::user_id(const QString& token) {
    return post(QStringLiteral("state"), {}, token)
        .json.value(QStringLiteral("me"))
        .toObject()
        .value(QStringLiteral("id"))
        .toInteger();
}

bool ServiceHarness::befriend(const QString& token_a, const QString& token_b) {
    const qint64 a = user_id(token_a);
    const qint64 b = user_id(token_b);
    // The order matters: the first user asks, then the second accepts with the first one's id. If
    // the request fails, accept is not sent.
    return post(QStringLiteral("request"), {{QStringLiteral("peer"), b}}, token_a).ok() &&
           post(QStringLiteral("accept"), {{QStringLiteral("peer"), a}}, token_b).ok();
}

// Uses a process of its own, so it works whether or not the service is running. The exit code
// stays -1 when the tool does not start, crashes or takes over 30 s; on a timeout its output is
// dropped.
CommandResult ServiceHarness::command(const QStringList& arguments, const QByteArray& input) {
    QProcess tool;
    tool.start(QStringLiteral(ZORVIK_SERVICE_EXE), arguments);
    CommandResult result;
    if (!tool.waitForStarted(5000))
        return result;
    tool.write(input);
    // Closing the channel gives a tool that reads standard input its end of file; without it such
    // a tool would wait until the timeout.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000)) {
        tool.kill();
        tool.waitForFinished(2000);
        return result;
    }
    result.exit_code = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    result.out = tool.readAllStandardOutput();
    result.err = tool.readAllStandardError();
    return result;
}

bool ServiceHarness::sql(const QString& statement, const QVariantList& args) {
    const QString name = QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = connect(name);
        if (db.open()) {
            QSqlQuery query(db);
            // Without arguments the statement runs directly, because PostgreSQL cannot prepare
            // statements such as CREATE TRIGGER, which refuse_inserts() sends through here.
            if (args.isEmpty()) {
                ok = query.exec(statement);
            } else {
                ok = query.prepare(statement);
                for (int i = 0; ok && i < args.size(); ++i)
                    query.bindValue(i, args[i]);
                ok = ok && query.exec();
            }
            if (!ok)
                qWarning("fixture: %s", qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Answers the first column of the first row, or an invalid QVariant when the statement fails or
// finds no row. It always prepares, so on PostgreSQL it suits queries and not schema changes.
QVariant ServiceHarness::sql_value(const QString& statement, const QVariantList& args) {
    const QString name = QUuid::createUuid().toString();
    QVariant value;
    {
        QSqlDatabase db = connect(name);
        if (db.open()) {
            QSqlQuery query(db);
            bool ok = query.prepare(statement);
            for (int i = 0; ok && i < args.size(); ++i)
                query.bindValue(i, args[i]);
            if (ok && query.exec() && query.next())
                value = query.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

// Keeps a reference to the harness, which must outlive the client. Messages are recorded while an
// event loop runs, for instance inside the waits below.
EventClient::EventClient(ServiceHarness& service, QObject* parent)
    : QObject(parent), service_(service) {
    // Connected before open(): a push can arrive together with the handshake.
    connect(&socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& message) { messages << message; });
}

bool EventClient::open(const QString& token, int timeout_ms) {
    QNetworkRequest request(QUrl(QStringLiteral("wss://127.0.0.1:%1/events").arg(service_.port())));
    request.setSslConfiguration(service_.tls());
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    socket.setSslConfiguration(service_.tls());
    socket.open(request);
    // Going back to the unconnected state ends the wait early when the handshake is refused; the
    // check after the wait tells that from success.
    return spin_until(
               [this] {
                   return socket.state() == QAbstractSocket::ConnectedState ||
                          socket.state() == QAbstractSocket::UnconnectedState;
               },
               timeout_ms) &&
           socket.state() == QAbstractSocket::ConnectedState;
}

// Counts from the creation of the client, not from this call: with 2 messages recorded, waiting
// for one more takes a count of 3.
bool EventClient::wait_for_count(int count, int timeout_ms) {
    return spin_until([this, count] { return messages.size() >= count; }, timeout_ms);
}

// A socket that was never opened counts as closed and gives true at once.
bool EventClient::wait_closed(int timeout_ms) {
    return spin_until([this] { return socket.state() == QAbstractSocket::UnconnectedState; },
                      timeout_ms);
}

// Looks just at what has arrived and does not wait. Text that is not a JSON object has no "event"
// and is not counted.
int EventClient::count_of(const QString& event) const {
    int n = 0;
    for (const QString& message : messages)
        if (QJsonDocument::fromJson(message.toUtf8()).object().value(QStringLiteral("event")) ==
            event)
            ++n;
    return n;
}
