#pragma once

#include "main/flow.h"
#include "ui/lazy_list.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>

class QLineEdit;
class QWidget;

// The conversation list with the friend requests, the user search that sends
// requests, and the settings of a friend's chat that remove the friend.
class Contacts : public Flow {
    Q_OBJECT
public:
    // Registers "messages", "find" and "chat_settings".
    explicit Contacts(Controller& main);

    void messages_page();
    void find_page();
    void chat_settings_page();
    // One row of the conversation list; `id` 0 is the system channel.
    // `when` is the row's time text, as message_time makes it.
    QWidget* conversation_row(QWidget* parent, qint64 id, const QJsonObject& info,
                              const QString& when);
    // Opens conversation `id` (0: the system channel) with its draft.
    void enter_chat(qint64 id);
    // "09:05" for a stamp of today, "3/7" otherwise, in the system's time zone.
    QString message_time(qint64 stamp) const;
    // The same for a given moment and offset east of UTC (seconds).
    static QString message_time(qint64 stamp, qint64 now, int offset_seconds);
    // The system's offset east of UTC now, in seconds.
    int time_zone_offset() const;

    QCoro::Task<> search(QString text);

    void signed_out() override { state_ = {}; }
    // A tab keeps the search and its results.
    void save_place(QJsonObject& place) const override;
    void restore_place(const QJsonObject& place) override;

    static inline const QString SYSTEM_WELCOME =
        QStringLiteral("欢迎来到Zorvik，平台公告会在这里发布。");

    // The search text; it outlives a sign-out.
    QString query_text;
    // Outlives a sign-out too: a search of the previous account still on its
    // way must not carry the number of the next account's first search.
    int search_version = 0;

    struct State {
        QJsonArray search_results;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }

private:
    void request_cards();
    void result_card(const QJsonObject& user);
    QCoro::Task<> send_request(qint64 id, QString note);
    // Accepts or declines the friend request of `id`.
    QCoro::Task<> answer_request(bool accept, qint64 id);
    QCoro::Task<> remove_friend(qint64 id);
    QWidget* row_picture(QWidget* parent, qint64 id, const QJsonObject& info);
    // The conversation row of `id` on the list.
    LazyList::Row list_row(qint64 id, const QJsonObject& info, const QString& time);

    State state_;
};
