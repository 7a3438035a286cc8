/*
 * Writes and reads the bodies for rooms, invitations and matches. Ids go through id_text, which
 * takes only texts, while rules, payloads and snapshots are copied as raw JSON. An undefined value
 * stands for a field that was not given: reading produces it for an absent raw field, and put()
 * leaves it out again when writing, so absence survives the round trip. Errors gather in the
 * Reader, and the order of the reads decides which bad field it names.
 */
#include "core/protocol/rooms.h"

#include "core/protocol/keys.h"

namespace Protocol {

using namespace Keys;

namespace {

// Skips only undefined values; a JSON null was given on purpose and is written.
void put(QJsonObject& body, const QString& key, const QJsonValue& value) {
    if (!value.isUndefined())
        body[key] = value;
}

// The service takes an id only as a text.
QJsonValue id_text(Reader& r, const QString& key, bool required) {
    // A numeric id such as 17 is not converted: it is read as missing, in Lenient mode too.
    if (const auto text = r.text(key, required))
        return *text;
    // A required id falls back to an empty text, and an Exact Reader has already noted the fault.
    // An optional one stays undefined so that put() omits it.
    return required ? QJsonValue(QString()) : QJsonValue(QJsonValue::Undefined);
}

} // namespace

RoomRef RoomRef::from_json(Reader& r) {
    // Keeps the whole body beside the id, so to_json() gives back fields this struct does not
    // know.
    return {r.value(ID), r.body()};
}

QJsonObject Lookup::to_json() const {
    return {{CODE, code}};
}

Lookup Lookup::from_json(Reader& r) {
    return {r.text(CODE, true).value_or(QString())};
}

RoomInfo RoomInfo::from_json(Reader& r) {
    return {r.text(GAME_ID).value_or(QString()), r.value(RULES)};
}

QJsonObject RoomInfo::to_json() const {
    QJsonObject body{{GAME_ID, game_id}};
    put(body, RULES, rules);
    return body;
}

// Adds to the caller's body instead of returning one, so that Inspect and Join can share these
// fields and Join can append its rules.
void JoinTarget::write(QJsonObject& body) const {
    body[ROOM_ID] = room_id;
    body[INVITE_ID] = invite_id;
    body[PLATFORM_VERSION] = platform_version;
}

JoinTarget JoinTarget::read(Reader& r) {
    JoinTarget target;
    target.room_id = id_text(r, ROOM_ID, true);
    target.invite_id = r.integer(INVITE_ID).value_or(0);
    // The service does not check it: the app checks compatibility itself.
    target.platform_version = integer_or(r.value(PLATFORM_VERSION));
    return target;
}

QJsonObject Inspect::to_json() const {
    QJsonObject body;
    write(body);
    return body;
}

QJsonObject Join::to_json() const {
    QJsonObject body;
    write(body);
    put(body, RULES, rules);
    return body;
}

Join Join::from_json(Reader& r) {
    // Fills the base part only; the rules start undefined and are read next.
    Join join{JoinTarget::read(r)};
    join.rules = r.value(RULES);
    return join;
}

QJsonObject Create::to_json() const {
    QJsonObject body{{PLATFORM_VERSION, platform_version}};
    // Tests for presence, not content: an empty game id that was set is still written.
    if (game_id)
        body[GAME_ID] = *game_id;
    put(body, RULES, rules);
    put(body, PAYLOAD, payload);
    return body;
}

Create Create::from_json(Reader& r) {
    Create create;
    // Stays an optional, so a room without a game remains distinct from one with an empty game id.
    create.game_id = r.text(GAME_ID);
    create.rules = r.value(RULES);
    create.platform_version = integer_or(r.value(PLATFORM_VERSION));
    create.payload = r.value(PAYLOAD);
    return create;
}

QJsonObject RoomAction::to_json() const {
    return {{ROOM_ID, room_id}};
}

// Leave and Snapshot inherit this, and get a RoomAction from it.
RoomAction RoomAction::from_json(Reader& r) {
    return {id_text(r, ROOM_ID, true)};
}

QJsonObject Kick::to_json() const {
    return {{ROOM_ID, room_id}, {PEER, peer}};
}

Kick Kick::from_json(Reader& r) {
    Kick kick;
    // Read before the room id, so with both bad the Reader names PEER.
    kick.peer = r.integer(PEER, true).value_or(0);
    kick.room_id = id_text(r, ROOM_ID, true);
    return kick;
}

QJsonObject SwitchGame::to_json() const {
    QJsonObject body{{ROOM_ID, room_id}, {SELECTION, selection}, {GAME_ID, game_id}};
    put(body, RULES, rules);
    return body;
}

SwitchGame SwitchGame::from_json(Reader& r) {
    SwitchGame change;
    change.room_id = id_text(r, ROOM_ID, true);
    // Required, unlike the game id, whose absence just gives an empty text.
    change.selection = r.integer(SELECTION, true).value_or(0);
    change.game_id = r.text(GAME_ID).value_or(QString());
    change.rules = r.value(RULES);
    return change;
}

QJsonObject Configure::to_json() const {
    QJsonObject body{{ROOM_ID, room_id}, {GAME_ID, game_id}, {SELECTION, selection}};
    put(body, PAYLOAD, payload);
    return body;
}

Configure Configure::from_json(Reader& r) {
    Configure configure;
    configure.room_id = id_text(r, ROOM_ID, true);
    configure.game_id = r.text(GAME_ID).value_or(QString());
    configure.selection = r.integer(SELECTION, true).value_or(0);
    configure.payload = r.value(PAYLOAD);
    return configure;
}

QJsonObject PackageState::to_json() const {
    QJsonObject body{{ROOM_ID, room_id},
                     {GAME_ID, game_id},
                     {SELECTION, selection},
                     {PACKAGE_STATUS, package_status}};
    put(body, RULES, rules);
    return body;
}

PackageState PackageState::from_json(Reader& r) {
    PackageState report;
    report.room_id = id_text(r, ROOM_ID, true);
    report.game_id = r.text(GAME_ID).value_or(QString());
    report.rules = r.value(RULES);
    report.selection = r.integer(SELECTION, true).value_or(0);
    report.package_status = r.text(PACKAGE_STATUS, true).value_or(QString());
    return report;
}

QJsonObject Ready::to_json() const {
    QJsonObject body{{ROOM_ID, room_id}, {SELECTION, selection}, {READY, ready}};
    put(body, MATCH_ID, match_id);
    return body;
}

Ready Ready::from_json(Reader& r) {
    Ready ready;
    // Required, because a missing flag would otherwise pass for a plain false.
    ready.ready = r.flag(READY, true).value_or(false);
    ready.room_id = id_text(r, ROOM_ID, true);
    // Absent is fine and stays undefined, but a match id that is no text makes an Exact body bad.
    ready.match_id = id_text(r, MATCH_ID, false);
    ready.selection = r.integer(SELECTION, true).value_or(0);
    return ready;
}

QJsonObject MatchAction::to_json() const {
    QJsonObject body{{ROOM_ID, room_id}};
    put(body, MATCH_ID, match_id);
    return body;
}

MatchAction MatchAction::from_json(Reader& r) {
    MatchAction action;
    action.room_id = id_text(r, ROOM_ID, true);
    action.match_id = id_text(r, MATCH_ID, false);
    return action;
}

QJsonObject Invite::to_json() const {
    return {{PEER, peer}, {ROOM_ID, room_id}, {NONCE, nonce}};
}

Invite Invite::from_json(Reader& r) {
    Invite invite;
    invite.peer = r.integer(PEER, true).value_or(0);
    invite.room_id = id_text(r, ROOM_ID, true);
    invite.nonce = r.text(NONCE, true).value_or(QString());
    return invite;
}

MatchView MatchView::from_json(Reader& r) {
    MatchView view;
    view.id = r.value(ID);
    // Stays empty when absent, so a missing revision is not mistaken for revision 0.
    view.revision = r.integer(REVISION);
    view.snapshot = r.value(SNAPSHOT);
    view.record = r.body();
    return view;
}

QJsonObject MatchView::to_json() const {
    // Returns the body as it was read; changes made to id, revision or snapshot afterwards do not
    // show up here.
    return record;
}

QJsonObject Command::to_json() const {
    QJsonObject body{
        {ROOM_ID, room_id}, {MATCH_ID, match_id}, {REVISION, revision}, {NONCE, nonce}};
    put(body, PAYLOAD, payload);
    return body;
}

Command Command::from_json(Reader& r) {
    Command command;
    // Required here, whereas Ready and MatchAction can do without a match id.
    command.match_id = id_text(r, MATCH_ID, true);
    command.revision = r.integer(REVISION, true).value_or(0);
    command.nonce = r.text(NONCE, true).value_or(QString());
    command.payload = r.value(PAYLOAD);
    command.room_id = id_text(r, ROOM_ID, true);
    return command;
}

} // namespace Protocol
