#pragma once

#include "core/config_store.h"
#include "main/flow.h"

#include <QJsonArray>
#include <QString>

class QTimer;

// One chat or the announcement channel: its thread, and the drafts of every
// conversation, saved shortly after each change and at once when the app
// goes to the background or quits.
class ChatThread : public Flow {
    Q_OBJECT
public:
    // Loads drafts.cfg and makes the draft timer.
    explicit ChatThread(Main& main);

    // Fetches the open chat's newest page into the thread.
    virtual void load_chat();
    void flush_drafts();
    // The drafts section of this service and account.
    QString draft_group() const;
    void signed_out() override { state_ = {}; }
    // A restored chat brings back its partner's draft.
    void restore_place(const QJsonObject& place) override;

    ConfigStore drafts;
    // Started by every draft change; when it fires the drafts are saved.
    QTimer* draft_timer = nullptr;

    struct State {
        QJsonArray thread_rows;
        QString chat_draft;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }

private:
    void flush_if_due();
    QString path() const;

    State state_;
};
