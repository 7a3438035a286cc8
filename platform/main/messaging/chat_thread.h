#pragma once

#include "core/config_store.h"
#include "core/protocol/messaging.h"
#include "main/flow.h"
#include "main/messaging/thread_view.h"
#include "network/response.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <coroutine>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QTimer;

// One chat or the announcement channel: its thread, paged back on request
// and merged with the newest page on every reload; the composer and sending,
// where a retried send keeps its nonce; and the drafts of every
// conversation, saved shortly after each change and at once when the app
// goes to the background or quits.
class ChatThread : public Flow {
    Q_OBJECT
public:
    // Loads drafts.cfg, makes the draft timer and registers "chat".
    explicit ChatThread(Controller& main);
    // Ends the loads still waiting for a turn of the event loop.
    ~ChatThread() override;

    // Fetches the open chat's newest page into the thread, without waiting.
    virtual void load_chat();
    // The same, or with `older` the page before the oldest row; answers when done.
    QCoro::Task<> load_chat(bool older);
    void chat_page();
    // Shows thread_rows in the page's thread.
    void draw_thread();
    QCoro::Task<> submit_message();
    QCoro::Task<> send_chat();

    // An empty control that takes a row's spare width.
    void chat_spacer(QWidget* row) const;
    void set_draft(const QString& value);
    void flush_drafts();
    // The drafts section of this service and account.
    QString draft_group() const;
    // The draft stored for conversation `peer` ("" when none).
    QString stored_draft(qint64 peer) const;
    // A newly entered conversation starts with no rows, history not yet ended.
    void forget_thread();
    // Called by every render: a thread off screen goes.
    void view_changed(const QString& view) override;

    void signed_out() override { state_ = {}; }
    // A restored chat brings back its partner's draft.
    void restore_place(const QJsonObject& place) override;

    static constexpr int PAGE_SIZE = 40;
    static constexpr int ANNOUNCEMENT_LIMIT = 1000;
    // Closer to the end than this, a reload follows new messages to the end.
    static constexpr int NEAR_END = 80;

    ConfigStore drafts;
    // Started by every draft change; when it fires the drafts are saved.
    QTimer* draft_timer = nullptr;
    // The composer's field of the conversation on screen.
    QPointer<QLineEdit> chat_field;
    QPointer<QPlainTextEdit> announcement_field;
    // Sequence number of the newest load; kept across accounts so that a
    // load of the last one is never taken for a new one.
    int chat_version = 0;

    struct State {
        QJsonArray thread_rows;
        QString chat_draft;
        bool chat_history_end = false;
        bool sending = false;
        // The send in progress or last failed.
        std::optional<Protocol::Send> outgoing;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }
    ThreadView* thread_view() const { return view_; }

private:
    // One turn of the event loop, for the page's layout to settle. Unlike a
    // timer's wait, it also ends when the flow goes, so no load stays
    // suspended for good.
    struct NextTurn {
        ChatThread& chat;
        bool await_ready() const noexcept { return chat.closing_; }
        void await_suspend(std::coroutine_handle<> waiting);
        void await_resume() const noexcept {}
    };
    NextTurn next_turn() { return NextTurn{*this}; }
    std::vector<std::coroutine_handle<>> turns_;
    bool closing_ = false;

    void flush_if_due();
    QString path() const;
    QCoro::Task<Result<Protocol::MessagePage>> fetch(qint64 target, qint64 before);
    bool still(qint64 target, int version) const;
    QJsonObject conversation_record() const;
    void composer();
    void restore_scroll(bool older, bool near_end, int height, int position);
    QList<ThreadView::Item> thread_items() const;
    QWidget* separator(QWidget* parent, const QString& text) const;
    void announce_arrivals(const QJsonArray& batch, qint64 newest) const;
    QString author(const QJsonObject& item) const;
    QWidget* announcement(QWidget* parent, const QJsonObject& item) const;
    QWidget* message_row(QWidget* parent, const QJsonObject& item, bool mine,
                         int bubble_limit) const;
    QWidget* welcome(QWidget* parent) const;

    State state_;
    QPointer<ThreadView> view_;
};
