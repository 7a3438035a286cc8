#include "server.h"

#include "client_address.h"
#include "event_socket.h"
#include "http_connection.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <sys/resource.h>

namespace {

// Descriptors kept for the database, the admin socket, log and signal pipes.
constexpr qint64 RESERVED_DESCRIPTORS = 32;
// Connections in their TLS handshake and refused event sockets on their way out.
constexpr qint64 PASSING_CONNECTIONS = 64;

QByteArray content_type(const QString& name) {
    if (name.endsWith(u".webp"))
        return "image/webp";
    if (name.endsWith(u".apk"))
        return "application/vnd.android.package-archive";
    return "application/octet-stream";
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Server::Server(ServiceConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)),
      passwords_(nullptr, 8000, config_.password_cost()), sessions_(db_, config_.session_seconds()),
      accounts_(db_, sessions_, passwords_), profiles_(db_), contacts_(db_), chat_(db_),
      announcements_(db_), leaderboard_(db_),
      events_([this](const QString& token_hash) { return sessions_.valid(token_hash); }),
      relay_(
          db_,
          [this](PushRelay::Kind kind, const QSet<qint64>& users) {
              if (kind == PushRelay::Kind::State)
                  events_.deliver_state(users);
              else
                  for (qint64 user : users)
                      events_.check_local_sessions_of(user);
          },
          [this] { events_.push_state_to_everyone(); }),
      presence_(db_), rooms_(db_, [this](const QSet<qint64>& users) { events_.push_state(users); }),
      state_(db_, rooms_,
             [this](qint64 user) { return events_.online(user) || presence_.elsewhere(user); }),
      api_({sessions_, accounts_, state_, profiles_, contacts_, chat_, announcements_, leaderboard_,
            events_, rooms_}),
      registrations_(config_.registrations_per_hour),
      lookups_by_account_(config_.room_lookups_per_hour),
      lookups_by_address_(config_.room_lookups_per_address_per_hour), shared_answers_(db_),
      admin_([this](qint64 user) { events_.check_sessions_of(user); },
             [this](qint64 user) { events_.push_state({user}); }) {
    connect(&events_, &EventHub::presence_changed, this, [this](qint64 user) {
        presence_.set(user, events_.online(user));
        events_.push_state(Contacts::related_users(db_, user));
    });
    connect(&presence_, &PresenceBoard::lost, this, [this](const QSet<qint64>& users) {
        QSet<qint64> told;
        for (qint64 user : users)
            told.unite(Contacts::related_users(db_, user));
        events_.push_state(told);
    });
    api_.watch_storage(&db_);
    api_.on_sessions_ended([this](const QStringList& ended) { answers_.end_sessions(ended); });
    answers_.identify([this](const QByteArray& authorization) {
        const auto caller = sessions_.from_header(authorization);
        return caller ? caller->user_id : qint64(0);
    });
    cleanup_.setInterval(3'600'000);
    connect(&cleanup_, &QTimer::timeout, this, [this] { sessions_.remove_expired(); });
}

Server::~Server() {
    // Connections go first: they hold callbacks into the services below.
    qDeleteAll(findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly));
}

QString Server::start() {
    if (const QString error = db_.open(config_.database_location()); !error.isEmpty())
        return error;
    if (const QString error = relay_.start(config_.database_location()); !error.isEmpty())
        return error;
    // One process alone keeps its answers in memory; instances behind a balancer share them.
    if (config_.database_location().is_postgres())
        answers_.share(&shared_answers_);
    events_.set_relay([this](bool sessions, const QSet<qint64>& users) {
        relay_.publish(sessions ? PushRelay::Kind::Sessions : PushRelay::Kind::State, users);
    });
    const auto chain = QSslCertificate::fromData(read_file(config_.path(config_.certificate)));
    const QSslKey key(read_file(config_.path(config_.key)), QSsl::Ec);
    if (chain.isEmpty() || key.isNull())
        return QStringLiteral("cannot read the server certificate or key in %1").arg(config_.dir);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls_.setSslConfiguration(tls);
    tls_.setHandshakeTimeout(10'000);
    // Qt 6.4 counts every accepted connection that is still open against this
    // limit, event sockets included, and stops accepting beyond it; HTTP
    // connections have their own limit (make_room).
    fit_descriptors();
    tls_.setMaxPendingConnections(int(config_.max_connections + config_.max_event_sockets) +
                                  PASSING_CONNECTIONS);
    connect(&tls_, &QSslServer::pendingConnectionAvailable, this, &Server::accept_connections);
    // Qt stops accepting for good when accept() fails (out of descriptors
    // despite the reserve): try again a second later, without spinning.
    connect(&tls_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        qWarning("accepting paused for a second: socket error %d", int(error));
        QTimer::singleShot(1000, this, [this] { tls_.resumeAccepting(); });
    });
    if (!tls_.listen(QHostAddress(config_.host), quint16(config_.port)))
        return QStringLiteral("cannot listen on %1:%2: %3")
            .arg(config_.host)
            .arg(config_.port)
            .arg(tls_.errorString());
    // Without it the service still works; the operator's changes then reach
    // open apps at the next sweep of the event sockets.
    if (const QString error = admin_.listen(AdminChannel::path_in(config_.dir)); !error.isEmpty())
        qWarning("%s", qPrintable(error));
    sessions_.remove_expired();
    rooms_.start_clocks();
    rooms_.close_idle_rooms(config_.idle_room_seconds);
    presence_.start();
    cleanup_.start();
    return {};
}

