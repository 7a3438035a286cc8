#pragma once

#include "support/test_server.h"

#include <QObject>
#include <QPointer>

class QIODevice;
class QTimer;

namespace test_support {

// Sends one scripted answer: waits for its delay, writes the status line and
// headers, then the body at once or drip by drip in the answer's framing.
// Its timers are its children, so a connection that goes away takes them along.
class AnswerWriter : public QObject {
    Q_OBJECT
public:
    AnswerWriter(QIODevice* device, Answer answer, bool head_only, bool close_after,
                 QObject* parent);

    void start();

signals:
    // The whole answer is written; `close` tells the connection to close.
    void finished(bool close);

private:
    void write_head();
    void write_next_piece();
    void write_piece(const QByteArray& piece);
    void finish();
    QByteArray head() const;
    bool announces_length() const;

    QPointer<QIODevice> device_;
    Answer answer_;
    bool head_only_;
    bool close_after_;
    qsizetype sent_ = 0;
    QTimer* timer_;
};

QByteArray reason_phrase(int status);

} // namespace test_support
