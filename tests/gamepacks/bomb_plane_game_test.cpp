/*
 * Plays the bomb plane screen against the service's real rules. A Match holds the service's side
 * of the game; start() opens the scene with its snapshot, and commands_ records what the scene
 * sends back. A test applies such a command to the Match with act() and hands the new snapshot
 * over with deliver(), since nothing connects the two by itself. The screen belongs to ME
 * throughout, while THEM moves only through act(). Results are read from item properties, from
 * accessible names and from the announcements that Listener collects.
 */
#include "games/bomb_plane_rules.h"
#include "harness/game_scene.h"

#include <QAccessible>
#include <QFont>
#include <QJsonArray>
#include <QQmlExpression>
#include <QSignalSpy>

namespace {

constexpr qint64 ME = 7;
constexpr qint64 THEM = 8;
// Times are in milliseconds: adding 10'000 to a Match's now moves its clock on by ten seconds.
constexpr qint64 T0 = 1'800'000'000'000;

// x and y give the head's cell, counted from 0. An "up" plane at (2, 0) has its body below it, so
// (2, 1) belongs to it as well.
QJsonObject plane(int x, int y, const char* dir) {
    return {{u"x"_qs, x}, {u"y"_qs, y}, {u"dir"_qs, QString::fromLatin1(dir)}};
}

// The order counts, because the keyboard test places the heads in this order and compares the sent
// list with this one as a whole.
const QJsonArray LAYOUT{plane(2, 0, "up"), plane(7, 0, "up"), plane(2, 5, "up")};

// The service's own rules drive the scene, so the screen is checked against
// the snapshots it will really be sent.
struct Match {
    BombPlaneRules rules;
    QJsonObject state;
    // Stands still unless a test moves it, so deadlines in the snapshots do not depend on how long
    // the test has run.
    qint64 now = T0;
    // Goes up by one for each accepted move. The scene drops a snapshot that is older than the one
    // it shows, so a change made to state without a new revision could go unseen.
    int revision = 0;

