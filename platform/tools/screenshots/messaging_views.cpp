/*
 * Puts a running Main into fixed messaging situations for pictures, with no service behind it.
 * stage_messaging_view picks a branch by view name, writes samples into Main's state and its
 * flows, and only then calls go(), so the page opens with them in place. The conversation branches
 * share open_thread, which sets the peer and the rows together. Times are counted from one reading
 * of the app's clock, so their distances are the same on every run.
 */
#include "messaging_views.h"

#include "core/clock.h"
#include "core/protocol/reader.h"
#include "main/main.h"
#include "main/messaging/chat_thread.h"
#include "main/messaging/contacts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// stage_messaging_view needs a branch for each of these names; one added here without a branch
// there is accepted but stages nothing.
const QStringList VIEWS = {u"messages-requests"_qs, u"find-results"_qs,         u"chat-bubbles"_qs,
                           u"chat-invitations"_qs,  u"chat-invitations-end"_qs, u"system-reader"_qs,
                           u"system-publisher"_qs,  u"chat-settings"_qs};

QJsonObject person(qint64 id, const QString& nickname, int avatar) {
    return {{u"id"_qs, id},
            {u"nickname"_qs, nickname},
            {u"avatar"_qs, avatar},
            {u"avatar_hash"_qs, QString()}};
}

QJsonObject text(qint64 id, qint64 stamp, qint64 sender, const QString& body) {
    return {{u"id"_qs, id},
            {u"stamp"_qs, stamp},
            {u"sender"_qs, sender},
            {u"body"_qs, body},
            {u"room_id"_qs, QString()}};
}

QJsonObject invitation(qint64 id, qint64 stamp, qint64 sender, const QString& room,
                       const QString& code, int occupants, qint64 deadline) {
    // An invitation is a text row with its room_id replaced and the room's fields added, so both
    // kinds fit in one thread. rule_summary is a string that holds JSON, not a nested object.
    QJsonObject item = text(id, stamp, sender, u"[房间邀请]"_qs);
    item[u"room_id"_qs] = room;
    item[u"code"_qs] = code;
    item[u"game_id"_qs] = u"bomb_plane"_qs;
    item[u"rule_summary"_qs] = u"{\"rounds\":3}"_qs;
    item[u"occupants"_qs] = occupants;
    item[u"capacity"_qs] = 2;
    item[u"deadline"_qs] = deadline;
    return item;
}

void add_request_and_unread(Main& main) {
    // The JSON values read here are copies, so each is changed and then written back through
    // set_state_value. The request goes in front of the existing contacts, with accepted false and
    // the requester's own id, 31, as its sender.
    QJsonArray contacts = main.state().value(u"contacts"_qs).toArray();
    QJsonObject request = person(31, u"路人甲"_qs, 6);
    request[u"accepted"_qs] = false;
    request[u"sender"_qs] = 31;
    request[u"note"_qs] = u"上次一起玩过轰炸飞机，加个好友吧"_qs;
    contacts.prepend(request);
    main.set_state_value(u"contacts"_qs, contacts);
    QJsonObject system = main.state().value(u"system"_qs).toObject();
    system[u"unread"_qs] = 1;
    system[u"preview"_qs] = u"本周六凌晨两点进行服务维护"_qs;
    system[u"stamp"_qs] = main.env().clock->unix_seconds() - 3600;
    main.set_state_value(u"system"_qs, system);
}

void open_thread(Main& main, qint64 peer, const QJsonArray& rows) {
    ChatThread& chat = *main.flows().chat;
    main.set_peer(peer);
    chat.state().thread_rows = rows;
    // Fewer rows than one page means there is nothing older to load; exactly PAGE_SIZE rows would
    // leave the history open.
    chat.state().chat_history_end = rows.size() < ChatThread::PAGE_SIZE;
    main.go(u"chat"_qs);
}

} // namespace

bool is_messaging_view(const QString& view) {
    return VIEWS.contains(view);
}

