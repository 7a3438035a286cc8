/*
 * Shares one load among the waiters for a key and keeps finished pictures for later calls. want()
 * answers from the cache or queues a waiter, run() awaits the load, and finish() hands the picture
 * out. clear() cuts off loads in flight by moving the generation on.
 */
#include "picture_share.h"

PictureShare::PictureShare(qsizetype limit, Wants wants, QObject* parent)
    : QObject(parent), limit_(limit), wants_(std::move(wants)) {}

void PictureShare::want(const QString& key, QObject* control, Show show, const Load& load) {
    for (const auto& [kept, picture] : std::as_const(cache))
        if (kept == key)
            return show(picture);
    const bool running = waiters.contains(key);
    // Queued before run(), which reaches finish() at once when the load ends without suspending; a
    // waiter added later would hold the key with no load behind it.
    waiters[key].append(Waiter{control, std::move(show)});
    if (!running)
        run(this, key, generation_, load);
}

void PictureShare::clear() {
    ++generation_;
    cache.clear();
    waiters.clear();
}

QCoro::Task<> PictureShare::run(QPointer<PictureShare> self, QString key, quint64 generation,
                                Load load) {
    // Named: g++ 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<QImage> loading = load();
    const QImage image = co_await std::move(loading);
    if (self && self->generation_ == generation)
        self->finish(key, image);
}

void PictureShare::finish(const QString& key, const QImage& image) {
    // Taken before the null check, so a failed load frees the key and the next want() tries again.
    const QList<Waiter> waiting = waiters.take(key);
    if (image.isNull())
        return;
    const QPixmap picture = QPixmap::fromImage(image);
    if (limit_ > 0 && cache.size() >= limit_)
        cache.removeFirst();
    cache.append({key, picture});
    for (const Waiter& waiter : waiting)
        if (waiter.control && (!wants_ || wants_(*waiter.control, key)))
            waiter.show(picture);
}
