// Member package status: what this device has of the room's game, what it
// reports to the room and when, and fetching the game from the room.
#include "main/rooms/package_status.h"
#include "rooms_fixture.h"
#include "support/json_text.h"

using rooms::member;
using rooms::room_of;
using test::json;
using test::q;

namespace {

// A room of `id` whose member 1 (this user) shows `shown`; every report of
// the device is written into the room the service serves.
struct StatusService : rooms::Service {
    // One id serves for both the catalog entry and the room's game, so whatever add_game()
    // publishes under it is what the room asks for.
    QString id = fixture::fresh_id();
    // A test that wants another room changes `rules` or `phase` before it calls room() or serve(),
    // since both read the fields at that moment.
    QString rules = u"r1"_qs;
    QString phase = u"WAITING"_qs;
    QStringList reported;

    StatusService() {
        // Closes the loop between device and room: a reported status is noted, written into the
        // served room and only then answered. If the room kept its old value, the next snapshot
        // would still differ from the device and call for another report.
        reply("package_state", [this](const LoggedRequest& request) {
            const QString status = QJsonDocument::fromJson(request.body)
                                       .object()
                                       .value(u"package_status"_qs)
                                       .toString();
            reported << status;
            serve(status);
            return Answer::json("{}");
        });
    }
    QJsonObject room(const QString& shown) const {
        return room_of(
            id, 2, {member(2, u"阿明"_qs), member(1, u"小安"_qs, {{u"package_status"_qs, shown}})},
            {{u"rules"_qs, rules}, {u"phase"_qs, phase}, {u"selection"_qs, 5}});
    }
    void serve(const QString& shown) { set_room(room(shown)); }
    PackageStatus& status() { return *main->flows().package_status; }
    // Goes through the package store and not the room's button; an empty text stands for success.
    bool install() { return test::wait_for(main->packs()->install(id)) == QString(); }
    // The app applies a pushed change and the report that follows it has answered.
    bool settle() {
        main->set_state({});
        if (!test_sync())
            return false;
        // The report is a request of its own and may outlast the sync. With none under way the
        // condition holds at once; one still unanswered after 5 seconds gives false.
        return QTest::qWaitFor([this] { return !status().state().reporting_package; }, 5000);
    }
};

} // namespace

class PackageStatusTest : public QObject {
    Q_OBJECT

private slots:
    void nothing_installed_is_reported_as_needing_a_download() {
        StatusService service;
        service.add_game({{u"id"_qs, service.id}});
        service.serve(u"READY"_qs);
        service.start(service.room(u"READY"_qs));
        QTRY_COMPARE(service.reported, QStringList{u"NEED_DOWNLOAD"_qs});
        // The whole body is compared, so a missing or an extra field fails too. The two r1 values
        // are different things: the room's id and the rules it asks for.
        QCOMPARE(service.bodies("package_state")[0],
                 QJsonObject({{u"room_id"_qs, u"r1"_qs},
                              {u"game_id"_qs, service.id},
                              {u"rules"_qs, u"r1"_qs},
                              {u"selection"_qs, 5},
                              {u"package_status"_qs, u"NEED_DOWNLOAD"_qs}}));
        // The room shows it now: the next snapshot reports nothing.
        QVERIFY(service.settle());
        // A second round, to catch a report that is repeated with every snapshot.
        QVERIFY(service.settle());
        QCOMPARE(service.reported.size(), 1);
        QVERIFY(service.shows(u"待下载"_qs));
    }

    void the_right_package_on_the_device_is_mounted_by_the_first_sync() {
        StatusService service;
        service.add_game({{u"id"_qs, service.id}});
        service.serve(u"NEED_DOWNLOAD"_qs);
        service.start(service.room(u"NEED_DOWNLOAD"_qs));
        // The room already shows what the device has.
        QVERIFY(service.settle());
        QVERIFY(service.reported.isEmpty());
        QVERIFY(service.install());
        // Installing alone does not mount the package; the sync that follows does.
        QVERIFY(!service.main->packs()->active_rules.contains(service.id));
        QVERIFY(service.settle());
        // Only the last report matters here, so another one on the way to READY would be allowed.
        QCOMPARE(service.reported.last(), u"READY"_qs);
        QCOMPARE(service.main->packs()->active_rules.value(service.id), QJsonValue(u"r1"_qs));
    }

