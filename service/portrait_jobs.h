#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

// A portrait is checked, decoded and written anew on a thread of its own,
// never on the one that serves requests. One at a time, so that a flood of
// uploads takes at most one core, and only a few may wait: more are refused
// at once rather than queued without end.
class PortraitJobs : public QObject {
    Q_OBJECT
public:
    struct Portrait {
        QByteArray png;
        QString hash;
    };
    using Outcome = std::optional<Portrait>;

    explicit PortraitJobs(QObject* parent = nullptr);
    ~PortraitJobs() override;

    // Runs `work` on the pool and hands its outcome to `done` on this object's
    // thread, unless `context` is gone by then.
    void run(QObject* context, std::function<Outcome()> work, std::function<void(Outcome)> done);
    bool busy() const { return waiting_ >= MAX_WAITING; }

    static constexpr int THREADS = 1;
    static constexpr int MAX_WAITING = 8;

private:
    QThreadPool pool_;
    int waiting_ = 0;
};