void Server::fit_descriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // Whatever the operator may grant without privileges.
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // An HTTP connection may hold a file it sends; the reserve keeps the
    // database, the admin socket and refused sockets working when every
    // connection is taken, so that a full table leaves newcomers waiting in
    // the listen queue instead of failing in accept() over and over.
    const qint64 budget =
        qint64(qMin<rlim_t>(limit.rlim_cur, 1 << 24)) - RESERVED_DESCRIPTORS - PASSING_CONNECTIONS;
    qint64 connections = qMin(config_.max_connections, qMax<qint64>(1, budget / 4));
    qint64 sockets = qMin(config_.max_event_sockets, qMax<qint64>(1, budget - 2 * connections));
    if (connections != config_.max_connections || sockets != config_.max_event_sockets)
        qWarning("descriptor limit %lld: serving at most %lld connections and %lld event sockets",
                 qint64(limit.rlim_cur), connections, sockets);
    config_.max_connections = connections;
    config_.max_event_sockets = sockets;
    events_.set_limits({sockets, config_.max_event_sockets_per_address});
}

void Server::accept_connections() {
    while (QTcpSocket* next = tls_.nextPendingConnection()) {
        auto* socket = qobject_cast<QSslSocket*>(next);
        if (!socket) {
            next->deleteLater();
            continue;
        }
        // An answer and a push are small writes a client waits for: none waits
        // for the acknowledgement of the one before.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        make_room();
        HttpConnection::Limits limits;
        limits.request_ms = int(config_.request_seconds * 1000);
        auto* connection = new HttpConnection(
            socket, limits, [this](HttpConnection* c, const HttpRequest& r) { route(c, r); },
            [this](HttpConnection* c, const HttpRequest& r) { upgrade(c, r); }, this);
        connections_.insert(connection);
        connect(connection, &QObject::destroyed, this,
                [this, connection] { connections_.remove(connection); });
    }
}

void Server::make_room() {
    if (connections_.size() < config_.max_connections)
        return;
    // Those waiting for or sending a request go before those being served, the
    // longest waiting first: a crowd of idle or slow clients cannot lock others out.
    HttpConnection* victim = nullptr;
    for (HttpConnection* c : std::as_const(connections_))
        if (!victim || std::pair(!c->serving(), c->phase_age()) >
                           std::pair(!victim->serving(), victim->phase_age()))
            victim = c;
    connections_.remove(victim);
    victim->abort();
}

void Server::route(HttpConnection* connection, const HttpRequest& request) {
    const QString path = QString::fromUtf8(request.path);
    static const QString API = QStringLiteral("/api/");
    if (path == u"/api/catalog")
        return serve_catalog(connection, request);
    if (path.startsWith(u"/api/avatars/"))
        return serve_avatar(connection, request);
    if (path == u"/api/register" &&
        !registrations_.admit(ClientAddress::key(connection->peer_address())))
        return connection->respond(
            HttpResponse::error(429, QStringLiteral("注册过于频繁，请稍后再试")));
    if (path == u"/api/lookup" && !admit_lookup(connection, request))
        return connection->respond(
            HttpResponse::error(429, QStringLiteral("查找房号过于频繁，请稍后再试")));
    if (path.startsWith(API)) {
        if (!answers_.replay(connection, request))
            api_.handle(connection, path.mid(API.size()), request);
        return;
    }
    if (path.startsWith(u"/packages/"))
        return serve_file(connection, request, config_.packages_dir());
    if (path.startsWith(u"/downloads/"))
        return serve_file(connection, request, config_.downloads_dir());
    if (path == u"/events")
        return connection->respond(HttpResponse::error(400, QStringLiteral("需要 WebSocket 连接")));
    connection->respond(HttpResponse::error(404, QStringLiteral("未找到")));
}

