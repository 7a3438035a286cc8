#pragma once

#include "android_activity.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <optional>

// A stand-in for the Android activity with a UI thread of its own, so that
// code which must hop to that thread and back is exercised for real. The
// system picker answers as scripted, or stays open until answer() is called.
class SimulatedActivity final : public AndroidActivity {
public:
    SimulatedActivity();
    ~SimulatedActivity() override;

    void run_on_ui_thread(std::function<void()> work) override;
    bool resolves(const Intent& intent) const override;
    int register_for_result(const QString& key,
                            std::function<void(const Result&)> callback) override;
    bool launch(int launcher, const Intent& intent) override;
    void unregister(int launcher) override;

    // The user's side of the open picker: delivers the result on the activity's thread.
    void answer(const Result& result);
    // Waits until every call queued on the activity's thread has run.
    void settle();

    // Scripted answers (set before use).
    bool pick_resolves = true;
    bool launch_fails = false;
    std::optional<Result> next_answer;

    // What was asked, in order: "register zorvik.avatar", "launch ACTION TYPE",
    // "unregister zorvik.avatar"; and every registry call made off the activity's thread.
    QStringList calls() const;
    int calls_off_thread() const;

private:
    bool on_ui_thread() const;
    void record(const QString& call);

    QThread thread_;
    QObject* context_ = nullptr;
    mutable QMutex mutex_;
    QStringList calls_;
    int off_thread_ = 0;
    int next_launcher_ = 1;
    QHash<int, QString> keys_;
    QHash<int, std::function<void(const Result&)>> callbacks_;
    int open_launcher_ = 0;
    std::atomic<int> queued_{0};
};
