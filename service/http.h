#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

// One HTTP/1.1 request as the service reads it.
struct HttpRequest {
    QByteArray method;
    QByteArray target; // as sent, with the query
    QByteArray path;   // without the query
    QByteArray version;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name); }
    bool wants_close() const;
    bool is_websocket_upgrade() const;
};

// One answer: a body held in memory, or a file streamed from disk.
struct HttpResponse {
    int status = 200;
    QByteArray content_type = "application/json";
    QByteArray body;
    QString file;
    qint64 file_size = 0;
    bool close = false;
    // Further header lines ("Allow", …).
    QList<std::pair<QByteArray, QByteArray>> headers;

    static HttpResponse json(int status, const QJsonObject& object);
    static HttpResponse error(int status, const QString& message);
    // 405, naming the methods the resource takes (`allow`, e.g. "GET, HEAD").
    static HttpResponse not_allowed(const QByteArray& allow, const QString& message);
};

namespace Http {

QByteArray reason(int status);
// Parses the request line and headers (without the blank line). False for
// anything that is not a well-formed HTTP/1.x request head, which includes an
// HTTP/1.1 request without exactly one Host line. A target in absolute form
// (https://host/path) is read as its path.
bool parse_head(const QByteArray& head, HttpRequest& request);
// `bytes` with every byte outside printable ASCII written as %XX, for log lines.
QByteArray printable(const QByteArray& bytes);
// The status line and headers of `response` for a body of `length` bytes.
QByteArray head(const HttpResponse& response, qint64 length, bool close);
// A Content-Length value: digits only. -1 for anything else.
qint64 content_length(const QByteArray& value);

} // namespace Http