bool Server::admit_lookup(HttpConnection* connection, const HttpRequest& request) {
    // Without a session the action answers 401 and looks nothing up.
    const auto caller = sessions_.from_header(request.header("authorization"));
    if (!caller || request.method != "POST")
        return true;
    // The account first: one that used up its own does not use up its address's.
    return lookups_by_account_.admit(QString::number(caller->user_id)) &&
           lookups_by_address_.admit(ClientAddress::key(connection->peer_address()));
}

void Server::upgrade(HttpConnection* connection, const HttpRequest& request) {
    if (request.path != "/events" || request.method != "GET") {
        HttpResponse refusal = HttpResponse::error(404, QStringLiteral("未找到"));
        refusal.close = true;
        return connection->respond(refusal);
    }
    if (request.header("sec-websocket-version") != "13") {
        HttpResponse refusal = HttpResponse::error(426, QStringLiteral("WebSocket 版本不受支持"));
        refusal.headers = {{"Sec-WebSocket-Version", "13"}, {"Upgrade", "websocket"}};
        refusal.close = true;
        return connection->respond(refusal);
    }
    if (!EventSocket::valid_upgrade(request)) {
        HttpResponse refusal = HttpResponse::error(400, QStringLiteral("WebSocket 握手无效"));
        refusal.close = true;
        return connection->respond(refusal);
    }
    const auto caller = sessions_.from_header(request.header("authorization"));
    if (!caller) {
        HttpResponse refusal = HttpResponse::error(401, Errors::session_expired());
        refusal.close = true;
        return connection->respond(refusal);
    }
    connections_.remove(connection);
    events_.adopt(connection->release(), request, *caller);
}

void Server::serve_catalog(HttpConnection* connection, const HttpRequest& request) {
    if (request.method != "GET")
        return connection->respond(
            HttpResponse::not_allowed("GET, HEAD", QStringLiteral("请使用 GET 请求")));
    // Read whole: publish may replace the file at any moment, and it is small.
    QFile file(config_.catalog_path());
    if (!file.open(QIODevice::ReadOnly))
        return connection->respond(HttpResponse::error(404, QStringLiteral("目录尚未发布")));
    HttpResponse response;
    response.body = file.readAll();
    connection->respond(response);
}

void Server::serve_avatar(HttpConnection* connection, const HttpRequest& request) {
    static const QRegularExpression PATTERN(
        QStringLiteral("^/api/avatars/([0-9]{1,15})/([0-9a-f]{64})$"));
    if (request.method != "GET")
        return connection->respond(
            HttpResponse::not_allowed("GET, HEAD", QStringLiteral("请使用 GET 请求")));
    if (!sessions_.from_header(request.header("authorization")))
        return connection->respond(HttpResponse::error(401, Errors::session_expired()));
    const auto match = PATTERN.match(QString::fromUtf8(request.path));
    const auto png = match.hasMatch()
                         ? profiles_.portrait(match.captured(1).toLongLong(), match.captured(2))
                         : std::nullopt;
    if (!png)
        return connection->respond(HttpResponse::error(404, QStringLiteral("头像不存在")));
    HttpResponse response;
    response.content_type = "image/png";
    response.body = *png;
    connection->respond(response);
}

void Server::serve_file(HttpConnection* connection, const HttpRequest& request,
                        const QString& folder) {
    // One plain file name, never a path: nothing outside the folder is reachable.
    static const QRegularExpression NAME(
        QStringLiteral("^/[a-z]+/([A-Za-z0-9][A-Za-z0-9._-]{0,127})$"));
    if (request.method != "GET")
        return connection->respond(
            HttpResponse::not_allowed("GET, HEAD", QStringLiteral("请使用 GET 请求")));
    const auto match = NAME.match(QString::fromUtf8(request.path));
    const QFileInfo info(folder + u'/' + match.captured(1));
    if (!match.hasMatch() || !info.isFile() || info.isSymLink())
        return connection->respond(HttpResponse::error(404, QStringLiteral("文件不存在")));
    HttpResponse response;
    response.content_type = content_type(info.fileName());
    response.file = info.absoluteFilePath();
    response.file_size = info.size();
    connection->respond(response);
}
