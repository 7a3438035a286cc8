#pragma once

// What the download benchmarks share: the TLS test server on a thread of its
// own, the machine's own tools timed as commands, and random payloads.

#include "support/test_server.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>

#include <cstdio>
#include <memory>

namespace bench {

// The server runs on a thread of its own, as a real service runs in a process
// of its own, so that it does not take turns with the app's UI thread while
// curl would get it to itself. `setup` adds the routes on that thread.
class ServerThread {
public:
    template <typename Setup> explicit ServerThread(Setup setup) {
        thread_.start();
        anchor_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &anchor_,
            [&] {
                server_ = std::make_unique<TestServer>();
                if (server_->listen())
                    setup(*server_);
                else
                    server_.reset();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(
            &anchor_, [&] { server_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    TestServer* server() const { return server_.get(); }

private:
    QThread thread_;
    QObject anchor_;
    std::unique_ptr<TestServer> server_;
};

// Runs a shell command while this process keeps serving; its wall time in ms.
inline double tool_ms(const QString& command) {
    QProcess tool;
    QSignalSpy finished(&tool, &QProcess::finished);
    QElapsedTimer timer;
    timer.start();
    tool.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    finished.wait(600'000);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (tool.exitCode() != 0)
        std::fprintf(stderr, "tool failed: %s\n%s\n", qPrintable(command),
                     tool.readAllStandardError().constData());
    return ms;
}

inline QByteArray random_bytes(qint64 size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

} // namespace bench