    explicit Match(const QJsonObject& config = {}) {
        state = rules.start({ME, THEM}, config, T0, 0);
    }
    // A refused move fails the running test and returns before state and revision change, so a
    // Match holds nothing but accepted moves.
    void act(qint64 player, const QJsonObject& payload) {
        const GameRules::Change change = rules.apply(state, player, payload, now);
        QVERIFY2(change.error.isEmpty(), qPrintable(change.error));
        state = change.state;
        ++revision;
    }
    // Brings the match to revision 2 with ME to shoot. Both sides use the same layout, so a given
    // cell has the same plane part on either board.
    void both_placed() {
        act(ME, {{u"type"_qs, u"place"_qs}, {u"planes"_qs, LAYOUT}});
        act(THEM, {{u"type"_qs, u"place"_qs}, {u"planes"_qs, LAYOUT}});
    }
    // Has the shape of a room event: match id, revision and the view of the state that the rules
    // give to ME at the match's own time.
    QVariantMap answer() const {
        return {{u"id"_qs, u"m1"_qs},
                {u"revision"_qs, revision},
                {u"snapshot"_qs, rules.view(state, ME, now).toVariantMap()}};
    }
};

QVariantMap context_for(const Match& match, qint64 host) {
    const QVariantList players{QVariantMap{{u"id"_qs, ME}, {u"nickname"_qs, u"小蓝"_qs}},
                               QVariantMap{{u"id"_qs, THEM}, {u"nickname"_qs, u"阿飞"_qs}}};
    // Starts from the same revision and snapshot that a room event would carry, then swaps id for
    // match_id and adds the room's data. The host is a parameter because the end panel offers the
    // host more buttons than the guest.
    QVariantMap context = match.answer();
    context.remove(u"id"_qs);
    context.insert({{u"mode"_qs, u"online"_qs},
                    {u"room_id"_qs, 3},
                    {u"players"_qs, players},
                    {u"host_id"_qs, host},
                    {u"game_config"_qs, QVariantMap()},
                    {u"match_id"_qs, u"m1"_qs},
                    {u"me"_qs, QVariantMap{{u"id"_qs, ME}, {u"nickname"_qs, u"小蓝"_qs}}}});
    return context;
}

// Must follow the object names that the scene gives its cells: cell("own_board", 2, 0) is
// "own_board_cell_2_0", column before row.
QString cell(const char* board, int x, int y) {
    return QStringLiteral("%1_cell_%2_%3").arg(QLatin1String(board)).arg(x).arg(y);
}

// What a screen reader should hear for a cell, from the service's own view:
// its row and column, the plane part on it, and the shot's result there.
QString spoken_cell(const QJsonArray& planes, const QJsonArray& shots, bool target, int x, int y) {
    // Speech counts from 1 and names the row first, so x 2, y 0 is read as 第1行第3列. With a plane's
    // head there and a shot that downed it, the whole name is 第1行第3列，机头，毁.
    QStringList words{QStringLiteral("第%1行第%2列").arg(y + 1).arg(x + 1)};
    QString part;
    for (const QJsonValue& p : planes) {
        // cells() lists the head first, so index 0 is the head, a higher index is the body, and -1
        // means the plane does not cover this cell.
        const int at = BombPlaneRules::cells({QPoint(p[u"x"_qs].toInt(), p[u"y"_qs].toInt()),
                                              p[u"dir"_qs].toString()})
                           .indexOf(QPoint(x, y));
        if (at >= 0)
            part = at == 0 ? u"机头"_qs : u"机身"_qs;
    }
    // An empty cell is called 无飞机 on the own board only. On the target board a missing plane part
    // says nothing, because the player may simply not know of it yet.
    if (!part.isEmpty())
        words << part;
    else if (!target)
        words << u"无飞机"_qs;
    QString result;
    for (const QJsonValue& shot : shots)
        if (shot[u"x"_qs].toInt() == x && shot[u"y"_qs].toInt() == y)
            result = shot[u"result"_qs].toString();
    // The reverse holds for shots: the target board names a cell that has not been shot at, while
    // the own board stays silent about it.
    if (!result.isEmpty())
        words << result;
    else if (target)
        words << u"未开炮"_qs;
    return words.join(u"，"_qs);
}

QString name_of(QQuickItem* item) {
    // A null item or one without an accessible interface gives an empty name, so callers can pass
    // focused() without checking it first.
    QAccessibleInterface* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

// Presses a control as an assistive tool does, through its accessible action.
bool accessible_press(QQuickItem* item) {
    QAccessibleInterface* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    // Fails when the item offers no press action. doAction() returns nothing, so true means that
    // the press was asked for; its effect has to be checked by the caller.
    if (!face || !face->actionInterface() ||
        !face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// Disabled as an assistive tool sees it: by its state where Qt passes the
// item's on, else by its description.
bool exposed_disabled(QAccessibleInterface* face) {
    return face->state().disabled || face->text(QAccessible::Description) == u"不可用"_qs;
}

// Every announcement an announcer made, in order. (Headless runs have no
// active accessibility, so Qt sends no events to record; what a screen reader
// would be shown is read from the announcer itself.)
class Listener : public QObject {
    Q_OBJECT
public:
    QStringList said;
    // Becomes null by itself when the scene that owns the item is destroyed.
    QPointer<QQuickItem> announcer;
    void listen(QQuickItem* item) {
        announcer = item;
        // The said property is declared in QML, so its change signal has no C++ member to name. It
        // is looked up at run time and joined to heard() by method, which is why heard() has to
        // stay a slot.
        const QMetaObject* meta = item->metaObject();
        connect(item, meta->property(meta->indexOfProperty("said")).notifySignal(), this,
                metaObject()->method(metaObject()->indexOfSlot("heard()")));
    }
public slots:
    void heard() {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(announcer);
        // Exposed as a notification, so a screen reader speaks it as it shows.
        if (face && face->role() == QAccessible::Notification)
            said << face->text(QAccessible::Name);
    }
};

} // namespace

class BombPlaneGameTest : public QObject {
    Q_OBJECT

    std::unique_ptr<gamepack::GameScene> scene_;
    // In each entry argument 0 is the payload and argument 1 the operation id. Being declared
    // after scene_, the spy is destroyed before the bridge it watches.
    std::unique_ptr<QSignalSpy> commands_;
    std::unique_ptr<Listener> listener_;

    QQuickItem* start(const Match& match, qint64 host = ME, QSize size = {360, 640},
                      double text = 1) {
        // The order of the steps matters. Text scale and context are set before the scene opens,
        // and the spy is in place by then so that a command sent while loading is recorded. The
        // listener is attached before play_requested, so it hears what the start of play
        // announces. A scene that fails to open gives null, which the tests check. Each call
        // replaces the scene, the bridge, the spy and the listener, so pointers from an earlier
        // call are stale.
        scene_ = std::make_unique<gamepack::GameScene>();
        scene_->os.text_scale = text;
        commands_ =
            std::make_unique<QSignalSpy>(&scene_->bridge, &PlatformBridge::command_requested);
        scene_->bridge.set_context(context_for(match, host));
        QQuickItem* root = scene_->open(u"entry.qml"_qs, size);
        listener_ = std::make_unique<Listener>();
        if (root)
            listener_->listen(scene_->item(u"announcer"_qs));
        if (root)
            emit scene_->bridge.play_requested(scene_->bridge.context());
        return root;
    }
    // The scene learns of a move only through this call; act() alone changes nothing on screen.
    void deliver(const Match& match) { emit scene_->bridge.room_event(match.answer()); }
    QJsonObject seen_by_me(const Match& match) const {
        return match.rules.view(match.state, ME, match.now);
    }
    // Every cell of a board says what the service's view says is there.
    void check_cells(const QString& board, const QJsonValue& planes, const QJsonValue& shots,
                     bool target) {
        // A mismatch fails the test and leaves this helper at the first wrong cell, so later cells
        // are not reported.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(
                    name_of(scene_->item(QStringLiteral("%1_cell_%2_%3").arg(board).arg(x).arg(y))),
                    spoken_cell(planes.toArray(), shots.toArray(), target, x, y));
    }
    // --- keyboard and screen reader ---
    void key(int k) { QTest::keyClick(&scene_->window, Qt::Key(k)); }
    QQuickItem* focused() const { return scene_->window.activeFocusItem(); }
    // Tabs forward until the focused control is named `name`, at most one lap.
    bool tab_to(const QString& name) {
        // The name is compared before Tab is pressed, so a control that already has the focus
        // counts. The limit ends the search when no control has the name, and tests use that false
        // result to show that something cannot be reached.
        for (int i = 0; i < 120; ++i) {
            if (name_of(focused()) == name)
                return true;
            key(Qt::Key_Tab);
        }
        return false;
    }
    // Moves a board's keyboard cursor with the arrow keys to (x, y) and presses Enter.
    bool enter_cell(const char* board, int x, int y) {
        QQuickItem* at = focused();
        const QString prefix = QLatin1String(board) + u"_cell_"_qs;
        // The focus must already be on a cell of this board; the helper does not tab there itself.
        if (!at || !at->objectName().startsWith(prefix))
            return false;
        // For "own_board_cell_2_0" the part after the prefix is "2_0", which splits into column 2
        // and row 0.
        const QStringList xy = at->objectName().mid(prefix.size()).split(u'_');
        // Sends one arrow key per step: from column 2 to column 5 that is Right three times, and
        // no key at all when the column already fits.
        for (int dx = xy[0].toInt(); dx != x; dx += dx < x ? 1 : -1)
            key(dx < x ? Qt::Key_Right : Qt::Key_Left);
        for (int dy = xy[1].toInt(); dy != y; dy += dy < y ? 1 : -1)
            key(dy < y ? Qt::Key_Down : Qt::Key_Up);
        // Checks that the cursor really arrived, since Enter on another cell would place or shoot
        // in the wrong spot.
        if (focused()->objectName() != cell(board, x, y))
            return false;
        key(Qt::Key_Return);
        return true;
    }
    // With nothing said yet the index is -1, for which value() returns an empty string instead of
    // failing.
    QString announced() const { return listener_->said.value(listener_->said.size() - 1); }

    bool enabled(const QString& name) {
        QQuickItem* item = scene_->item(name);
        // A missing item also counts as not enabled.
        return item && item->property("enabled").toBool();
    }

private slots:
    void placing_is_checked_on_screen_before_it_can_be_confirmed() {
        Match match;
        QVERIFY(start(match));
        QVERIFY(!enabled(u"confirm_button"_qs));
        // Two planes whose wings overlap, and a third: the layout cannot be confirmed.
        // The second plane's wing lies on the first one's tail.
        QVERIFY(scene_->press(cell("own_board", 2, 0)));
        QVERIFY(scene_->press(cell("own_board", 3, 2)));
        QVERIFY(scene_->press(cell("own_board", 7, 0)));
        // The clashing plane is kept in the draft, so the button must be held back by the layout
        // check and not by a missing plane.
        QCOMPARE(scene_->root->property("draft").toList().size(), 3);
        QVERIFY(!enabled(u"confirm_button"_qs));
        // Selecting the second plane and tapping a free cell moves it clear.
        QVERIFY(scene_->press(cell("own_board", 3, 2)));
        QVERIFY(scene_->press(cell("own_board", 5, 6)));
        QVERIFY(enabled(u"confirm_button"_qs));
        // Moved so that a wing leaves the grid, it is refused again.
        QVERIFY(scene_->press(cell("own_board", 0, 5)));
        // A plane headed at (2, 0) has a wing cell at (0, 1), two columns to its left. With the
        // head in column 0 that wing would fall in column -2. The plane moved before is still the
        // selected one, so a single tap moves it.
        QVERIFY(!enabled(u"confirm_button"_qs));
        QVERIFY(scene_->press(u"random_button"_qs));
        QVERIFY(enabled(u"confirm_button"_qs));
        // Drafting is local to the screen; nothing goes to the service before the confirmation.
        QVERIFY(commands_->isEmpty());
    }

    void confirming_sends_one_command_and_the_snapshot_decides() {
        Match match;
        QVERIFY(start(match));
        QVERIFY(scene_->press(u"random_button"_qs));
        QVERIFY(scene_->press(u"confirm_button"_qs));
        // The first command has no answer yet, so the second press must not send another.
        QVERIFY(scene_->press(u"confirm_button"_qs));
        QCOMPARE(commands_->size(), 1);
        const QVariantMap payload = commands_->at(0).at(0).toMap();
        QCOMPARE(payload.value(u"type"_qs).toString(), u"place"_qs);
        const QJsonArray planes = QJsonArray::fromVariantList(payload.value(u"planes"_qs).toList());
        // A random layout cannot be compared with fixed values, so the sent planes are turned into
        // the rules' own type and judged by check_layout(), which returns an empty text for a
        // valid layout.
        QVERIFY(BombPlaneRules::check_layout([&] {
                    QVector<BombPlaneRules::Plane> out;
                    for (const QJsonValue& p : planes)
                        out.append({QPoint(p[u"x"_qs].toInt(), p[u"y"_qs].toInt()),
                                    p[u"dir"_qs].toString()});
                    return out;
                }())
                    .isEmpty());
        // The second argument is the operation id, 32 characters long.
        QCOMPARE(commands_->at(0).at(1).toString().size(), 32);
        // The service applies it: the scene waits for the other side.
        match.act(ME, QJsonObject::fromVariantMap(payload));
        deliver(match);
        // The screen goes on to waiting because of the delivered snapshot, not because the button
        // was pressed.
        QCOMPARE(scene_->text(u"status_text"_qs), u"等待对方布阵"_qs);
        QVERIFY(!scene_->item(u"confirm_button"_qs)->isVisible());
    }

    void a_placement_overtaken_by_the_other_sides_is_sent_again() {
        Match match;
        QVERIFY(start(match));
        QVERIFY(scene_->press(u"random_button"_qs));
        QVERIFY(scene_->press(u"confirm_button"_qs));
        QCOMPARE(commands_->size(), 1);
        // The other side placed first: the service refuses the stale revision,
        // then the newer snapshot arrives and the same placement goes again.
        emit scene_->bridge.room_event({{u"error"_qs, u"对局已更新，请按最新局面重新操作"_qs}});
        // Their placement makes the match revision 1, which is newer than the revision 0 the scene
        // was opened with. That newer snapshot is the sign to send again.
        match.act(THEM, {{u"type"_qs, u"place"_qs}, {u"planes"_qs, LAYOUT}});
        deliver(match);
        QCOMPARE(commands_->size(), 2);
        // Payload and operation id are both unchanged, so the second sending counts as the same
        // operation.
        QCOMPARE(commands_->at(1).at(0), commands_->at(0).at(0));
        QCOMPARE(commands_->at(1).at(1), commands_->at(0).at(1));
        // The refusal was held back and then dropped, as sending again dealt with it.
        QCOMPARE(scene_->root->property("notice").toString(), QString());
        // A refusal that no newer snapshot follows is shown after all.
        emit scene_->bridge.room_event({{u"error"_qs, u"布阵数据无效"_qs}});
        // The scene waits a while for a newer snapshot before it shows the refusal, so the check
        // has to poll.
        QTRY_COMPARE_WITH_TIMEOUT(scene_->root->property("notice").toString(), u"布阵数据无效"_qs,
                                  5000);
        // Without a newer snapshot the placement is not sent a third time.
        QCOMPARE(commands_->size(), 2);
    }

    void one_shot_per_turn_and_a_refusal_shows_and_clears() {
        Match match;
        match.both_placed();
        QVERIFY(start(match));
        QCOMPARE(scene_->text(u"status_text"_qs), u"轮到你开炮"_qs);
        QVERIFY(scene_->press(cell("opponent_board", 5, 5)));
        // The shot at (5, 5) is still unanswered, so this press on another cell sends nothing.
        QVERIFY(scene_->press(cell("opponent_board", 6, 6)));
        QCOMPARE(commands_->size(), 1);
        const QString first_id = commands_->at(0).at(1).toString();
        emit scene_->bridge.room_event({{u"error"_qs, u"还没轮到你"_qs}});
        QVERIFY(scene_->item(u"notice"_qs)->isVisible());
        QCOMPARE(scene_->root->property("notice").toString(), u"还没轮到你"_qs);
        // The notice goes away by itself after a time, without a press or a snapshot.
        QTRY_VERIFY_WITH_TIMEOUT(!scene_->item(u"notice"_qs)->isVisible(), 5000);
        // The same move again keeps its operation id; a new move gets a new one.
        QVERIFY(scene_->press(cell("opponent_board", 5, 5)));
        QCOMPARE(commands_->size(), 2);
        QCOMPARE(commands_->at(1).at(1).toString(), first_id);
        match.act(ME, QJsonObject::fromVariantMap(commands_->at(1).at(0).toMap()));
        // Their answer gives the turn back to ME. The match goes from revision 2 to 4, and one
        // delivery carries both moves.
        match.act(THEM, {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, 0}, {u"y"_qs, 0}});
        deliver(match);
        QVERIFY(scene_->press(cell("opponent_board", 6, 6)));
        QCOMPARE(commands_->size(), 3);
        // Reusing the first id here would make a new move look like a repeat of the old one.
        QVERIFY(commands_->at(2).at(1).toString() != first_id);
    }

    void out_of_turn_and_repeated_cells_send_nothing() {
        Match match;
        match.both_placed();
        match.act(ME, {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, 9}, {u"y"_qs, 9}});
        QVERIFY(start(match));
        QCOMPARE(scene_->text(u"status_text"_qs), u"对方回合"_qs);
        QVERIFY(scene_->press(cell("opponent_board", 1, 1)));
        QVERIFY(commands_->isEmpty());
        // Now it is ME's turn again, so what stops the next press is that (9, 9) was already shot
        // at, not whose turn it is.
        match.act(THEM, {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, 9}, {u"y"_qs, 9}});
        deliver(match);
        QVERIFY(scene_->press(cell("opponent_board", 9, 9)));
        QVERIFY(commands_->isEmpty());
        QCOMPARE(scene_->root->property("notice").toString(), u"这个格子已经打过了"_qs);
    }

    void an_older_or_equal_revision_is_not_shown() {
        Match match;
        match.both_placed();
        QVERIFY(start(match));
        // The copy keeps revision 2 while match goes on to 3. If the scene took the copy
        // afterwards, the status would fall back to 轮到你开炮.
        Match stale = match;
        match.act(ME, {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, 2}, {u"y"_qs, 0}});
        deliver(match);
        QCOMPARE(scene_->text(u"status_text"_qs), u"对方回合"_qs);
        deliver(stale);
        QCOMPARE(scene_->text(u"status_text"_qs), u"对方回合"_qs);
    }

    void clocks_count_down_from_the_snapshots_deadlines() {
        Match match(QJsonObject{{u"place_time_sec"_qs, u"45"_qs},
                                {u"total_time_sec"_qs, u"360"_qs},
                                {u"move_time_sec"_qs, u"30"_qs}});
        QVERIFY(start(match));
        // The clock may already have ticked once by the time it is read, so 0:45 and 0:44 are both
        // right.
        QVERIFY2(
            QRegularExpression(u"^布阵 0:4[45]$"_qs).match(scene_->text(u"clock_me"_qs)).hasMatch(),
            qPrintable(scene_->text(u"clock_me"_qs)));
        match.both_placed();
        // Ten seconds into the host's first turn.
        match.now += 10'000;
        deliver(match);
        // ME has used 10 of 360 seconds, which leaves 350, or 5:50, and 10 of the 30 seconds for
        // this move, which leaves 20. The opponent's clock is not running, so its 6:00 is compared
        // exactly.
        QVERIFY2(
            QRegularExpression(u"^总 5:(50|49)$"_qs).match(scene_->text(u"clock_me"_qs)).hasMatch(),
            qPrintable(scene_->text(u"clock_me"_qs)));
        QCOMPARE(scene_->text(u"clock_opponent"_qs), u"总 6:00"_qs);
        QVERIFY(QRegularExpression(u"^本回合剩余 0:(20|19)$"_qs)
                    .match(scene_->text(u"move_clock"_qs))
                    .hasMatch());
    }

    void being_hit_vibrates_when_vibration_is_on() {
        for (bool haptic : {true, false}) {
            Match match;
            match.both_placed();
            match.act(ME, {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, 9}, {u"y"_qs, 9}});
            QVERIFY(start(match));
            scene_->bridge.set_preference(u"haptic"_qs, haptic);
            match.act(THEM, {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, 0}, {u"y"_qs, 1}}); // a wing: 伤
            deliver(match);
            // start() builds a new scene for each round, so the vibration recorded in the first
            // round cannot be taken for one in the second.
            QCOMPARE(scene_->os.calls.contains(u"vibrate 150"_qs), haptic);
        }
    }

    void the_boards_are_laid_out_again_when_placing_ends() {
        for (QSize size : {QSize(360, 640), QSize(1000, 760)}) {
            Match match;
            QVERIFY(start(match, ME, size));
            match.both_placed();
            deliver(match);
            // Layout is done when the window is polished; before that the cells could still have
            // their old sizes and places.
            QVERIFY(QQuickTest::qWaitForPolish(&scene_->window));
            // Every cell of both boards is a real square inside the window.
            for (const char* board : {"own_board", "opponent_board"}) {
                QQuickItem* corner = scene_->item(cell(board, 9, 9));
                // Cell (9, 9) is the corner farthest from the board's origin, so it shows whether
                // the board runs past the right or bottom edge.
                QVERIFY(corner && corner->width() >= 10);
                const QRectF box =
                    corner->mapRectToScene(QRectF(0, 0, corner->width(), corner->height()));
                QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(box), board);
            }
            // A press that arrives shows that the cells can be hit at their new places, not just
            // that they are drawn there.
            QVERIFY(scene_->press(cell("opponent_board", 4, 4)));
            QCOMPARE(commands_->size(), 1);
        }
    }

    void the_end_offers_what_each_player_may_do() {
        for (qint64 host : {ME, THEM}) {
            Match match;
            match.both_placed();
            const QList<QPoint> heads{{2, 0}, {7, 0}, {2, 5}};
            // ME hits the three heads, and a hit on a head downs the plane. THEM fires at (9, 0)
            // and (9, 1) in between to pass the turn back; after the third head the match is over,
            // so no reply follows.
            for (int i = 0; i < 3; ++i) {
                match.act(
                    ME,
                    {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, heads[i].x()}, {u"y"_qs, heads[i].y()}});
                if (i < 2)
                    match.act(THEM, {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, 9}, {u"y"_qs, i}});
            }
            QVERIFY(start(match, host));
            QVERIFY(scene_->item(u"end_panel"_qs)->isVisible());
            QCOMPARE(scene_->text(u"status_text"_qs), u"你赢了！"_qs);
            // Rematch and waiting are for the host alone, while returning is open to both players.
            QCOMPARE(scene_->item(u"rematch_button"_qs)->isVisible(), host == ME);
            QCOMPARE(scene_->item(u"waiting_button"_qs)->isVisible(), host == ME);
            // The spies can be made only now, because start() creates the bridge they watch.
            QSignalSpy rematch(&scene_->bridge, &PlatformBridge::rematch_requested);
            QSignalSpy waiting(&scene_->bridge, &PlatformBridge::waiting_requested);
            QSignalSpy back(&scene_->bridge, &PlatformBridge::return_requested);
            if (host == ME) {
                QVERIFY(scene_->press(u"rematch_button"_qs));
                QVERIFY(scene_->press(u"waiting_button"_qs));
            }
            QVERIFY(scene_->press(u"return_button"_qs));
            QCOMPARE(rematch.size(), host == ME ? 1 : 0);
            QCOMPARE(waiting.size(), host == ME ? 1 : 0);
            QCOMPARE(back.size(), 1);
        }
    }

    void leaving_during_play_asks_first() {
        Match match;
        match.both_placed();
        QVERIFY(start(match));
        QSignalSpy back(&scene_->bridge, &PlatformBridge::return_requested);
        QVERIFY(scene_->press(u"leave_button"_qs));
        // Leaving during play just opens the question; the request goes out once it is confirmed.
        QVERIFY(back.isEmpty());
        QVERIFY(scene_->press(u"stay_button"_qs));
        QVERIFY(back.isEmpty());
        QVERIFY(scene_->press(u"leave_button"_qs));
        QVERIFY(scene_->press(u"confirm_leave_button"_qs));
        QCOMPARE(back.size(), 1);
    }

    void no_text_is_cut_at_phone_or_desktop_size_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("stage");
        for (QSize size : {QSize(360, 640), QSize(1000, 760)})
            for (const char* stage : {"placing", "playing", "finished"})
                QTest::addRow("%s %dx%d", stage, size.width(), size.height())
                    << size << QString::fromLatin1(stage);
    }
    void no_text_is_cut_at_phone_or_desktop_size() {
        QFETCH(QSize, size);
        QFETCH(QString, stage);
        Match match(
            QJsonObject{{u"total_time_sec"_qs, u"360"_qs}, {u"move_time_sec"_qs, u"30"_qs}});
        if (stage != u"placing") {
            match.both_placed();
            match.act(ME, {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, 2}, {u"y"_qs, 0}});
        }
        // The shot at (2, 0) came before, so THEM is next: (9, 9), then ME (7, 0), THEM (9, 8) and
        // ME (2, 5), which downs the third plane.
        if (stage == u"finished")
            for (const QPoint& p : {QPoint(9, 9), QPoint(7, 0), QPoint(9, 8), QPoint(2, 5)})
                match.act(p == QPoint(9, 9) || p == QPoint(9, 8) ? THEM : ME,
                          {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, p.x()}, {u"y"_qs, p.y()}});
        QVERIFY(start(match, ME, size));
        const QRectF window(QPointF(0, 0), QSizeF(size));
        QList<QQuickItem*> items;
        // Gathers the items of the scene, so new texts are covered without being listed here.
        gamepack::GameScene::all(scene_->root.get(), items);
        for (QQuickItem* item : items) {
            if (!item->isVisible() || item->width() <= 0)
                continue;
            // Only items that have a truncated property, such as texts, can report a cut.
            if (item->metaObject()->indexOfProperty("truncated") >= 0)
                QVERIFY2(!item->property("truncated").toBool(),
                         qPrintable(item->property("text").toString()));
            if (!item->objectName().isEmpty()) {
                const QRectF box =
                    item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                // One pixel of leeway on each side allows for rounding. Items without an object
                // name are left out of this check.
                QVERIFY2(window.adjusted(-1, -1, 1, 1).contains(box),
                         qPrintable(item->objectName()));
            }
        }
    }

    void the_tutorial_greets_newcomers_and_remembers_being_seen() {
        scene_ = std::make_unique<gamepack::GameScene>();
        // Reads the tutorial's memory through a small component made in the scene's own engine, so
        // it asks the same TutorialMemory as the tutorial page does.
        auto seen = [this] {
            QQmlComponent probe(&scene_->engine);
            probe.setData("import QtQml\nimport \"qrc:/games/bomb_plane\" as Game\n"
                          "QtObject { function seen() { return Game.TutorialMemory.seen(); } }",
                          QUrl(u"qrc:/probe.qml"_qs));
            std::unique_ptr<QObject> object(probe.create());
            QVariant answer;
            QMetaObject::invokeMethod(object.get(), "seen", Q_RETURN_ARG(QVariant, answer));
            return answer.toBool();
        };
        // The probe imports the game's folder before any page has been opened, so the pack has to
        // be mounted first.
        QVERIFY(gamepack::GameScene::mount());
        QVERIFY(!seen());
        QQuickItem* tutorial = scene_->open(u"tutorial.qml"_qs, {360, 640}, {{u"first"_qs, true}});
        QVERIFY(tutorial);
        QCOMPARE(scene_->text(u"tutorial_title"_qs), u"认识飞机"_qs);
        QVERIFY(scene_->press(u"tutorial_next"_qs));
        QCOMPARE(scene_->text(u"tutorial_title"_qs), u"布阵"_qs);
        // There are four pages: the first press led to page 2, and these two lead to page 4, where
        // the button reads 开始游戏. One more press closes the tutorial and marks it as seen.
        QVERIFY(scene_->press(u"tutorial_next"_qs));
        QVERIFY(scene_->press(u"tutorial_next"_qs));
        QCOMPARE(scene_->text(u"tutorial_next"_qs), u"开始游戏"_qs);
        QVERIFY(scene_->press(u"tutorial_next"_qs));
        QVERIFY(!tutorial->isVisible());
        QVERIFY(seen());
    }
    void a_match_is_played_to_its_end_by_keys_alone() {
        Match match(QJsonObject{{u"move_time_sec"_qs, u"30"_qs}});
        QVERIFY(start(match));
        // The keyboard starts on the own board, whose cells tell what is on them.
        QTRY_COMPARE(focused() ? focused()->objectName() : QString(), cell("own_board", 0, 0));
        QCOMPARE(name_of(focused()), u"第1行第1列，无飞机"_qs);
        // The focus mark shows once the keyboard moves it, not for a tap.
        QVERIFY(!focused()->property("marked").toBool());
        // enter_cell() walks from wherever the cursor is, so each head is reached from the one
        // before.
        for (const QPoint& head : {QPoint(2, 0), QPoint(7, 0), QPoint(2, 5)})
            QVERIFY(enter_cell("own_board", head.x(), head.y()));
        QVERIFY(focused()->property("marked").toBool());
        QVERIFY(scene_->press(u"clear_button"_qs));
        // A tap hides the mark but leaves the focus on the board, which is why the arrow key below
        // works without tabbing back.
        QVERIFY(!focused()->property("marked").toBool());
        key(Qt::Key_Up);
        QVERIFY(focused()->property("marked").toBool());
        for (const QPoint& head : {QPoint(2, 0), QPoint(7, 0), QPoint(2, 5)})
            QVERIFY(enter_cell("own_board", head.x(), head.y()));
        QCOMPARE(name_of(scene_->item(cell("own_board", 2, 0))), u"第1行第3列，机头"_qs);
        QCOMPARE(name_of(scene_->item(cell("own_board", 2, 1))), u"第2行第3列，机身"_qs);
        // The end of the announcement is compared, since the words before it tell of the last
        // placement.
        QVERIFY2(announced().endsWith(u"可以确认布阵"_qs), qPrintable(announced()));
        QVERIFY(tab_to(u"确认布阵"_qs));
        key(Qt::Key_Space);
        QCOMPARE(commands_->size(), 1);
        const QVariantMap placing = commands_->at(0).at(0).toMap();
        // The draft was cleared in between, so exactly the second set of three planes is sent, in
        // the order in which it was placed.
        QCOMPARE(QJsonArray::fromVariantList(placing.value(u"planes"_qs).toList()), LAYOUT);
        match.act(ME, QJsonObject::fromVariantMap(placing));
        deliver(match);
        QCOMPARE(announced(), u"已确认布阵，等待对方"_qs);
        match.act(THEM, {{u"type"_qs, u"place"_qs}, {u"planes"_qs, LAYOUT}});
        deliver(match);
        // The focus moves to the other board some time after the snapshot, so the check polls for
        // it.
        QTRY_VERIFY(focused() && focused()->objectName().startsWith(u"opponent_board_cell_"_qs));
        QVERIFY2(announced().contains(u"轮到你开炮，本回合剩余 0:"_qs), qPrintable(announced()));

        struct Turn {
            QPoint mine;
            const char* result;
            QPoint theirs;
        };
        // Shots are given by column and row: (0, 9) misses, (2, 1) hits a body and the three heads
        // each down a plane. The empty last entry is the null point (0, 0) that ends the loop, so
        // (0, 0) cannot be used as a real shot of theirs.
        const Turn turns[] = {{{0, 9}, "空", {9, 9}},
                              {{2, 1}, "伤", {2, 0}},
                              {{2, 0}, "毁", {0, 9}},
                              {{7, 0}, "毁", {7, 1}},
                              {{2, 5}, "毁", {}}};
        for (const Turn& turn : turns) {
            const qsizetype sent = commands_->size();
            QVERIFY(enter_cell("opponent_board", turn.mine.x(), turn.mine.y()));
            QCOMPARE(commands_->size(), sent + 1);
            // The match is given what the scene sent, not turn.mine, so a wrong cell in the
            // command shows up in the result.
            match.act(ME, QJsonObject::fromVariantMap(commands_->last().at(0).toMap()));
            deliver(match);
            // For the shot at (2, 1) this reads 我方开炮：第2行第3列，伤.
            const QString shot = QStringLiteral("我方开炮：第%1行第%2列，%3")
                                     .arg(turn.mine.y() + 1)
                                     .arg(turn.mine.x() + 1)
                                     .arg(QString::fromUtf8(turn.result));
            QVERIFY2(announced().startsWith(shot), qPrintable(announced()));
            // The part from the last comma on, such as ，伤, must also end the name of the cell that
            // was hit.
            QVERIFY(name_of(scene_->item(cell("opponent_board", turn.mine.x(), turn.mine.y())))
                        .endsWith(shot.mid(shot.lastIndexOf(u'，'))));
            if (turn.theirs.isNull())
                break;
            // match.now does not move in this test, so the new turn starts with its full 30
            // seconds.
            QVERIFY(announced().endsWith(u"对方回合，本回合剩余 0:30"_qs));
            // Out of turn, Enter sends nothing and says why.
            key(Qt::Key_Return);
            // sent was taken before the shot, so one more than it means the Enter out of turn
            // added nothing.
            QCOMPARE(commands_->size(), sent + 1);
            QCOMPARE(announced(), u"还没轮到你"_qs);
            match.act(THEM, {{u"type"_qs, u"shoot"_qs},
                             {u"x"_qs, turn.theirs.x()},
                             {u"y"_qs, turn.theirs.y()}});
            deliver(match);
            QVERIFY2(announced().startsWith(QStringLiteral("对方开炮：第%1行第%2列")
                                                .arg(turn.theirs.y() + 1)
                                                .arg(turn.theirs.x() + 1)),
                     qPrintable(announced()));
            QVERIFY(announced().contains(u"轮到你开炮"_qs));
            const QJsonObject view = seen_by_me(match);
            // While the match runs the target board may show downed planes only, so the check
            // takes downed and not the full layout.
            check_cells(u"opponent_board"_qs, view[u"downed"_qs], view[u"my_shots"_qs], true);
            check_cells(u"own_board"_qs, view[u"my_planes"_qs], view[u"their_shots"_qs], false);
        }
        // Their shots at (2, 0) and (0, 9) are read out on the own board as well, one on a head
        // and one on an empty cell.
        QCOMPARE(name_of(scene_->item(cell("own_board", 2, 0))), u"第1行第3列，机头，毁"_qs);
        QCOMPARE(name_of(scene_->item(cell("own_board", 0, 9))), u"第10行第1列，无飞机，空"_qs);

        // The end: the result is read first, both grids can be read, and its
        // buttons are reached by Tab.
        QTRY_COMPARE(focused() ? focused()->objectName() : QString(), u"end_summary"_qs);
        QCOMPARE(name_of(focused()), u"你赢了！，你击落了对方全部 3 架飞机"_qs);
        // The last shot and the end of the match come in one announcement, so neither cuts the
        // other off. The whole list is searched because something else may have been said after
        // it.
        QVERIFY(listener_->said.contains(
            u"我方开炮：第6行第3列，毁，击落一架飞机。你赢了！你击落了对方全部 3 架飞机"_qs));
        const QJsonObject end = seen_by_me(match);
        // After the end the opponent's full layout is known, so opponent_planes takes the place of
        // downed.
        check_cells(u"reveal_opponent"_qs, end[u"opponent_planes"_qs], end[u"my_shots"_qs], true);
        check_cells(u"reveal_own"_qs, end[u"my_planes"_qs], end[u"their_shots"_qs], false);
        QSignalSpy rematch(&scene_->bridge, &PlatformBridge::rematch_requested);
        QSignalSpy back(&scene_->bridge, &PlatformBridge::return_requested);
        QVERIFY(tab_to(u"再来一局"_qs));
        key(Qt::Key_Return);
        QCOMPARE(rematch.size(), 1);
        QVERIFY(tab_to(u"返回房间"_qs));
        // Qt has two codes here: Key_Return is the main key and Key_Enter the one on the keypad.
        // Both have to work.
        key(Qt::Key_Enter);
        QCOMPARE(back.size(), 1);
    }

    // Every kind of button answers Space, Enter and an assistive tool's press;
    // the leave question keeps the keyboard until it is answered.
    void buttons_answer_keys_and_the_accessible_press() {
        Match match;
        QVERIFY(start(match));
        QVERIFY(accessible_press(scene_->item(u"random_button"_qs)));
        QCOMPARE(scene_->root->property("draft").toList().size(), 3);
        QVERIFY(tab_to(u"清空"_qs));
        key(Qt::Key_Enter);
        QCOMPARE(scene_->root->property("draft").toList().size(), 0);
        // The button's name carries the current direction, so it changes with each press: from up
        // to right here.
        QVERIFY(tab_to(u"朝向 上"_qs));
        key(Qt::Key_Space);
        QCOMPARE(name_of(focused()), u"朝向 右"_qs);
        QCOMPARE(scene_->root->property("nextDir").toString(), u"right"_qs);
        // A confirm button that cannot act is exposed as disabled and skipped by Tab.
        QAccessibleInterface* confirm =
            QAccessible::queryAccessibleInterface(scene_->item(u"confirm_button"_qs));
        // The draft was cleared above, so there is nothing to confirm.
        QVERIFY(exposed_disabled(confirm));
        QVERIFY(!tab_to(u"确认布阵"_qs));

        QSignalSpy back(&scene_->bridge, &PlatformBridge::return_requested);
        QVERIFY(tab_to(u"离开"_qs));
        key(Qt::Key_Space);
        QCOMPARE(name_of(focused()), u"继续对局"_qs);
        // Tab goes round inside the question, so a button behind it cannot be reached while it is
        // open.
        QVERIFY(!tab_to(u"随机布阵"_qs));
        key(Qt::Key_Escape);
        // Escape answers the question with staying and gives the focus back to the button that
        // opened it.
        QTRY_COMPARE(name_of(focused()), u"离开"_qs);
        QVERIFY(accessible_press(scene_->item(u"leave_button"_qs)));
        QVERIFY(accessible_press(scene_->item(u"confirm_leave_button"_qs)));
        // Leave was pressed twice, but the first question ended in staying, so one request is
        // right.
        QCOMPARE(back.size(), 1);
    }

    void the_tutorial_is_read_and_paged_by_keys() {
        scene_ = std::make_unique<gamepack::GameScene>();
        QQuickItem* tutorial = scene_->open(u"tutorial.qml"_qs, {360, 640}, {{u"first"_qs, true}});
        QVERIFY(tutorial);
        listener_ = std::make_unique<Listener>();
        // The tutorial has an announcer of its own, and start() is not used here, so the listener
        // is set up by hand. It is attached after the page opens, so the first page's text is read
        // from the focused item instead.
        listener_->listen(scene_->item(u"tutorial_announcer"_qs));
        // It takes the keyboard as it appears, on its text.
        QTRY_COMPARE(focused() ? focused()->objectName() : QString(), u"tutorial_text"_qs);
        QVERIFY(name_of(focused()).startsWith(
            u"欢迎来到炸飞机！花半分钟看看怎么玩。认识飞机，第 1 页，共 4 页。每架飞机占 10 格"_qs));
        QAccessibleInterface* back =
            QAccessible::queryAccessibleInterface(scene_->item(u"tutorial_back"_qs));
        // Page 1 has nothing before it, so the back button is disabled and Tab passes it by; on
        // page 2 it works again.
        QVERIFY(exposed_disabled(back));
        QVERIFY(!tab_to(u"上一页"_qs));
        QVERIFY(tab_to(u"下一页"_qs));
        key(Qt::Key_Space);
        QCOMPARE(scene_->text(u"tutorial_title"_qs), u"布阵"_qs);
        QVERIFY(announced().startsWith(u"布阵，第 2 页，共 4 页。在自己的"_qs));
        QVERIFY(!exposed_disabled(back));
        QVERIFY(accessible_press(scene_->item(u"tutorial_back"_qs)));
        QCOMPARE(scene_->text(u"tutorial_title"_qs), u"认识飞机"_qs);
        QVERIFY(tab_to(u"跳过"_qs));
        key(Qt::Key_Return);
        QVERIFY(!tutorial->isVisible());
    }
    void the_layout_fits_portrait_and_landscape_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<double>("text");
        // Each size gives seven rows at normal text and three at larger text, 40 rows in all. The
        // tutorial is laid out at normal text size only.
        for (QSize size : {QSize(360, 640), QSize(412, 915), QSize(915, 412), QSize(640, 360)}) {
            for (const char* stage : {"placing", "playing", "finished", "tutorial 0", "tutorial 1",
                                      "tutorial 2", "tutorial 3"})
                QTest::addRow("%s %dx%d", stage, size.width(), size.height())
                    << size << QString::fromLatin1(stage) << 1.0;
            // The user's larger text, which the game is told in its context.
            for (const char* stage : {"placing", "playing", "finished"})
                QTest::addRow("%s %dx%d text 1.3", stage, size.width(), size.height())
                    << size << QString::fromLatin1(stage) << 1.3;
        }
    }
    // Nothing that carries information overlaps anything else or leaves the
    // window, and the boards keep cells big enough to read and tap.
    void the_layout_fits_portrait_and_landscape() {
        QFETCH(QSize, size);
        QFETCH(QString, stage);
        QFETCH(double, text);
        // Also decides the smallest cell allowed further down: 915x412 asks for 30 because 412 is
        // at least 400, 640x360 asks for 18, and portrait asks for 12.
        const bool landscape = size.width() > size.height();
        QStringList names;
        if (stage.startsWith(u"tutorial"_qs)) {
            scene_ = std::make_unique<gamepack::GameScene>();
            QVERIFY(scene_->open(u"tutorial.qml"_qs, size, {{u"first"_qs, true}}));
            // The last character of the stage is the page counted from 0, so "tutorial 2" opens
            // the third page.
            scene_->root->setProperty("page", stage.back().digitValue());
            names = QStringList{u"tutorial_title"_qs,   u"tutorial_text"_qs,
                                u"tutorial_picture"_qs, u"tutorial_picture_side"_qs,
                                u"tutorial_dots"_qs,    u"tutorial_buttons"_qs,
                                u"tutorial_skip"_qs};
        } else {
            Match match(
                QJsonObject{{u"total_time_sec"_qs, u"360"_qs}, {u"move_time_sec"_qs, u"30"_qs}});
            if (stage != u"placing") {
                match.both_placed();
                match.act(ME, {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, 2}, {u"y"_qs, 0}});
            }
            if (stage == u"finished")
                for (const QPoint& p : {QPoint(9, 9), QPoint(7, 0), QPoint(9, 8), QPoint(2, 5)})
                    match.act(p.x() == 9 ? THEM : ME,
                              {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, p.x()}, {u"y"_qs, p.y()}});
            QVERIFY(start(match, ME, size, text));
            const auto status = scene_->item(u"status_text"_qs);
            QVERIFY(status);
            // Shows that the scale really reached the scene: 17 * 1.3 is 22.1, which rounds to 22
            // pixels.
            QCOMPARE(status->property("font").value<QFont>().pixelSize(), qRound(17 * text));
            // The names cover the three stages together; those that a stage does not show are
            // skipped below.
            names = QStringList{u"leave_button"_qs, u"status_text"_qs, u"clocks"_qs,
                                u"move_clock"_qs,   u"own_board"_qs,   u"opponent_board"_qs,
                                u"placing_help"_qs, u"last_result"_qs, u"controls"_qs,
                                u"end_title"_qs,    u"reveal_own"_qs,  u"reveal_opponent"_qs,
                                u"end_buttons"_qs};
        }
        QVERIFY(QQuickTest::qWaitForPolish(&scene_->window));
        const QRectF window(QPointF(0, 0), QSizeF(size));
        QMap<QString, QRectF> shown;
        for (const QString& name : names) {
            QQuickItem* item = scene_->item(name);
            if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
                continue;
            shown.insert(name, item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
        }
        // Guards against an empty check: if names no longer matched the scene, the loops below
        // would have nothing to compare and would pass.
        QVERIFY(shown.size() >= 4);
        // The inner loop starts after a, so each pair is compared once and no item with itself.
        for (auto a = shown.cbegin(); a != shown.cend(); ++a) {
            QVERIFY2(window.contains(a.value()), qPrintable(a.key()));
            for (auto b = std::next(a); b != shown.cend(); ++b)
                QVERIFY2(!a.value().adjusted(0.5, 0.5, -0.5, -0.5).intersects(b.value()),
                         qPrintable(a.key() + u" overlaps "_qs + b.key()));
        }
        if (stage.startsWith(u"tutorial"_qs)) {
            // Sideways the words stand beside the picture.
            if (landscape)
                QVERIFY(shown.value(u"tutorial_picture_side"_qs).right() <=
                        shown.value(u"tutorial_text"_qs).left());
            return;
        }
        // Sideways both boards stand side by side at the same height, and every
        // board keeps cells of a readable size.
        const qreal least = landscape ? (size.height() >= 400 ? 30 : 18) : 12;
        QStringList boards;
        for (const QString& name :
             {u"own_board"_qs, u"opponent_board"_qs, u"reveal_own"_qs, u"reveal_opponent"_qs})
            if (shown.contains(name)) {
                // Collected in the order of the list, so with two boards shown boards[0] and
                // boards[1] are the pair of the current stage.
                boards << name;
                QVERIFY2(scene_->item(name)->property("cell").toReal() >= least, qPrintable(name));
            }
        // A stage that shows a single board has nothing to line up.
        if (landscape && boards.size() == 2)
            QCOMPARE(shown.value(boards[0]).top(), shown.value(boards[1]).top());
    }
};

// The tests open windows and send them keys and presses, so they need a GUI application, not a
// guiless one.
QTEST_MAIN(BombPlaneGameTest)
#include "bomb_plane_game_test.moc"
