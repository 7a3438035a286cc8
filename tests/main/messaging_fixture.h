/*
 * Builds a signed-in messaging app on top of a scripted test server, together with the JSON that
 * server sends back. The constructor registers the state route before starting the app, waits for
 * the start-up catalog check to end, then puts in the token, the state and the home page by hand.
 * From then on one snapshot feeds both sides: the route answers it, and set_state hands the same
 * object to the app.
 */
#pragma once

#include "core/clock.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "main/messaging/chat_thread.h"
#include "main/messaging/contacts.h"
#include "main/messaging/invitations.h"
#include "main/messaging/notifications.h"
#include "main/rooms/join_flow.h"
#include "network/network.h"
#include "support/app_screen.h"
#include "support/json_text.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "ui/confirm_dialog.h"
#include "ui/kit_panel.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace test {

// A join that only records what it was asked.
class RecordingJoin : public JoinFlow {
public:
    using JoinFlow::JoinFlow;
    void begin_join(const QJsonObject& info, qint64 invite) override {
        // Going through a variant lets a numeric id and a string id record alike: id 5 with invite
        // 9 becomes "5 9". A missing id leaves the part before the space empty.
        joins
            << QStringLiteral("%1 %2").arg(info.value(u"id"_qs).toVariant().toString()).arg(invite);
    }
    QStringList joins;
};

// A signed-in app (user 7, "小安", friend 3 "阿明") on a phone, against a
// scripted TLS server; the state route answers `snapshot`.
struct MessagingApp : DeploymentFolder, TestApp<>, OnScreen<MessagingApp> {
    TestServer& server;
    QJsonObject snapshot;
    RecordingJoin* join = nullptr;

    static QJsonObject default_snapshot() {
        return json(q("{'me':{'id':7,'nickname':'小安','avatar':2},'room':{},"
                      "'system':{'unread':0,'can_publish':false},"
                      "'contacts':[{'id':3,'nickname':'阿明','accepted':true,'sender':7,"
                      "'presence':'在线','unread':0,'latest':5}]}"));
    }

    explicit MessagingApp(TestServer& s, Os* os = nullptr, Clock* clock = nullptr)
        : DeploymentFolder(s), TestApp(folder.path(), {}, os, clock), server(s),
          snapshot(default_snapshot()) {
        // The handler reads the snapshot anew for each request, so a later set_state needs no new
        // route. It captures this object, so the route must be cleared or replaced before a
        // request can arrive after the app is gone.
        server.on("POST", "/api/state", [this](const LoggedRequest&) {
            return Answer::json(QJsonDocument(snapshot).toJson());
        });
        main->start();
        Flows& f = main->flows();
        join = f.replace(f.join, new RecordingJoin(*main));
        // If the wait times out, the macro returns from the constructor and the steps below are
        // skipped.
        QTRY_VERIFY(!f.catalog->checking_catalog);
        main->net()->token = QStringLiteral("signed-in");
        main->set_state(snapshot);
        main->go(u"home"_qs);
        main->shell().show();
    }
    Flows& flows() { return main->flows(); }
    ChatThread& chat() { return *main->flows().chat; }
    // The served answer changes first, so a state request caused by the app's update already gets
    // the new state.
    void set_state(const QJsonObject& state) {
        snapshot = state;
        main->set_state(state);
    }
};

// A page of messages as the service answers it, newest first.
inline QByteArray page_of(const QList<QJsonObject>& oldest_first) {
    QJsonArray messages;
    // Walks the list backwards: messages given as 1, 2, 3 go out as 3, 2, 1.
    for (auto it = oldest_first.rbegin(); it != oldest_first.rend(); ++it)
        messages.append(*it);
    return QJsonDocument(QJsonObject{{u"messages"_qs, messages}}).toJson();
}

inline QJsonObject text_message(qint64 id, qint64 stamp, qint64 sender, const QString& body) {
    return {{u"id"_qs, id},
            {u"stamp"_qs, stamp},
            {u"body"_qs, body},
            {u"sender"_qs, sender},
            {u"room_id"_qs, QString()}};
}

} // namespace test
