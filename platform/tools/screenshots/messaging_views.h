#pragma once

#include <QString>

class Main;

// The messaging views staged with sample conversations, requests, search
// results and invitation cards, without a service: "messages-requests",
// "find-results", "chat-bubbles", "chat-invitations" (and its end, "chat-invitations-end"),
// "system-reader", "system-publisher" and "chat-settings".
bool is_messaging_view(const QString& view);
void stage_messaging_view(Main& main, const QString& view);
