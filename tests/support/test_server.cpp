#include "support/test_server.h"

#include "support/event_hub.h"
#include "support/http_connection.h"
#include "support/request_reader.h"
#include "support/tls_listener.h"

#include <QPointer>
#include <QTcpSocket>

#include <optional>

using test_support::EventHub;
using test_support::HttpConnection;
using test_support::TlsListener;

Answer Answer::json(const QByteArray& body, int status) {
    Answer answer;
    answer.status = status;
    answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    answer.body = body;
    return answer;
}

Answer Answer::redirect(const QByteArray& location, int status) {
    Answer answer;
    answer.status = status;
    answer.headers.append(std::pair<QByteArray, QByteArray>("Location", location));
    return answer;
}

namespace {

struct Route {
    QList<Answer> answers;
    std::function<Answer(const LoggedRequest&)> handler;
};

QByteArray route_key(const QByteArray& method, const QByteArray& path) {
    return method.toUpper() + ' ' + path;
}

std::pair<QSslCertificate, QSslKey> certificate_for(TestServer::Certificate certificate) {
    const TestCa& ca = TestCa::get();
    switch (certificate) {
    case TestServer::Certificate::Good:
        return {ca.server, ca.server_key};
    case TestServer::Certificate::WrongHost:
        return {ca.wrong_host, ca.server_key};
    case TestServer::Certificate::ForeignCa:
        return {ca.foreign, ca.server_key};
    case TestServer::Certificate::PlainHttp:
        break;
    }
    return {QSslCertificate(), QSslKey()};
}

} // namespace

struct TestServer::Private {
    TestServer* q;
    Certificate certificate;
    TlsListener* listener;
    EventHub* events;
    quint16 port = 0;
    QHash<QByteArray, Route> routes;
    QList<LoggedRequest> log;
    QList<QPointer<HttpConnection>> connections;

    Private(TestServer* owner, Certificate kind)
        : q(owner), certificate(kind),
          listener(
              new TlsListener(certificate_for(kind).first, certificate_for(kind).second, owner)),
          events(new EventHub(owner)) {}

    void accept_pending() {
        while (QTcpSocket* socket = listener->nextPendingConnection()) {
            HttpConnection::Hooks hooks{
                [this](const LoggedRequest& request) { return handle(request); },
                [this](QTcpSocket* upgraded) { events->take(upgraded); }};
            connections.removeAll(nullptr);
            connections.append(new HttpConnection(socket, std::move(hooks), q));
        }
    }

    std::optional<Answer> handle(const LoggedRequest& request) {
        log.append(request);
        emit q->request_received(request);
        if (test_support::is_websocket_upgrade(request)) {
            if (q->accept_events)
                return std::nullopt;
            return Answer::json(R"({"error":"forbidden"})", 403);
        }
        return answer_for(request);
    }

    Answer answer_for(const LoggedRequest& request) {
        const auto found =
            routes.find(route_key(request.method, test_support::path_without_query(request.path)));
        if (found == routes.end() || (!found->handler && found->answers.isEmpty()))
            return Answer::json(R"({"error":"not found"})", 404);
        if (found->handler) {
            // Copied: the handler may replace its own route while it runs.
            const auto handler = found->handler;
            return handler(request);
        }
        return found->answers.size() > 1 ? found->answers.takeFirst() : found->answers.first();
    }
};

TestServer::TestServer(Certificate certificate, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this, certificate)) {
    connect(d->listener, &QTcpServer::pendingConnectionAvailable, this,
            [this] { d->accept_pending(); });
    connect(d->events, &EventHub::connected, this, &TestServer::events_connected);
    connect(d->events, &EventHub::disconnected, this, &TestServer::events_disconnected);
}

TestServer::~TestServer() {
    stop();
    // Gone before `d`, so that nothing they emit while closing reaches a half-destroyed server.
    delete d->events;
    delete d->listener;
}

bool TestServer::listen() {
    if (d->listener->isListening())
        return true;
    if (!d->listener->listen(QHostAddress::LocalHost, d->port))
        return false;
    d->port = d->listener->serverPort();
    return true;
}

quint16 TestServer::port() const {
    return d->port;
}

QString TestServer::base_url() const {
    const QString scheme =
        d->certificate == Certificate::PlainHttp ? QStringLiteral("http") : QStringLiteral("https");
    return scheme + QStringLiteral("://127.0.0.1:") + QString::number(d->port);
}

void TestServer::on(const QByteArray& method, const QByteArray& path, Answer answer) {
    on(method, path, QList<Answer>{std::move(answer)});
}

void TestServer::on(const QByteArray& method, const QByteArray& path, QList<Answer> answers) {
    d->routes.insert(route_key(method, path), Route{std::move(answers), {}});
}

void TestServer::on(const QByteArray& method, const QByteArray& path,
                    std::function<Answer(const LoggedRequest&)> handler) {
    d->routes.insert(route_key(method, path), Route{{}, std::move(handler)});
}

void TestServer::clear_routes() {
    d->routes.clear();
}

QList<LoggedRequest> TestServer::log() const {
    return d->log;
}

QList<LoggedRequest> TestServer::log_for(const QByteArray& path) const {
    QList<LoggedRequest> matching;
    for (const LoggedRequest& request : d->log)
        if (test_support::path_without_query(request.path) == path)
            matching.append(request);
    return matching;
}

void TestServer::clear_log() {
    d->log.clear();
}

int TestServer::event_clients() const {
    return d->events->clients();
}

void TestServer::push(const QString& text) {
    d->events->push({text});
}

void TestServer::push_all(const QStringList& texts) {
    d->events->push(texts);
}

void TestServer::drop_events() {
    d->events->drop();
}

void TestServer::close_events() {
    d->events->close();
}

QList<int> TestServer::event_close_codes() const {
    return d->events->close_codes();
}

void TestServer::stop() {
    d->listener->close();
    const QList<QPointer<HttpConnection>> connections = d->connections;
    d->connections.clear();
    for (const QPointer<HttpConnection>& connection : connections)
        if (connection)
            connection->shut();
    d->events->drop();
}
