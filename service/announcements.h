#pragma once

#include "action.h"

class Database;

// The system channel: pages of announcements for everyone, and publishing by
// the accounts the operator granted it to.
class Announcements {
public:
    explicit Announcements(Database& db);

    ActionResult page(const Caller& caller, const QJsonObject& body);
    ActionResult publish(const Caller& caller, const QJsonObject& body);

    // For the operator's grant-publisher command. Empty on success.
    QString grant(const QString& username);

    static constexpr int MAX_BODY = 1000;

private:
    Database& db_;
};
