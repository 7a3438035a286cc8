#pragma once

#include <QString>

#include <functional>

// The pieces of the Android activity that the app drives from its own thread:
// running code on the activity's UI thread, asking the package manager, and
// the activity-result registry. Everything but run_on_ui_thread must be called
// on the activity's UI thread, as Android requires.
class AndroidActivity {
public:
    struct Intent {
        QString action;
        QString type;
    };
    // `data` is the text form of the result intent's data address, empty when
    // the result carried none.
    struct Result {
        int code = 0;
        QString data;
    };
    static constexpr int RESULT_OK = -1;

    virtual ~AndroidActivity() = default;

    virtual void run_on_ui_thread(std::function<void()> work) = 0;
    // Whether some activity of the device resolves the intent.
    virtual bool resolves(const Intent& intent) const = 0;
    // Registers a StartActivityForResult contract under `key` without a
    // lifecycle owner; answers the launcher, or 0 when registration failed.
    virtual int register_for_result(const QString& key,
                                    std::function<void(const Result&)> callback) = 0;
    virtual bool launch(int launcher, const Intent& intent) = 0;
    virtual void unregister(int launcher) = 0;
};
