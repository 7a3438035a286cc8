#pragma once

#include "action.h"

class Database;

// Friend chats: pages of a conversation ("chat") and sending ("send").
class Chat {
public:
    explicit Chat(Database& db);

    ActionResult page(const Caller& caller, const QJsonObject& body);
    ActionResult send(const Caller& caller, const QJsonObject& body);

    static constexpr int PAGE_SIZE = 40;
    static constexpr int MAX_BODY = 1000;

private:
    bool mark_read(qint64 user, qint64 peer, bool& changed);

    Database& db_;
};

// Reads the fields every page-fetching action shares; false with `failure` set when invalid.
bool read_before(const QJsonObject& body, qint64& before, ActionResult& failure);
// Trimmed message text and its nonce; false with `failure` set when invalid.
bool read_message(const QJsonObject& body, int max_length, const QString& too_long, QString& text,
                  QString& nonce, ActionResult& failure);
