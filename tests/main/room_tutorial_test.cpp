// The waiting room's tutorial of bomb_plane, with the game's own package
// mounted: shown by itself until it was seen, on request at any time, never
// twice, dismissed by back and freed once it hid itself.
#include "main/rooms/room_screen.h"
#include "rooms_fixture.h"
#include "support/wait.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QResource>
#include <QScopeGuard>

using rooms::member;
using rooms::room_of;

class RoomTutorialTest : public QObject {
    Q_OBJECT

    QTemporaryDir storage;

    static QQuickItem* tutorial(Main& main) {
        auto* shown = qobject_cast<QQuickWidget*>(main.flows().room->room_book.data());
        return shown ? shown->rootObject() : nullptr;
    }
    void enter(rooms::Service& service, const QString& phase = u"WAITING"_qs) {
        service.add_game({{u"id"_qs, u"bomb_plane"_qs}, {u"name"_qs, u"炸飞机"_qs}});
        // The tutorial remembers being seen in the engine's offline storage.
        const QString path = storage.path();
        service.prepare = [path](Main& main) {
            main.packs()->engine().setOfflineStoragePath(path);
        };
        service.start(room_of(u"bomb_plane"_qs, 2, {member(2, u"阿明"_qs), member(1, u"小安"_qs)},
                              {{u"phase"_qs, phase}}));
    }

private slots:
    void initTestCase() {
        QVERIFY(storage.isValid());
        QVERIFY(QResource::registerResource(QStringLiteral(BOMB_PLANE_PCK)));
        QVERIFY(QFile::exists(u":/games/bomb_plane/tutorial.qml"_qs));
    }

    void it_opens_by_itself_until_it_was_seen_then_only_on_request() {
        rooms::Service service;
        enter(service);
        Main& m = *service.main;
        m.render();
        QTRY_VERIFY(tutorial(m));
        QCOMPARE(tutorial(m)->property("first").toBool(), true);
        QCOMPARE(m.flows().room->room_book->parentWidget(), &m.shell());
        // The keyboard moves to it as it appears.
        QCOMPARE(m.shell().window()->focusWidget(), m.flows().room->room_book.data());
        const QPointer<QWidget> first = m.flows().room->room_book;
        // A second request while it is shown does not make another.
        QVERIFY(service.press(u"?  游戏规则"_qs));
        QCOMPARE(m.flows().room->room_book, first);

        // Back dismisses it; having hidden itself, it is freed.
        m.go_back();
        QCOMPARE(m.view(), u"room"_qs);
        QTRY_VERIFY(!first);
        QVERIFY(!m.flows().room->room_book);

        m.render();
        test::expect_nothing_more_for(50);
        QVERIFY(!m.flows().room->room_book);
        QVERIFY(service.press(u"?  游戏规则"_qs));
        QVERIFY(tutorial(m));
        QCOMPARE(tutorial(m)->property("first").toBool(), false);

        // Another view frees it.
        const QPointer<QWidget> second = m.flows().room->room_book;
        m.go(u"home"_qs);
        QTRY_VERIFY(!second);
    }

    void a_room_in_a_match_has_no_tutorial() {
        rooms::Service service;
        enter(service, u"PLAYING"_qs);
        Main& m = *service.main;
        QVERIFY(!service.button(u"?  游戏规则"_qs));
        m.flows().room->waiting_tutorial(false);
        QVERIFY(!m.flows().room->room_book);
    }

    // A package that cannot say whether its tutorial was seen counts as seen:
    // the tutorial opens only on request, not on every redraw of the room.
    void a_tutorial_that_cannot_answer_opens_only_on_request() {
        QVERIFY(QResource::unregisterResource(QStringLiteral(BOMB_PLANE_PCK)));
        auto remount = qScopeGuard([] {
            QResource::unregisterResource(QStringLiteral(FORGETFUL_PCK));
            QResource::registerResource(QStringLiteral(BOMB_PLANE_PCK));
        });
        QVERIFY(QResource::registerResource(QStringLiteral(FORGETFUL_PCK)));
        QVERIFY(QFile::exists(u":/games/bomb_plane/tutorial.qml"_qs));
        rooms::Service service;
        enter(service);
        Main& m = *service.main;
        for (int redraw = 0; redraw < 3; ++redraw) {
            m.render();
            test::expect_nothing_more_for(50);
            QVERIFY(!m.flows().room->room_book);
        }
        QVERIFY(service.press(u"?  游戏规则"_qs));
        QVERIFY(tutorial(m));
        QCOMPARE(tutorial(m)->property("first").toBool(), false);
    }
};

QTEST_MAIN(RoomTutorialTest)
#include "room_tutorial_test.moc"
