#pragma once

#include "../packages/fixtures.h"
#include "core/clock.h"
#include "main/main.h"
#include "network/network.h"
#include "packages/packages.h"
#include "support/app_screen.h"
#include "support/test_app.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/confirm_dialog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace rooms {

// Hidden on purpose; a control just built is shown only at the next turn of the event loop.
inline bool hidden(const QWidget* widget) {
    return widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden();
}

inline QJsonObject member(qint64 id, const QString& nickname, const QJsonObject& extra = {}) {
    QJsonObject person{{u"id"_qs, id}, {u"nickname"_qs, nickname}, {u"avatar"_qs, 2}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        person[it.key()] = it.value();
    return person;
}

// A room of `game_id` hosted by `host` with `members`, waiting.
inline QJsonObject room_of(const QString& game_id, qint64 host, const QJsonArray& members,
                           const QJsonObject& extra = {}) {
    QJsonObject room{{u"id"_qs, u"r1"_qs},
                     {u"code"_qs, u"4821"_qs},
                     {u"game_id"_qs, game_id},
                     {u"rules"_qs, u"r1"_qs},
                     {u"phase"_qs, u"WAITING"_qs},
                     {u"host"_qs, host},
                     {u"members"_qs, members},
                     {u"max_players"_qs, 2},
                     {u"min_players"_qs, 2},
                     {u"match_id"_qs, u""_qs},
                     {u"revision"_qs, 0},
                     {u"selection"_qs, 0},
                     {u"game_config"_qs, QJsonObject()}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        room[it.key()] = it.value();
    return room;
}

// A signed-in app against a scripted service: "state" answers `snapshot`,
// the catalog is `catalog` signed with a key the app trusts, and every other
// action answers what `reply` set (an empty object by default). Time stands
// still, so no catalog retry runs.
struct Service : test::OnScreen<Service> {
    ManualClock clock;
    TestServer server;
    fixture::SigningKey key = fixture::SigningKey::ec();
    QTemporaryDir deployment;
    QJsonObject snapshot;
    QJsonObject catalog{{u"games"_qs, QJsonArray()}};
    std::unique_ptr<test::TestApp<>> app;
    Main* main = nullptr;
    // Runs on the app before it starts.
    std::function<void(Main&)> prepare;
    // The system the app runs on: a phone unless set.
    Os* os = nullptr;

    Service() {
        QVERIFY(server.listen());
        write_deployment(deployment.path(), server.base_url(), TestCa::get().ca_pem,
                         key.public_pem());
        server.on("POST", "/api/state", [this](const LoggedRequest&) {
            return Answer::json(QJsonDocument(snapshot).toJson());
        });
        server.on("GET", "/api/catalog",
                  [this](const LoggedRequest&) { return Answer::json(key.envelope(catalog)); });
        for (const char* action :
             {"lookup", "inspect", "join", "create", "kick", "ready", "leave", "switch_game",
              "start", "waiting", "invite", "configure", "package_state"})
            reply(action, Answer::json("{}"));
    }
    void reply(const QByteArray& action, Answer answer) {
        server.on("POST", "/api/" + action, std::move(answer));
    }
    void reply(const QByteArray& action, std::function<Answer(const LoggedRequest&)> handler) {
        server.on("POST", "/api/" + action, std::move(handler));
    }
    QByteArray add_game(const QJsonObject& fields, const QByteArray& marker = "v1") {
        const QString id = fields.value(u"id"_qs).toString();
        const QByteArray pack = fixture::game_pack(id, marker);
        QJsonObject game = fixture::game(id, pack);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            game[it.key()] = it.value();
        QJsonArray games = catalog.value(u"games"_qs).toArray();
        for (qsizetype i = 0; i < games.size(); ++i)
            if (games[i].toObject().value(u"id"_qs) == game.value(u"id"_qs))
                games.removeAt(i--);
        games.append(game);
        catalog[u"games"_qs] = games;
        fixture::serve_pack(server, pack);
        return pack;
    }
    // Starts the app signed in as user 1 and waits for its first view and catalog.
    void start(const QJsonObject& room = {}, const QJsonArray& contacts = {},
               bool with_catalog = true) {
        set_room(room, contacts);
        app = std::make_unique<test::TestApp<>>(deployment.path(), u"t"_qs, os, &clock);
        main = app->main.get();
        if (prepare)
            prepare(*main);
        main->start();
        main->shell().show();
        QTRY_VERIFY(main->view() != u"loading");
        if (with_catalog)
            QTRY_VERIFY(!main->packs()->catalog.isEmpty());
        QTRY_VERIFY(!server.log_for("/api/catalog").isEmpty());
        // The catalog check redraws only the catalog's own views.
        main->render();
        test::let_posted_events_run();
    }
    void set_room(const QJsonObject& room, const QJsonArray& contacts = {}) {
        snapshot = {{u"me"_qs, QJsonObject{{u"id"_qs, 1},
                                           {u"username"_qs, u"xiaoan"_qs},
                                           {u"nickname"_qs, u"小安"_qs},
                                           {u"avatar"_qs, 2}}},
                    {u"room"_qs, room},
                    {u"contacts"_qs, contacts},
                    {u"system"_qs, QJsonObject()},
                    {u"online_summary"_qs, QJsonObject()}};
    }
    // Serves `room` from now on and applies it as a pushed change would.
    bool show_room(const QJsonObject& room, const QJsonArray& contacts = {}) {
        set_room(room, contacts);
        main->set_state({});
        const bool synced = test_sync();
        test::let_posted_events_run();
        return synced;
    }
    bool test_sync() { return test::wait_for(main->sync()); }

    QList<QJsonObject> bodies(const QByteArray& action) const {
        QList<QJsonObject> out;
        for (const LoggedRequest& request : server.log_for("/api/" + action))
            out << QJsonDocument::fromJson(request.body).object();
        return out;
    }
};

} // namespace rooms
