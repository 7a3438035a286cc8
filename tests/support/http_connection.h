#pragma once

#include "support/request_reader.h"
#include "support/test_server.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace test_support {

class AnswerWriter;

// One client connection of the test server: reads requests in turn, answers
// each before reading the next, and hands an accepted WebSocket upgrade on
// with its request bytes still unread. Owns its socket until then.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Logs `request` and answers it; no answer means the socket is to be
        // handed to take_over (an accepted /events upgrade).
        std::function<std::optional<Answer>(const LoggedRequest&)> handle;
        std::function<void(QTcpSocket*)> take_over;
    };

    HttpConnection(QTcpSocket* socket, Hooks hooks, QObject* parent);

    // Closes the connection at once; the object deletes itself later.
    void shut();

private:
    void read_requests();
    void answer(const Answer& answer, bool head_only, bool close_after);
    void answered(bool close);
    void hand_over();

    QPointer<QTcpSocket> socket_;
    Hooks hooks_;
    RequestReader reader_;
    AnswerWriter* writer_ = nullptr;
    bool shut_ = false;
};

} // namespace test_support
