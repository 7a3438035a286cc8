#include "network.h"

#include "core/clock.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSslKey>
#include <QUrl>
#include <QWebSocket>

#include <cmath>

namespace {

const QString ACCOUNT = QStringLiteral("account");
const QString TOKEN = QStringLiteral("token");

// Keys the service reads as integers; a client-side double such as 12.0 must
// not reach it as "12.0".
const QStringList INTEGER_KEYS = {
    QStringLiteral("peer"),
    QStringLiteral("invite_id"),
    QStringLiteral("before"),
    QStringLiteral("revision"),
    QStringLiteral("selection"),
    QStringLiteral("avatar"),
    QStringLiteral("platform_version"),
};

qint64 truncated(double value) {
    const double whole = std::trunc(value);
    if (!std::isfinite(whole))
        return 0;
    return qint64(std::clamp(whole, -9.2e18, 9.2e18));
}

// A text is read as the number it writes, so "12.7" travels as 12 as 12.7
// would; a text that is no number travels as 0.
qint64 integer_of_text(const QString& text) {
    bool ok = false;
    const qint64 exact = text.trimmed().toLongLong(&ok);
    if (ok)
        return exact;
    const double number = text.trimmed().toDouble(&ok);
    return ok ? truncated(number) : 0;
}

qint64 integer_value(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Double:
        return truncated(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::String:
        return integer_of_text(value.toString());
    default:
        return 0;
    }
}

QByteArray idempotency_key() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

} // namespace

Network::Network(const Environment& env, QObject* parent)
    : QObject(parent), env_(env), manager_(new QNetworkAccessManager(this)) {
    endpoint = QString::fromUtf8(env_.deployment.read(QStringLiteral("endpoint.txt"))).trimmed();
    replace_socket();
}

Network::~Network() = default;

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
    QJsonObject copy = body;
    for (const QString& key : INTEGER_KEYS)
        if (copy.contains(key))
            copy[key] = integer_value(copy.value(key));
    return QJsonDocument(copy).toJson(QJsonDocument::Compact);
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
    if (secure(url))
        result = co_await Transfer::run(*manager_, clock(), request, "POST", encode_request(body),
                                        action_limits);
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
    QJsonObject answer = document.object();
    answer[QStringLiteral("status")] = result.status;
    co_return answer;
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
