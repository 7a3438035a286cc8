#pragma once

#include "core/config_store.h"
#include "main/flow.h"

#include <QJsonObject>
#include <QJsonValue>

#include <QCoroTask>

// Joining a room, by its code or an invitation. The join is recorded in
// pending.cfg before the room is inspected, and carried on until it
// succeeds, the service refuses it or the user gives it up, so that one cut
// off by a lost connection, a long download or a restart resumes.
class JoinFlow : public Flow {
    Q_OBJECT
public:
    // Loads pending.cfg.
    explicit JoinFlow(Controller& main);

    // Records the join of room `info`'s "id" (`invite` 0: found by its code) and resumes it.
    // Virtual so that a test can stand in for joining.
    virtual void begin_join(const QJsonObject& info, qint64 invite);
    // Carries the recorded join on; nothing while one runs or none is recorded.
    virtual void resume_join();
    // Drops the recorded join, on disk too.
    void forget_join();
    bool has_pending() const;
    // After the first snapshot: the recorded join resumes for its owner
    // outside a room, and is forgotten otherwise.
    void resume_or_forget();
    void signed_out() override;

    ConfigStore pending;

    struct State {
        bool resume_busy = false;
    };
    const State& state() const { return state_; }

private:
    QString path() const;
    QCoro::Task<> resume();
    // A transport failure keeps the join for later.
    void held();
    // The room's game must be downloaded before the join can go on.
    void ask_download(const QJsonObject& game, const QJsonValue& room_rules);
    QCoro::Task<> download_and_resume(QString id, QJsonValue room_rules);

    State state_;
};
