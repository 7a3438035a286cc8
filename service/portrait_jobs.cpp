/*
 * Runs portrait work on a one-thread pool and posts each outcome back to this object's thread,
 * where `waiting_` is changed without a lock; `run` must be called there too.
 */
#include "portrait_jobs.h"

#include <QMetaObject>
#include <QPointer>

PortraitJobs::PortraitJobs(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(THREADS);
}

PortraitJobs::~PortraitJobs() {
    pool_.waitForDone();
}

void PortraitJobs::run(QObject* context, std::function<Outcome()> work,
                       std::function<void(Outcome)> done) {
    QPointer<QObject> guard(context);
    ++waiting_;
    pool_.start([this, guard, work = std::move(work), done = std::move(done)]() mutable {
        Outcome outcome = work();
        QMetaObject::invokeMethod(
            this,
            [this, guard, outcome = std::move(outcome), done = std::move(done)] {
                // Lowered before `done`, and also when `context` is gone, so the place is always
                // freed.
                --waiting_;
                if (guard)
                    done(outcome);
            },
            Qt::QueuedConnection);
    });
}
