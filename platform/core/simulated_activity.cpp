#include "simulated_activity.h"

#include <QMutexLocker>
#include <QSemaphore>

SimulatedActivity::SimulatedActivity() {
    thread_.setObjectName(QStringLiteral("android-ui"));
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
    // A call queued to the context is dropped once its thread stops: the
    // context goes as the thread ends, and work still queued goes with it.
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
}

SimulatedActivity::~SimulatedActivity() {
    thread_.quit();
    thread_.wait();
}

void SimulatedActivity::run_on_ui_thread(std::function<void()> work) {
    queued_.fetch_add(1);
    QMetaObject::invokeMethod(
        context_,
        [this, work = std::move(work)] {
            work();
            queued_.fetch_sub(1);
        },
        Qt::QueuedConnection);
}

void SimulatedActivity::settle() {
    // Work may queue more work (a launch that answers at once), so wait until
    // nothing is left rather than for one round.
    while (queued_.load() > 0) {
        QSemaphore done;
        QMetaObject::invokeMethod(
            context_, [&done] { done.release(); }, Qt::QueuedConnection);
        done.acquire();
    }
}

bool SimulatedActivity::on_ui_thread() const {
    return QThread::currentThread() == &thread_;
}

void SimulatedActivity::record(const QString& call) {
    QMutexLocker lock(&mutex_);
    calls_ << call;
    if (!on_ui_thread())
        ++off_thread_;
}

QStringList SimulatedActivity::calls() const {
    QMutexLocker lock(&mutex_);
    return calls_;
}

int SimulatedActivity::calls_off_thread() const {
    QMutexLocker lock(&mutex_);
    return off_thread_;
}

bool SimulatedActivity::resolves(const Intent& intent) const {
    return intent.action != u"android.intent.action.PICK" || pick_resolves;
}

int SimulatedActivity::register_for_result(const QString& key,
                                           std::function<void(const Result&)> callback) {
    record(QStringLiteral("register ") + key);
    // A key registered twice without unregistering would hand the result to
    // the wrong pick; the simulation refuses it so tests see the mistake.
    for (const QString& taken : std::as_const(keys_))
        if (taken == key)
            return 0;
    const int launcher = next_launcher_++;
    keys_.insert(launcher, key);
    callbacks_.insert(launcher, std::move(callback));
    return launcher;
}

bool SimulatedActivity::launch(int launcher, const Intent& intent) {
    record(QStringLiteral("launch %1 %2").arg(intent.action, intent.type));
    if (launch_fails || !callbacks_.contains(launcher))
        return false;
    open_launcher_ = launcher;
    if (next_answer) {
        const Result result = *next_answer;
        next_answer.reset();
        answer(result);
    }
    return true;
}

void SimulatedActivity::unregister(int launcher) {
    record(QStringLiteral("unregister ") + keys_.value(launcher));
    keys_.remove(launcher);
    callbacks_.remove(launcher);
    if (open_launcher_ == launcher)
        open_launcher_ = 0;
}

void SimulatedActivity::answer(const Result& result) {
    run_on_ui_thread([this, result] {
        const auto callback = callbacks_.value(open_launcher_);
        open_launcher_ = 0;
        if (callback)
            callback(result);
    });
}
