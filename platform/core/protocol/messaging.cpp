/*
 * Turns the bodies for contacts, friend requests, chats and announcements into JSON and back, with
 * the same keys both ways. Reading replaces a field that could not be read with 0 or an empty
 * text, so the struct alone never tells that something was wrong: after an Exact read, ask the
 * Reader's ok() and bad_key().
 */
#include "core/protocol/messaging.h"

#include "core/protocol/keys.h"

namespace Protocol {

using namespace Keys;

Users Users::from_json(Reader& r) {
    // A missing or mistyped list reads as empty and does not make the body bad, even in Exact
    // mode.
    return {r.array(USERS)};
}

QJsonObject Users::to_json() const {
    return {{USERS, users}};
}

QJsonObject Search::to_json() const {
    return {{QUERY, query}};
}

Search Search::from_json(Reader& r) {
    return {r.text(QUERY, true).value_or(QString())};
}

QJsonObject Request::to_json() const {
    return {{PEER, peer}, {BODY, note}};
}

Request Request::from_json(Reader& r) {
    const qint64 peer = r.integer(PEER, true).value_or(0);
    // BODY may be absent, but one that is present and no text still makes an Exact body bad.
    return {peer, r.text(BODY).value_or(QString())};
}

QJsonObject PeerAction::to_json() const {
    return {{PEER, peer}};
}

PeerAction PeerAction::from_json(Reader& r) {
    // The derived actions inherit this, so it returns a PeerAction for them too.
    return {r.integer(PEER, true).value_or(0)};
}

MessagePage MessagePage::from_json(Reader& r) {
    return {r.array(MESSAGES)};
}

QJsonObject MessagePage::to_json() const {
    return {{MESSAGES, messages}};
}

QJsonObject Chat::to_json() const {
    return {{PEER, peer}, {BEFORE, before}};
}

Chat Chat::from_json(Reader& r) {
    const qint64 peer = r.integer(PEER, true).value_or(0);
    // Without BEFORE the result is 0, which asks for the newest page.
    return {peer, r.integer(BEFORE).value_or(0)};
}

QJsonObject Announcements::to_json() const {
    return {{BEFORE, before}};
}

Announcements Announcements::from_json(Reader& r) {
    return {r.integer(BEFORE).value_or(0)};
}

QJsonObject Send::to_json() const {
    return {{PEER, peer}, {BODY, body}, {NONCE, nonce}};
}

Send Send::from_json(Reader& r) {
    Send send;
    send.peer = r.integer(PEER, true).value_or(0);
    send.body = r.text(BODY, true).value_or(QString());
    send.nonce = r.text(NONCE, true).value_or(QString());
    return send;
}

QJsonObject Publish::to_json() const {
    return {{BODY, body}, {NONCE, nonce}};
}

Publish Publish::from_json(Reader& r) {
    Publish publish;
    publish.body = r.text(BODY, true).value_or(QString());
    publish.nonce = r.text(NONCE, true).value_or(QString());
    return publish;
}

} // namespace Protocol
