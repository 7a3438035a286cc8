#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoroFuture>

#include <memory>

// Runs `work` on the thread pool; co_await the future to resume on the
// caller's own thread with the result, so that hashing and decoding never hold
// up the UI. (Not a coroutine itself: the work is moved once, into the pool.)
template <typename T, typename Work> QFuture<T> off_thread(Work work) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}
