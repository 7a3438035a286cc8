/*
 * Turns the bytes of an HTTP/1.x request head into an HttpRequest, and an HttpResponse into the
 * bytes of its head. Nothing here touches a socket or keeps state between calls: the connection
 * finds the end of the head, passes it to parse_head(), measures the body with content_length()
 * and sends what head() returns ahead of the body. Parsing lowers the header names, which later
 * lookups rely on.
 */
#include "http.h"

#include "core/protocol/keys.h"

#include <QJsonDocument>
#include <QList>

#include <algorithm>

// HTTP/1.0 closes unless the client asks to keep the connection, HTTP/1.1 stays open unless it
// asks to close. The value may be a list such as "Upgrade, close", hence contains().
bool HttpRequest::wants_close() const {
    const QByteArray connection = header("connection").toLower();
    if (version == "HTTP/1.0")
        return !connection.contains("keep-alive");
    return connection.contains("close");
}

bool HttpRequest::is_websocket_upgrade() const {
    return header("upgrade").toLower() == "websocket" &&
           header("connection").toLower().contains("upgrade");
}

HttpResponse HttpResponse::json(int status, const QJsonObject& object) {
    HttpResponse response;
    response.status = status;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

HttpResponse HttpResponse::error(int status, const QString& message) {
    return json(status, QJsonObject{{Protocol::Keys::ERROR, message}});
}

HttpResponse HttpResponse::not_allowed(const QByteArray& allow, const QString& message) {
    HttpResponse response = error(405, message);
    response.headers.append({"Allow", allow});
    return response;
}

namespace Http {

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

namespace {

// A field name is a token right up to its colon: white space there, an empty
// name or a control character would let two readers disagree on the header.
bool is_token(QByteArrayView name) {
    static constexpr QByteArrayView extra = "!#$%&'*+-.^_`|~";
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.contains(c);
    });
}

// The path (with its query) of a target in origin form ("/api/…") or in the
// absolute form a proxy may send ("https://host:port/api/…"); empty otherwise.
QByteArray origin_form(const QByteArray& target) {
    if (target.startsWith('/'))
        return target;
    const QByteArray lower = target.toLower();
    const qsizetype scheme = lower.startsWith("https://") ? 8 : lower.startsWith("http://") ? 7 : 0;
    if (scheme == 0)
        return {};
    qsizetype end = scheme;
    while (end < target.size() && target[end] != '/' && target[end] != '?')
        ++end;
    if (end == scheme)
        return {};
    const QByteArray rest = target.mid(end);
    return rest.startsWith('/') ? rest : '/' + rest;
}

} // namespace

qint64 content_length(const QByteArray& value) {
    // Eighteen digits reach at most 999'999'999'999'999'999, below the qint64 limit of about
    // 9.2e18, so the conversion cannot overflow.
    if (value.isEmpty() || value.size() > 18 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return value.toLongLong();
}

bool parse_head(const QByteArray& head, HttpRequest& request) {
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    // trimmed() takes the '\r' that splitting at '\n' left. Two spaces in a row yield an empty
    // extra part, so such a line fails the size test.
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() != 3 || start[0].isEmpty() || !is_token(start[0]) ||
        origin_form(start[1]).isEmpty() || !(start[2] == "HTTP/1.1" || start[2] == "HTTP/1.0"))
        return false;
    // Filled in before the headers are checked, so a request refused for its headers can still be
    // logged with its method and path. `request` must come in without headers, since repeats are
    // detected against what it already holds.
    request.method = start[0];
    request.target = origin_form(start[1]);
    const qsizetype query = request.target.indexOf('?');
    request.path = query < 0 ? request.target : request.target.left(query);
    request.version = start[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Covers a line without a colon (-1) and one with nothing before it (0). A continuation
        // line that starts with a space fails as well.
        if (colon <= 0 || !is_token(QByteArrayView(line).first(colon)))
            return false;
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // A second Content-Length that disagrees is a request-smuggling attempt.
        if (name == "content-length" && request.headers.contains(name) &&
            request.headers.value(name) != value)
            return false;
        // Two hosts leave it open which one is meant.
        if (name == "host" && request.headers.contains(name))
            return false;
        // Repeated fields are joined into one list, "a" and "b" to "a, b". An equal second
        // Content-Length is stored again as it is, because "5, 5" would no longer pass
        // content_length().
        if (request.headers.contains(name) && name != "content-length")
            request.headers[name] += ", " + value;
        else
            request.headers.insert(name, value);
    }
    return request.version == "HTTP/1.0" || request.headers.contains("host");
}

QByteArray printable(const QByteArray& bytes) {
    QByteArray text;
    for (const char c : bytes) {
        const auto byte = uchar(c);
        // A space and '%' itself are escaped too: "a b%" becomes "a%20b%25", and a literal "%20"
        // cannot be mistaken for an escaped byte.
        if (byte > 0x20 && byte < 0x7f && byte != '%')
            text += c;
        else
            text += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
    }
    return text;
}

QByteArray head(const HttpResponse& response, qint64 length, bool close) {
    QByteArray text =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    text += "Server: zorvik-service\r\n";
    text += "Content-Type: " + response.content_type + "\r\n";
    // `length` comes from the caller because response.body may not be what follows: a file is
    // streamed separately, and a HEAD answer states a size but sends no body.
    text += "Content-Length: " + QByteArray::number(length) + "\r\n";
    text += "Cache-Control: no-store\r\n";
    text += "X-Content-Type-Options: nosniff\r\n";
    bool upgrade = false;
    for (const auto& [name, value] : response.headers) {
        text += name + ": " + value + "\r\n";
        upgrade = upgrade || name.compare("upgrade", Qt::CaseInsensitive) == 0;
    }
    // One who names an upgrade lists it among the connection's options.
    if (upgrade)
        text += close ? "Connection: Upgrade, close\r\n" : "Connection: Upgrade\r\n";
    else
        text += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    text += "\r\n";
    return text;
}

} // namespace Http