void stage_messaging_view(Main& main, const QString& view) {
    const qint64 now = main.env().clock->unix_seconds();
    const qint64 own = Protocol::integer_or(main.me().value(u"id"_qs));
    qint64 peer = 3;
    // The first accepted contact is the partner in these views; without one the id stays 3.
    for (const QJsonValue& entry : main.state().value(u"contacts"_qs).toArray())
        if (entry.toObject().value(u"accepted"_qs).toBool()) {
            peer = Protocol::integer_or(entry.toObject().value(u"id"_qs));
            break;
        }
    if (view == u"messages-requests") {
        add_request_and_unread(main);
        main.go(u"messages"_qs);
    } else if (view == u"find-results") {
        Contacts& contacts = *main.flows().contacts;
        contacts.query_text = u"小"_qs;
        QJsonObject stranger = person(41, u"小鹿"_qs, 7);
        stranger[u"short_id"_qs] = u"204518"_qs;
        QJsonObject known = main.contact(peer);
        known[u"short_id"_qs] = u"100003"_qs;
        contacts.state().search_results = QJsonArray{stranger, known};
        main.go(u"find"_qs);
    } else if (view == u"chat-bubbles") {
        open_thread(main, peer,
                    {text(1, now - 7200, peer, u"在吗？"_qs),
                     text(2, now - 7100, own, u"在的，刚下班"_qs),
                     text(3, now - 7050, peer, u"今晚来一局轰炸飞机？上次你赢了，我得扳回来"_qs),
                     text(4, now - 600, own, u"好啊，八点半开房间，我把规则改成三局两胜"_qs),
                     text(5, now - 560, peer, u"👍"_qs)});
    } else if (view.startsWith(u"chat-invitations")) {
        // The user's current room has the id and code of the last invitation, r5, which makes that
        // card the joined one. Of the others, r3 has 2 of 2 places taken and r4 has no occupants.
        // All five deadlines lie 600 seconds ahead, so none of the cards differs by having
        // expired.
        main.set_state_value(u"room"_qs,
                             QJsonObject{{u"id"_qs, u"r5"_qs},
                                         {u"code"_qs, u"5821"_qs},
                                         {u"phase"_qs, u"WAITING"_qs},
                                         {u"members"_qs, QJsonArray{person(own, {}, 2)}},
                                         {u"max_players"_qs, 2}});
        open_thread(main, peer,
                    {invitation(11, now - 3000, peer, u"r1"_qs, u"4321"_qs, 1, now + 600),
                     invitation(12, now - 2900, own, u"r2"_qs, u"7788"_qs, 1, now + 600),
                     invitation(13, now - 2000, peer, u"r3"_qs, u"9012"_qs, 2, now + 600),
                     invitation(14, now - 1000, peer, u"r4"_qs, QString(), 0, now + 600),
                     invitation(15, now - 100, own, u"r5"_qs, u"5821"_qs, 1, now + 600)});
        if (view.endsWith(u"-end"))
            // After the page has settled: the last cards (closed, joined) come into view.
            QTimer::singleShot(400, &main, [&main] {
                // maximum() is read when the timer fires, because the range is only known once the
                // cards are laid out. With &main as its context, the call is dropped if Main is
                // destroyed first.
                main.shell().scroller->verticalScrollBar()->setValue(
                    main.shell().scroller->verticalScrollBar()->maximum());
            });
    } else if (view == u"system-reader" || view == u"system-publisher") {
        QJsonObject system = main.state().value(u"system"_qs).toObject();
        // Reader and publisher get the same thread, with peer and sender 0; this flag and the
        // draft below are all that differ.
        system[u"can_publish"_qs] = view == u"system-publisher";
        main.set_state_value(u"system"_qs, system);
        if (view == u"system-publisher")
            main.flows().chat->state().chat_draft = u"新赛季将于下周一开始，排行榜届时重置。"_qs;
        open_thread(
            main, 0,
            {text(1, now - 86400 * 3, 0, u"Zorvik 1.4 上线：房间规则可以在房间里直接修改了。"_qs),
             text(2, now - 3600, 0,
                  u"本周六凌晨两点进行服务维护：\n1. 维护约半小时\n2. 期间无法登录\n"
                  "3. 进行中的对局会保存\n4. 结束后请重新登录"_qs)});
    } else if (view == u"chat-settings") {
        main.set_peer(peer);
        main.go(u"chat_settings"_qs);
    }
}
