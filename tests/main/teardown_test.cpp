#include "core/clock.h"
#include "core/sha256.h"
#include "main/main.h"
#include "main/messaging/chat_thread.h"
#include "main/messaging/contacts.h"
#include "network/network.h"
#include "packages/packages.h"
#include "support/json_text.h"
#include "support/server_test.h"
#include "support/test_app.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTest>

#include <optional>

namespace {

// One started app on a data folder of its own, pointed at `server`; time
// stands still, so a failed catalog check schedules a retry that never runs.
// Made before the app and gone after it.
struct StillTime {
    ManualClock clock;
};

struct App : StillTime, test::DeploymentFolder, test::TestApp<> {
    explicit App(TestServer& server, const QString& token = {})
        : DeploymentFolder(server), TestApp(folder.path(), token, nullptr, &clock) {
        main->start();
    }
    // Closes the app as quitting does: the controller goes first.
    void close() { main.reset(); }
};

// A catalog entry the app can install, for a package of `size` bytes.
QJsonObject game(const QString& id, const QByteArray& pack) {
    return QJsonObject{{u"id"_qs, id},
                       {u"sha256"_qs, Sha256::of(pack)},
                       {u"size"_qs, pack.size()},
                       {u"version_code"_qs, 3},
                       {u"rules_version"_qs, u"r1"_qs},
                       {u"engine_version"_qs, u"4.7.2"_qs},
                       {u"min_platform"_qs, 14},
                       {u"bridge_api_version"_qs, 1},
                       {u"name"_qs, u"游戏"_qs}};
}

} // namespace

// Closing the app while work is in flight: everything that waits on it gets
// its answer before the controller's parts go.
class TeardownTest : public test::ServerTest {
    Q_OBJECT

private slots:
    void closing_answers_a_hanging_state_request() {
        server->on("POST", "/api/state", Answer{.hang = true});
        App app(*server, u"t"_qs);
        QTRY_COMPARE(server->log_for("/api/state").size(), 1);
        bool joined = false;
        std::optional<Response> asked;
        auto join = [&]() -> QCoro::Task<> {
            co_await app.main->sync();
            joined = true;
        };
        auto ask = [&]() -> QCoro::Task<> {
            asked = co_await app.main->net()->request(u"state"_qs);
        };
        auto sync_waiter = join();
        auto request_waiter = ask();
        QTRY_COMPARE(server->log_for("/api/state").size(), 2);
        QVERIFY(!joined && !asked);

        app.close();
        QVERIFY(joined);
        QVERIFY(asked);
        QVERIFY(Responses::is_error(*asked));
        QCOMPARE(asked->status, 0);
    }

    // A chat load that drew its page waits a turn or two of the event loop
    // for the layout; a close meanwhile must end that wait too, or the load
    // and whoever awaits it stay suspended for good.
    void closing_answers_a_chat_load_waiting_for_its_page_to_settle() {
        server->on("POST", "/api/state",
                   Answer::json(test::q("{'me':{'id':7,'nickname':'小安'},'room':{},"
                                        "'contacts':[{'id':3,'nickname':'阿明','accepted':true,"
                                        "'sender':7,'unread':0,'latest':5}]}")));
        server->on("POST", "/api/chat",
                   Answer::json(test::q("{'messages':[{'id':1,'stamp':1,'body':'在吗',"
                                        "'sender':3,'room_id':''}]}")));
        App app(*server, u"t"_qs);
        QTRY_COMPARE(app.main->view(), u"home"_qs);
        app.main->flows().contacts->enter_chat(3);
        ChatThread& chat = *app.main->flows().chat;
        QTRY_VERIFY(!chat.state().thread_rows.isEmpty());
        test::expect_nothing_more_for(50);
        server->on("POST", "/api/chat",
                   Answer::json(test::q("{'messages':[{'id':2,'stamp':2,'body':'来了',"
                                        "'sender':7,'room_id':''},{'id':1,'stamp':1,"
                                        "'body':'在吗','sender':3,'room_id':''}]}")));
        bool loaded = false;
        auto load = [&]() -> QCoro::Task<> {
            co_await chat.load_chat(false);
            loaded = true;
        };
        auto load_waiter = load();
        // One pass of the event loop at a time: stop as soon as the answer is
        // in, before the turns the load waits for have come.
        QElapsedTimer waited;
        waited.start();
        while (chat.state().thread_rows.size() < 2) {
            QCoreApplication::processEvents();
            QVERIFY(waited.elapsed() < 10000);
        }
        QVERIFY(!loaded);

        app.close();
        QVERIFY(loaded);
    }

    void closing_answers_the_start_up_catalog_check() {
        server->on("GET", "/api/catalog", Answer{.hang = true});
        App app(*server);
        QTRY_COMPARE(server->log_for("/api/catalog").size(), 1);
        int home_builds = 0;
        app.main->add_page(u"home"_qs, [&] { ++home_builds; });
        app.main->go(u"home"_qs);
        std::optional<QString> refreshed;
        auto ask = [&]() -> QCoro::Task<> { refreshed = co_await app.main->packs()->refresh(); };
        auto refresh_waiter = ask();
        QTRY_COMPARE(server->log_for("/api/catalog").size(), 2);
        const int before = home_builds;

        app.close();
        // The start-up check took its failed answer and showed the catalog view again.
        QCOMPARE(home_builds, before + 1);
        QVERIFY(refreshed);
        QVERIFY(!refreshed->isEmpty());
    }

    void closing_answers_a_package_download_and_removes_its_part_file() {
        const QByteArray pack(512 * 1024, 'p');
        const QString id = u"teardown_game"_qs;
        server->on("GET", "/packages/" + Sha256::of(pack).toLatin1() + ".pck",
                   Answer{.body = pack, .drip_bytes = 4096, .drip_every_ms = 40});
        App app(*server);
        Packages& packs = *app.main->packs();
        packs.catalog = QJsonObject{{u"games"_qs, QJsonArray{game(id, pack)}}};
        const QString part = packs.path_for(game(id, pack)) + u".part"_qs;
        std::optional<QString> answer;
        auto install = [&]() -> QCoro::Task<> { answer = co_await packs.install(id); };
        auto install_waiter = install();
        QTRY_VERIFY(packs.transfers.value(id) && packs.transfers.value(id)->received() > 0);
        QVERIFY(QFile::exists(part));

        app.close();
        QVERIFY(answer);
        QVERIFY(!answer->isEmpty());
        QVERIFY(!QFile::exists(part));
        QCOMPARE(QDir(app.data.filePath(u"games"_qs)).entryList(QDir::Files), QStringList{});
    }
};

QTEST_MAIN(TeardownTest)
#include "teardown_test.moc"
