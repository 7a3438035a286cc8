/*
 * Posts JSON actions over HTTPS and listens on a web socket, counting what the load check later
 * reads: latencies, failures, pushes and reopened sockets. The caller stores the token from the
 * registration answer in the client; later posts and the event socket send it along. Everything
 * runs in callbacks of the event loop, so the counters need no lock.
 */
#include "load_client.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>

LoadClient::LoadClient(QString endpoint, QSslConfiguration tls, QObject* parent)
    : QObject(parent), endpoint_(std::move(endpoint)), tls_(std::move(tls)) {
    // A redirect is not followed; it comes back with its own status and counts as a failure.
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(&events_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("event")) ==
            QStringLiteral("state"))
            ++state_pushes;
        else
            ++other_pushes;
    });
    connect(&events_, &QWebSocket::connected, this, [this] { events_open = true; });
    // The service may refuse a socket among hundreds opened at once; a
    // refused or dropped one is opened again after a growing pause, as the
    // app does.
    connect(&events_, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state != QAbstractSocket::UnconnectedState)
            return;
        events_open = false;
        // `reopening_` keeps a single timer pending. `reopens` is never reset, so the limit holds
        // for the client's whole life.
        if (reopening_ || reopens >= MAX_REOPENS)
            return;
        reopening_ = true;
        ++reopens;
        // The pause grows by 100 ms each time, from 100 ms to 1 s at the tenth reopening.
        QTimer::singleShot(100 * reopens, this, [this] {
            reopening_ = false;
            events_.open(events_request_);
        });
    });
}

// `answer` also runs after a failure, with status 0 if no HTTP response came and an empty object
// if the body is not a JSON object, so chains built on it go on.
void LoadClient::post(const QString& action, const QJsonObject& body, Answer answer) {
    QNetworkRequest request(QUrl(endpoint_ + QStringLiteral("/api/") + action));
    request.setSslConfiguration(tls_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    // On the heap because the clock must outlive this call; the handler deletes it.
    auto* clock = new QElapsedTimer;
    clock->start();
    QNetworkReply* reply =
        manager_.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, clock, answer] {
        latencies_us << clock->nsecsElapsed() / 1000;
        delete clock;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        // An answer with status 200 still fails if its body has an `error` field.
        if (status != 200 || json.contains(QStringLiteral("error")))
            ++failures;
        answer(status, json);
    });
}

void LoadClient::open_events() {
    QNetworkRequest request(
        QUrl(QString(endpoint_).replace(QStringLiteral("https://"), QStringLiteral("wss://")) +
             QStringLiteral("/events")));
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    // Kept for reopening, which thus sends the token as it was at this call; the token has to be
    // set before.
    events_request_ = request;
    events_.setSslConfiguration(tls_);
    events_.open(request);
}
