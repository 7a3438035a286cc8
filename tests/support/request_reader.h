#pragma once

#include "support/test_server.h"

#include <QIODevice>

namespace test_support {

// Reads HTTP/1.1 requests one after the other from a connection. The head of
// a request is only peeked until it is known not to be a WebSocket upgrade,
// so that an upgrade can be handed on with all of its bytes still unread.
class RequestReader {
public:
    enum class Step { NeedMore, Upgrade, Complete, Bad };

    explicit RequestReader(QIODevice& device) : device_(device) {}

    Step poll();
    // The request of the last Upgrade or Complete step.
    const LoggedRequest& request() const { return request_; }
    // The client asked to close the connection after this request.
    bool wants_close() const { return wants_close_; }

private:
    enum class State { Head, Body, Chunks };

    Step read_head();
    Step read_body();
    Step read_chunks();
    bool parse_head(const QByteArray& head);

    QIODevice& device_;
    State state_ = State::Head;
    LoggedRequest request_;
    qint64 remaining_ = 0;
    bool wants_close_ = false;
};

bool is_websocket_upgrade(const LoggedRequest& request);
QByteArray path_without_query(const QByteArray& path);

} // namespace test_support
