#include "network.h"

#include "core/clock.h"
#include "core/protocol/keys.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSslKey>
#include <QUrl>
#include <QWebSocket>

namespace {

const QString ACCOUNT = QStringLiteral("account");
const QString TOKEN = QStringLiteral("token");

QByteArray idempotency_key() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

} // namespace

QJsonObject Response::to_json() const {
    QJsonObject record = body;
    if (error)
        record[Protocol::Keys::ERROR] = *error;
    record[QStringLiteral("status")] = status;
    return record;
}

Response Response::from_service(QJsonObject object, int status) {
    Response response;
    response.status = status;
    if (object.contains(Protocol::Keys::ERROR))
        response.error = object.take(Protocol::Keys::ERROR).toString();
    object.remove(QStringLiteral("status"));
    response.body = std::move(object);
    return response;
}

Network::Network(const Environment& env, QObject* parent)
    : QObject(parent), env_(env), manager_(new QNetworkAccessManager(this)) {
    endpoint = QString::fromUtf8(env_.deployment.read(QStringLiteral("endpoint.txt"))).trimmed();
    replace_socket();
}

// Whatever still waits on a transfer is answered while this client is whole.
Network::~Network() {
    close();
}

void Network::attach(QObject* parent) {
    setParent(parent);
    const auto certificates =
        QSslCertificate::fromData(env_.deployment.read(QStringLiteral("ca.txt")), QSsl::Pem);
    ca = certificates.isEmpty() ? QSslCertificate() : certificates.first();
    if (QFile::exists(session_path()) && session.load(session_path()))
        token = session.get_string(ACCOUNT, TOKEN);
    schedule_step(0);
}

QString Network::session_path() const {
    return env_.data_path(QStringLiteral("session.cfg"));
}

QSslConfiguration Network::tls() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Setting the list also stops Qt from loading the system's roots on demand.
    config.setCaCertificates(ca.isNull() ? QList<QSslCertificate>{} : QList{ca});
    return config;
}

bool Network::secure(const QUrl& url) const {
    // Only TLS checked against our own CA may carry the token or bring
    // anything the app will use.
    return url.scheme() == u"https" && !ca.isNull();
}

QByteArray Network::encode_request(const QJsonObject& body) {
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<Response> Network::request(QString action, QJsonObject body, bool is_public) {
    const QUrl url(endpoint + QStringLiteral("/api/") + action, QUrl::StrictMode);
    if (endpoint.isEmpty() || !url.isValid() || url.host().isEmpty())
        co_return Responses::error(Responses::CANNOT_START, 0);

    const QString sent_token = token;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!is_public)
        request.setRawHeader("Authorization", "Bearer " + sent_token.toUtf8());
    // Lets the service answer a copy of this call that still got through
    // twice with its first answer instead of acting again.
    request.setRawHeader("Idempotency-Key", idempotency_key());
    request.setSslConfiguration(tls());

    TransferResult result;
    // Named, not temporaries of the co_await expression: g++ 12 destroys those twice.
    const QByteArray verb = "POST";
    const QByteArray encoded = encode_request(body);
    if (secure(url))
        result = co_await run(request, verb, encoded, action_limits);
    else
        result.started = true;

    if (!result.started)
        co_return Responses::error(Responses::CANNOT_START, 0);
    if (!is_public && token != sent_token)
        co_return Responses::error(Responses::ACCOUNT_SWITCHED, 401);
    if (!result.ok)
        co_return Responses::error(Responses::INSECURE, 0);

    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(result.body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject())
        co_return Responses::error(Responses::INVALID, result.status);

    if (result.status == 401 && !is_public && !token.isEmpty() && token == sent_token) {
        set_token(QString());
        emit revoked();
    }
    co_return Response::from_service(document.object(), result.status);
}

QCoro::Task<TransferResult> Network::run(QNetworkRequest request, QByteArray verb, QByteArray body,
                                         TransferLimits limits, Transfer::Sink sink,
                                         std::shared_ptr<TransferControl> control) {
    if (!control)
        control = std::make_shared<TransferControl>();
    if (closed_)
        control->abort();
    QPointer<Network> self = this;
    in_flight_.append(control);
    TransferResult result =
        co_await Transfer::run(*manager_, clock(), request, verb, body, limits, sink, control);
    if (self)
        in_flight_.removeOne(control);
    co_return result;
}

void Network::abort_all() {
    for (;;) {
        // A copy: each abort resumes its awaiter, which may end or start others.
        QList<std::shared_ptr<TransferControl>> running;
        for (const std::shared_ptr<TransferControl>& transfer : std::as_const(in_flight_))
            if (!transfer->aborted())
                running.append(transfer);
        if (running.isEmpty())
            return;
        for (const std::shared_ptr<TransferControl>& transfer : running)
            transfer->abort();
    }
}

void Network::close() {
    closed_ = true;
    abort_all();
}

void Network::set_token(const QString& value) {
    portraits.clear();
    replace_socket();
    token = value;
    connected = false;
    session.set(ACCOUNT, TOKEN, value);
    session.save(session_path());
    reconnect_at = 0;
    renewal_at = 0;
    schedule_step(0);
}

void Network::replace_socket() {
    if (socket)
        retire_socket(socket);
    socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    watch_socket();
}

void Network::retire_socket(QWebSocket* old) {
    // Nothing the old socket still holds or does reaches this client any more.
    old->disconnect(this);
    if (old->state() != QAbstractSocket::ConnectedState) {
        if (old->state() != QAbstractSocket::UnconnectedState)
            old->abort();
        old->deleteLater();
        return;
    }
    // A close frame tells the service that this session left on purpose; the
    // socket goes once the closing handshake is over, or is cut if it drags on.
    connect(old, &QWebSocket::disconnected, old, &QObject::deleteLater);
    clock().at(clock().now_ms() + CLOSE_LIMIT_MS, old, [old] {
        old->abort();
        old->deleteLater();
    });
    old->close(QWebSocketProtocol::CloseCodeNormal);
}
