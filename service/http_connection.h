#pragma once

#include "chunked_body.h"
#include "http.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QSslSocket;

// One client connection: reads HTTP/1.1 requests one at a time (keep-alive,
// pipelined requests wait their turn), refuses oversized heads and bodies
// before reading them into memory, reads bodies of an exact Content-Length
// (digits only) or chunked ones, and writes each answer with an exact
// Content-Length. HEAD is served as GET without the body. A WebSocket upgrade is handed over with
// its request still unread, so that the WebSocket machinery reads the handshake itself.
//
// What one client can make the service hold is bounded: the socket buffers at
// most READ_BUFFER unread bytes, the next request is not read while more than
// MAX_BACKLOG bytes of answers wait to be sent, a request must arrive whole
// within `request_ms`, and a connection that neither sends nor takes anything
// for `idle_ms` is dropped.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    // Must end by calling respond() (now or later).
    using Handler = std::function<void(HttpConnection*, const HttpRequest&)>;
    // Must either respond() or release() the socket.
    using Upgrade = std::function<void(HttpConnection*, const HttpRequest&)>;

    struct Limits {
        int idle_ms = 60'000;
        int request_ms = 30'000;
    };

    HttpConnection(QSslSocket* socket, Limits limits, Handler handler, Upgrade upgrade,
                   QObject* parent = nullptr);
    ~HttpConnection() override;

    void respond(HttpResponse response);
    // Hands the answer to the current request to `watcher` as it is sent, or
    // nothing when the connection goes away before it is answered.
    void watch_answer(std::function<void(const HttpResponse*)> watcher);
    // Gives up the socket (with its unread upgrade request); this object then goes away.
    QSslSocket* release();
    // Drops the connection at once, whatever it is doing.
    void abort();

    QHostAddress peer_address() const;
    // True while an answer is being made or sent.
    bool serving() const;
    // Milliseconds since the connection last started to wait for, read or serve a request.
    qint64 phase_age() const { return phase_clock_.elapsed(); }

    static constexpr qint64 MAX_BODY = 2'097'152;
    static constexpr qint64 MAX_HEAD = 16'384;
    // Bodies up to this size are read and thrown away before the refusal, so
    // that the client gets to read it; larger ones are cut off at once.
    static constexpr qint64 MAX_DRAINED = 64 * 1024 * 1024;
    static constexpr qint64 READ_BUFFER = 64 * 1024;
    static constexpr qint64 MAX_BACKLOG = 256 * 1024;

private:
    enum class Phase { Head, Body, Chunked, Drain, Busy, Closing };

    void read();
    bool read_head();
    bool start_body();
    bool start_chunked();
    void read_body();
    void read_chunked();
    void serve();
    void drain();
    void refuse(int status, const QString& message);
    void finished_response(bool close);
    void wrote();
    void enter(Phase phase);
    bool backlogged() const;
    void log(int status) const;

    QPointer<QSslSocket> socket_;
    Limits limits_;
    Handler handler_;
    Upgrade upgrade_;
    std::function<void(const HttpResponse*)> watcher_;
    Phase phase_ = Phase::Head;
    HttpRequest request_;
    qint64 remaining_ = 0;
    std::optional<ChunkedBody> chunked_;
    bool head_only_ = false;
    bool head_started_ = false;
    QTimer idle_;
    QTimer deadline_;
    QElapsedTimer started_;
    QElapsedTimer phase_clock_;
};
