#pragma once

#include "core/config_store.h"
#include "main/flow.h"

// Joining a room by its code, with the join recorded in pending.cfg so that
// an interrupted one resumes after the next start.
class JoinFlow : public Flow {
    Q_OBJECT
public:
    // Loads pending.cfg.
    explicit JoinFlow(Main& main);

    virtual void resume_join();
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
