#pragma once

#include "core/protocol/answers.h"

// Contacts, friend requests, chats and announcements.
namespace Protocol {

struct Users {
    QJsonArray users;
    static Users from_json(Reader& r);
    QJsonObject to_json() const;
};

struct Search {
    static QString action() { return QStringLiteral("search"); }
    using Answer = Users;
    QString query;
    QJsonObject to_json() const;
    static Search from_json(Reader& r);
};

// A friend request with its note.
struct Request {
    static QString action() { return QStringLiteral("request"); }
    using Answer = Nothing;
    qint64 peer = 0;
    QString note;
    QJsonObject to_json() const;
    static Request from_json(Reader& r);
};

// The actions that name nothing but the other person.
struct PeerAction {
    qint64 peer = 0;
    QJsonObject to_json() const;
    static PeerAction from_json(Reader& r);
};

struct Accept : PeerAction {
    static QString action() { return QStringLiteral("accept"); }
    using Answer = Nothing;
};
struct Decline : PeerAction {
    static QString action() { return QStringLiteral("decline"); }
    using Answer = Nothing;
};
struct Remove : PeerAction {
    static QString action() { return QStringLiteral("remove"); }
    using Answer = Nothing;
};

// One page of a thread, newest first.
struct MessagePage {
    QJsonArray messages;
    static MessagePage from_json(Reader& r);
    QJsonObject to_json() const;
};

struct Chat {
    static QString action() { return QStringLiteral("chat"); }
    using Answer = MessagePage;
    qint64 peer = 0;
    // The id of the oldest message shown; 0 asks for the newest page.
    qint64 before = 0;
    QJsonObject to_json() const;
    static Chat from_json(Reader& r);
};

struct Announcements {
    static QString action() { return QStringLiteral("announcements"); }
    using Answer = MessagePage;
    qint64 before = 0;
    QJsonObject to_json() const;
    static Announcements from_json(Reader& r);
};

// A chat message or an announcement; `nonce` stays for a retry of the same text.
struct Send {
    static QString action() { return QStringLiteral("send"); }
    using Answer = Nothing;
    qint64 peer = 0;
    QString body;
    QString nonce;
    bool operator==(const Send&) const = default;
    QJsonObject to_json() const;
    static Send from_json(Reader& r);
};

struct Publish {
    static QString action() { return QStringLiteral("publish"); }
    using Answer = Nothing;
    QString body;
    QString nonce;
    QJsonObject to_json() const;
    static Publish from_json(Reader& r);
};

} // namespace Protocol
