#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A throwaway certificate authority made once per test run with OpenSSL, and
// the certificates a TLS test server can present.
struct TestCa {
    QByteArray ca_pem; // the CA the app is told to trust (ca.txt)
    QSslCertificate ca;
    QSslKey server_key;         // key of every server certificate below
    QSslCertificate server;     // for "localhost" and 127.0.0.1, signed by `ca`
    QSslCertificate wrong_host; // for "wrong.example" only, signed by `ca`
    QSslCertificate foreign;    // for "localhost" and 127.0.0.1, signed by another CA
    QByteArray foreign_ca_pem;

    // Made on first use, kept for the whole process.
    static const TestCa& get();
};

// One scripted answer of the test server.
struct Answer {
    enum class Framing { Length, Chunked, Close };

    int status = 200;
    QByteArray reason; // "" → the usual phrase of `status`
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Framing framing = Framing::Length;
    // Content-Length to announce instead of the real one (Length framing only).
    qint64 announced_length = -1;
    int delay_ms = 0;      // wait before the status line
    int drip_bytes = 0;    // > 0: send the body in pieces of this size …
    int drip_every_ms = 0; // … one piece every this many ms
    bool hang = false;     // accept the request and never answer
    // In place of an answer: send `raw` as it is (nothing when empty), then
    // close the connection — a peer that dies before answering, or one that
    // answers garbage.
    bool shut = false;
    QByteArray raw;

    static Answer json(const QByteArray& body, int status = 200);
    static Answer redirect(const QByteArray& location, int status = 302);
};

struct LoggedRequest {
    QByteArray method;
    QByteArray path;                       // with the query, as sent
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// An HTTPS/1.1 server on 127.0.0.1 with a secure WebSocket at /events.
// Routes are matched on method and path (without the query). A route holds a
// queue of answers: each request takes the next one, and the last one stays
// for every later request. A handler may compute answers instead. Requests to
// unknown routes get 404 with {"error":"not found"}.
class TestServer : public QObject {
    Q_OBJECT
public:
    enum class Certificate { Good, WrongHost, ForeignCa, PlainHttp };

    explicit TestServer(Certificate certificate = Certificate::Good, QObject* parent = nullptr);
    ~TestServer() override;

    // Listens on a free port of 127.0.0.1; false when that fails.
    bool listen();
    quint16 port() const;
    // "https://127.0.0.1:<port>" ("http://…" for PlainHttp).
    QString base_url() const;

    void on(const QByteArray& method, const QByteArray& path, Answer answer);
    void on(const QByteArray& method, const QByteArray& path, QList<Answer> answers);
    void on(const QByteArray& method, const QByteArray& path,
            std::function<Answer(const LoggedRequest&)> handler);
    void clear_routes();

    // Every request in order of arrival (the /events upgrade included).
    QList<LoggedRequest> log() const;
    QList<LoggedRequest> log_for(const QByteArray& path) const;
    void clear_log();

    // Secure WebSocket /events. Connections are accepted when `accept_events`
    // is true; the upgrade request is logged with its headers.
    bool accept_events = true;
    int event_clients() const;
    void push(const QString& text);          // to every open /events client
    void push_all(const QStringList& texts); // in one burst, back to back
    void drop_events();                      // aborts every /events client, without a close frame
    void close_events();                     // sends every /events client a close frame
    // /events clients that went away after a close frame of their own (not
    // dropped), with the close code each one sent, in order.
    QList<int> event_close_codes() const;

    // Stops listening and closes every connection; listen() may be called again
    // (it then takes the same port, and answers false if that port is taken).
    void stop();

signals:
    void request_received(const LoggedRequest& request);
    void events_connected();
    void events_disconnected();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Writes a deployment overlay (platform/trust/endpoint.txt, ca.txt and,
// when given, catalog_public.txt) into `dir` and answers `dir`, or "" when a
// file cannot be written.
QString write_deployment(const QString& dir, const QString& endpoint, const QByteArray& ca_pem,
                         const QByteArray& catalog_public_pem = {});
