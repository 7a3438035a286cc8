#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QSslSocket;
struct HttpRequest;

// The server side of one /events WebSocket (RFC 6455) on an upgraded TLS
// connection. The app sends nothing here but control frames: pings are
// answered, a close is returned, and a frame that a client must not send
// (unmasked, reserved bits or opcodes, fragmented or long control frames,
// fragments out of order) closes the connection with a protocol error, one
// over MAX_FRAME as too big; text (messages and close reasons) that is not
// UTF-8 closes it as invalid data. Read here rather than by QWebSocket, which takes
// unmasked client frames without a word.
class EventSocket : public QObject {
    Q_OBJECT
public:
    // The upgrade request must pass valid_upgrade(); its head is still unread
    // on `socket`. Answers 101 and owns the socket from now on.
    EventSocket(QSslSocket* socket, const HttpRequest& request, QObject* parent = nullptr);
    ~EventSocket() override;

    static bool valid_upgrade(const HttpRequest& request);
    static QByteArray accept_key(const QByteArray& key);

    void send_text(const QByteArray& utf8);
    // Sends a close frame and waits a moment for the client's own close, or
    // hangs up at once when `linger` is false.
    void close(quint16 code, const QByteArray& reason = {}, bool linger = true);
    void abort();
    bool is_open() const { return socket_ && !closing_; }

    static constexpr qint64 MAX_FRAME = 4096;
    // Bytes waiting for a client that does not read (answers to its pings,
    // pushes) beyond which its socket is dropped.
    static constexpr qint64 MAX_BACKLOG = 256 * 1024;
    static constexpr int CLOSE_WAIT_MS = 2000;

    static constexpr quint16 NORMAL = 1000;
    static constexpr quint16 PROTOCOL_ERROR = 1002;
    static constexpr quint16 INVALID_DATA = 1007;
    static constexpr quint16 POLICY = 1008;
    static constexpr quint16 TOO_BIG = 1009;
    static constexpr quint16 TRY_AGAIN_LATER = 1013;

signals:
    // The connection is gone; emitted once, and the object deletes itself afterwards.
    void closed();

private:
    enum class Step { Frame, Wait, Stop };

    void read();
    Step read_frame();
    void write_frame(quint8 opcode, const QByteArray& payload);
    void finish();

    QPointer<QSslSocket> socket_;
    // A fragmented message has begun and its final fragment is still to come.
    bool in_message_ = false;
    // The message being read is text; `text_` checks it across its fragments.
    bool in_text_ = false;
    class Utf8Check {
    public:
        // False once the bytes so far cannot begin valid UTF-8.
        bool take(const QByteArray& bytes);
        // True when the bytes so far end on a whole character.
        bool whole() const { return valid_ && need_ == 0; }

    private:
        bool valid_ = true;
        int need_ = 0;
        quint8 low_ = 0x80;
        quint8 high_ = 0xbf;
    } text_;
    bool closing_ = false;
    bool finished_ = false;
    QTimer close_wait_;
};
