/*
 * Runs one socket through a loop: read a request, ask the handle hook, write the answer. The loop
 * stops while a writer exists and goes on from the writer's finished signal, so answers leave in
 * request order. It ends either in shut(), which aborts the socket, or in hand_over(), which gives
 * it away; both set shut_ and delete the object later.
 */
#include "support/http_connection.h"

#include "support/answer_writer.h"

#include <QTcpSocket>

namespace test_support {

HttpConnection::HttpConnection(QTcpSocket* socket, Hooks hooks, QObject* parent)
    : QObject(parent), socket_(socket), hooks_(std::move(hooks)), reader_(*socket) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::read_requests);
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::shut);
    connect(socket, &QTcpSocket::errorOccurred, this, &HttpConnection::shut);
    // Bytes that came in before the connect above raise no new readyRead, so they are read here.
    read_requests();
}

void HttpConnection::shut() {
    if (shut_)
        return;
    shut_ = true;
    if (socket_) {
        // Detached first, so that the signals abort() emits do not come back here.
        socket_->disconnect(this);
        socket_->abort();
    }
    deleteLater();
}

void HttpConnection::read_requests() {
    while (!shut_ && !writer_ && socket_) {
        switch (reader_.poll()) {
        case RequestReader::Step::NeedMore:
            return;
        case RequestReader::Step::Bad:
            answer(Answer::json(R"({"error":"bad request"})", 400), false, true);
            return;
        case RequestReader::Step::Upgrade: {
            const std::optional<Answer> reply = hooks_.handle(reader_.request());
            // The hook may have led to shut(); after that nothing may be written.
            if (shut_)
                return;
            if (!reply) {
                hand_over();
                return;
            }
            // A refused upgrade leaves its bytes unread: nothing can follow it.
            answer(*reply, false, true);
            return;
        }
        case RequestReader::Step::Complete: {
            const std::optional<Answer> reply = hooks_.handle(reader_.request());
            if (shut_)
                return;
            answer(reply.value_or(Answer::json(R"({"error":"not found"})", 404)),
                   reader_.request().method == "HEAD", reader_.wants_close());
            break;
        }
        }
    }
}

void HttpConnection::answer(const Answer& answer, bool head_only, bool close_after) {
    writer_ = new AnswerWriter(socket_, answer, head_only, close_after, this);
    // Queued, so that an answer written at once does not call read_requests() from inside itself,
    // one level deeper per pipelined request.
    connect(writer_, &AnswerWriter::finished, this, &HttpConnection::answered,
            Qt::QueuedConnection);
    writer_->start();
}

void HttpConnection::answered(bool close) {
    writer_->deleteLater();
    writer_ = nullptr;
    if (shut_ || !socket_)
        return;
    if (close) {
        socket_->disconnect(this);
        connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::shut);
        // Lets pending bytes go out first. With none left the socket can be unconnected already,
        // hence the check below.
        socket_->disconnectFromHost();
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            shut();
        return;
    }
    read_requests();
}

void HttpConnection::hand_over() {
    QTcpSocket* socket = socket_;
    socket->disconnect(this);
    socket_ = nullptr;
    shut_ = true;
    // The socket is still a child of this object: it needs another parent before the deferred
    // delete runs.
    hooks_.take_over(socket);
    deleteLater();
}

} // namespace test_support
