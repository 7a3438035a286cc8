#pragma once

#include "core/config_store.h"
#include "main/flow.h"

#include <QJsonObject>

// Joining a room by its code, with the join recorded in pending.cfg so that
// an interrupted one resumes after the next start.
class JoinFlow : public Flow {
    Q_OBJECT
public:
    // Loads pending.cfg.
    explicit JoinFlow(Main& main);

    virtual void resume_join();
    // Stand-in for the joining flow's own begin_join, which records the
    // join and resumes it; that definition replaces this one.
    virtual void begin_join(const QJsonObject& info, qint64 invite) {
        Q_UNUSED(info);
        Q_UNUSED(invite);
    }
    // Drops the recorded join, on disk too.
    void forget_join();
    // After the first snapshot: the recorded join resumes for its owner
    // outside a room, and is forgotten otherwise.
    void resume_or_forget();
    void signed_out() override;

    ConfigStore pending;
    bool resume_busy = false;

private:
    QString path() const;
};
