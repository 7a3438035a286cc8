// The service's parser of an HTTP/1.1 request head (request line and headers,
// without the blank line): any bytes may arrive from any client. What it
// accepts must be a request the router can trust: a known version, a target
// that starts with "/", a path without the query, lower-case header names,
// and never two different Content-Length values.
#include "http.h"
#include "support/check.h"

namespace {

bool is_token(const QByteArray& name) {
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.contains(c);
    });
}

bool all_names_tokens(const QByteArray& head) {
    for (const QByteArray& raw : head.split('\n').mid(1)) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (!line.isEmpty() && !is_token(line.left(line.indexOf(':'))))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    HttpRequest request;
    const bool parsed = Http::parse_head(head, request);
    Http::printable(head.left(200));
    if (!parsed)
        return 0;
    FUZZ_CHECK(!request.method.isEmpty(), QStringLiteral("accepted an empty method"));
    FUZZ_CHECK(request.version == "HTTP/1.1" || request.version == "HTTP/1.0",
               QStringLiteral("accepted version ") + QString::fromLatin1(request.version));
    FUZZ_CHECK(request.target.startsWith('/'), QStringLiteral("accepted a target without /"));
    FUZZ_CHECK(request.target.startsWith(request.path) && !request.path.contains('?'),
               QStringLiteral("the path is not the target without its query"));
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        FUZZ_CHECK(!it.key().isEmpty(), QStringLiteral("an empty header name"));
        FUZZ_CHECK(it.key() == it.key().toLower(),
                   QStringLiteral("a header name not in lower case"));
        FUZZ_CHECK(!it.key().contains(':') && !it.key().contains('\n'),
                   QStringLiteral("a header name holds ':' or a line break"));
    }
    // A field name is a token right up to its colon: "Content-Length : 5" or a
    // name of control characters must be refused, not trimmed into another name.
    FUZZ_CHECK(all_names_tokens(head),
               QStringLiteral("accepted a header name that is not a token"));
    // Every Content-Length line of the head must carry the value that was kept.
    const QByteArray kept = request.header("content-length");
    for (const QByteArray& raw : head.split('\n').mid(1)) {
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            FUZZ_CHECK(line.mid(colon + 1).trimmed() == kept,
                       QStringLiteral("two different Content-Length values were accepted"));
    }
    request.wants_close();
    request.is_websocket_upgrade();
    return 0;
}