    void a_package_at_other_rules_needs_an_update_that_cannot_help() {
        StatusService service;
        // The room asks for r0 while the catalog's package carries r1. Before the download the
        // device lacks the game (NEED_DOWNLOAD); after it the package is there but at the wrong
        // rules (NEED_UPDATE), and fetching it again would bring r1 once more.
        service.rules = u"r0"_qs;
        service.add_game({{u"id"_qs, service.id}});
        service.serve(u"READY"_qs);
        service.start(service.room(u"READY"_qs));
        QTRY_COMPARE(service.reported, QStringList{u"NEED_DOWNLOAD"_qs});
        QVERIFY(service.settle());
        QVERIFY(service.button(u"下载"_qs));
        QVERIFY(service.press(u"下载"_qs));
        QTRY_COMPARE(service.main->packs()->status(service.id), u"进入"_qs);
        QVERIFY(service.settle());
        QCOMPARE(service.status().local_package_state(service.id), u"NEED_UPDATE"_qs);
        QTRY_VERIFY(service.shows(u"待更新"_qs));
        QVERIFY(service.button(u"更新"_qs));
    }

    void a_newer_package_in_the_catalog_needs_an_update_and_then_a_restart() {
        StatusService service;
        service.add_game({{u"id"_qs, service.id}}, "v1");
        service.serve(u"READY"_qs);
        service.start(service.room(u"READY"_qs));
        QVERIFY(service.install());
        // Mounts v1 before v2 exists, which is what later makes the difference between READY and
        // PENDING_RESTART.
        QCOMPARE(service.main->packs()->activate(service.id), QString());
        QCOMPARE(service.status().local_package_state(service.id), u"READY"_qs);

        service.add_game({{u"id"_qs, service.id}}, "v2");
        // A refresh that yields no value becomes "x" and fails the comparison, instead of passing
        // for the empty text of success.
        QCOMPARE(test::wait_for(service.main->packs()->refresh()).value_or(u"x"_qs), QString());
        QCOMPARE(service.status().local_package_state(service.id), u"NEED_UPDATE"_qs);
        QVERIFY(service.install());
        // v1 stays mounted in this run: the new one waits for a restart.
        QCOMPARE(service.status().local_package_state(service.id), u"PENDING_RESTART"_qs);
    }

    void pressing_download_reports_downloading_at_once_then_ready() {
        StatusService service;
        const QByteArray pack = service.add_game({{u"id"_qs, service.id}});
        // The package trickles in at 256 bytes every 20 ms, so 2,560 bytes take about a fifth of a
        // second: long enough to see DOWNLOADING before READY.
        Answer slow;
        slow.body = pack;
        slow.drip_bytes = 256;
        slow.drip_every_ms = 20;
        service.server.on("GET", "/packages/" + fixture::sha256_hex(pack) + ".pck", slow);
        service.serve(u"NEED_DOWNLOAD"_qs);
        service.start(service.room(u"NEED_DOWNLOAD"_qs));
        QVERIFY(service.press(u"下载"_qs));
        // Checked without waiting: the status has to change within the press itself.
        QCOMPARE(service.status().local_package_state(service.id), u"DOWNLOADING"_qs);
        // value() gives an empty text while the list is still too short, so polling never reads
        // out of range.
        QTRY_COMPARE(service.reported.value(0), u"DOWNLOADING"_qs);
        QTRY_COMPARE(service.reported.value(1), u"READY"_qs);
        // The room began with NEED_DOWNLOAD, which was true of the device, so that status was not
        // reported first.
        QCOMPARE(service.reported.size(), 2);
        QVERIFY(service.main->shell().status_text().isEmpty());
        QVERIFY(service.settle());
        QVERIFY(service.button(u"准备"_qs) && service.button(u"准备"_qs)->isEnabled());
    }

    void nothing_is_reported_during_a_match() {
        StatusService service;
        // Apart from the phase this is the setup that makes a waiting room receive NEED_DOWNLOAD,
        // so the silence comes from the match.
        service.phase = u"PLAYING"_qs;
        service.add_game({{u"id"_qs, service.id}});
        service.serve(u"READY"_qs);
        service.start(service.room(u"READY"_qs));
        QVERIFY(service.settle());
        QVERIFY(service.settle());
        QVERIFY(service.bodies("package_state").isEmpty());
    }

    void a_room_without_a_game_or_without_me_reports_nothing() {
        StatusService service;
        service.add_game({{u"id"_qs, service.id}});
        service.set_room(room_of(QString(), 1, {member(1, u"小安"_qs)}));
        service.start(room_of(QString(), 1, {member(1, u"小安"_qs)}));
        QVERIFY(service.settle());
        // The game is real and not installed, so this user would have something to report if the
        // room listed him.
        service.set_room(room_of(service.id, 2, {member(2, u"阿明"_qs)}));
        QVERIFY(service.settle());
        QVERIFY(service.bodies("package_state").isEmpty());
    }
};

QTEST_MAIN(PackageStatusTest)
#include "package_status_test.moc"
