#pragma once

#include "http.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QSslSocket;

// One client connection: reads HTTP/1.1 requests one at a time (keep-alive,
// pipelined requests wait their turn), refuses oversized heads and bodies
// before reading them into memory, and writes each answer with an exact
// Content-Length. A WebSocket upgrade is handed over with its request still
// unread, so that the WebSocket machinery reads the handshake itself.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    // Must end by calling respond() (now or later).
    using Handler = std::function<void(HttpConnection*, const HttpRequest&)>;
    // Must either respond() or release() the socket.
    using Upgrade = std::function<void(HttpConnection*, const HttpRequest&)>;

    HttpConnection(QSslSocket* socket, Handler handler, Upgrade upgrade, QObject* parent = nullptr);
    ~HttpConnection() override;

    void respond(HttpResponse response);
    // Gives up the socket (with its unread upgrade request); this object then goes away.
    QSslSocket* release();

    static constexpr qint64 MAX_BODY = 2'097'152;
    static constexpr qint64 MAX_HEAD = 16'384;
    // Bodies up to this size are read and thrown away before the refusal, so
    // that the client gets to read it; larger ones are cut off at once.
    static constexpr qint64 MAX_DRAINED = 64 * 1024 * 1024;
    static constexpr int IDLE_MS = 60'000;

private:
    enum class Phase { Head, Body, Drain, Busy, Closing };

    void read();
    bool read_head();
    void read_body();
    void drain();
    void refuse(int status, const QString& message);
    void finished_response(bool close);
    void log(int status) const;

    QPointer<QSslSocket> socket_;
    Handler handler_;
    Upgrade upgrade_;
    Phase phase_ = Phase::Head;
    HttpRequest request_;
    qint64 remaining_ = 0;
    QTimer idle_;
    QElapsedTimer started_;
};
