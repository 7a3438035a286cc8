/*
 * Plays whole matches of the bomb plane game in memory, passing times in by hand instead of
 * waiting. The small builders make the JSON a player would send, and Match feeds it through the
 * rules: start() gives the first state, advance() applies the clock, apply() tries a command, and
 * the state that results is carried to the next step. Tests then look at that state directly, or
 * through view(), outcome() and deadline_ms(). Error texts are compared word for word, so a
 * changed message breaks a test here.
 */
#include "games/bomb_plane_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

namespace {

constexpr qint64 HOST = 11;
constexpr qint64 GUEST = 22;
// A start time in milliseconds, too large for 32 bits; deadlines below are written as offsets from
// it.
constexpr qint64 T0 = 1'700'000'000'000;

using Plane = BombPlaneRules::Plane;

// x and y give the head of the plane, and dir the way the head points, so the body lies on the
// opposite side.
QJsonObject plane(int x, int y, const char* dir) {
    return {{u"x"_qs, x}, {u"y"_qs, y}, {u"dir"_qs, QString::fromLatin1(dir)}};
}

// Three planes pointing up with heads at (2,0), (7,0) and (2,5): no overlap.
QJsonArray layout() {
    // The upper wings span x 0 to 4 and 5 to 9, and the lower plane takes y 5 to 8. Cells such as
    // (0,0), (1,0), (9,8) and (9,9) stay empty, and the tests use them as misses.
    return {plane(2, 0, "up"), plane(7, 0, "up"), plane(2, 5, "up")};
}

QJsonObject place(const QJsonArray& planes) {
    return {{u"type"_qs, u"place"_qs}, {u"planes"_qs, planes}};
}

QJsonObject shoot(int x, int y) {
    return {{u"type"_qs, u"shoot"_qs}, {u"x"_qs, x}, {u"y"_qs, y}};
}

// Times are seconds written as text. "0" switches a limit off rather than making it expire at
// once, which is why the default match can be played entirely at T0.
QJsonObject config(const char* place_s, const char* total_s, const char* move_s,
                   const char* first = "HOST_FIRST") {
    return {{u"place_time_sec"_qs, QString::fromLatin1(place_s)},
            {u"total_time_sec"_qs, QString::fromLatin1(total_s)},
            {u"move_time_sec"_qs, QString::fromLatin1(move_s)},
            {u"first_player"_qs, QString::fromLatin1(first)}};
}

// Holds one match between commands. The rules object takes a state and returns a new one, so the
// current state has to be kept here.
struct Match {
    BombPlaneRules rules;
    QJsonObject state;
    explicit Match(const QJsonObject& game_config = config("0", "0", "0"), quint32 seed = 0) {
        state = rules.start({HOST, GUEST}, game_config, T0, seed);
    }
    QString act(qint64 player, const QJsonObject& payload, qint64 at = T0) {
        // The clock comes first, and its result is kept even if the command is then refused. A
        // late move therefore leaves a match that has ended by timeout, not one still waiting.
        state = rules.advance(state, at);
        const GameRules::Change change = rules.apply(state, player, payload, at);
        // A refused command changes nothing beyond what the clock has already done.
        if (change.error.isEmpty())
            state = change.state;
        return change.error;
    }
    // Both sides use the same layout, so one set of coordinates serves for shots in either
    // direction.
    void placed() {
        QVERIFY(act(HOST, place(layout())).isEmpty());
        QVERIFY(act(GUEST, place(layout())).isEmpty());
    }
};

} // namespace

class BombPlaneRulesTest : public QObject {
    Q_OBJECT

private slots:
    void a_plane_has_ten_cells_in_each_direction() {
        for (const char* dir : {"up", "down", "left", "right"}) {
            // From (5,5) a plane fits on the grid whichever way it points. The set drops
            // duplicates, so a size of 10 proves that no cell is listed twice.
            const QVector<QPoint> body =
                BombPlaneRules::cells({QPoint(5, 5), QString::fromLatin1(dir)});
            QCOMPARE(body.size(), 10);
            QCOMPARE(body.first(), QPoint(5, 5));
            QCOMPARE(QSet<QPoint>(body.begin(), body.end()).size(), 10);
        }
        const QVector<QPoint> up = BombPlaneRules::cells({QPoint(2, 0), u"up"_qs});
        // Head, five wing cells, one body cell and three tail cells: 1 + 5 + 1 + 3 = 10. The order
        // is checked too, with the head first.
        const QVector<QPoint> expected{{2, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1},
                                       {4, 1}, {2, 2}, {1, 3}, {2, 3}, {3, 3}};
        QCOMPARE(up, expected);
    }

    // QtTest runs the test of the same name once for each row added here. Each layout breaks one
    // rule, so that the expected message can come from that rule alone.
    void illegal_layouts_are_refused_data() {
        QTest::addColumn<QJsonArray>("planes");
        QTest::addColumn<QString>("error");
        QTest::addRow("two planes")
            << QJsonArray{plane(2, 0, "up"), plane(7, 0, "up")} << u"需要摆放 3 架飞机"_qs;
        // The fourth plane would fit in the free corner, so only the count is wrong.
        QTest::addRow("four planes") << QJsonArray{plane(2, 0, "up"), plane(7, 0, "up"),
                                                   plane(2, 5, "up"), plane(7, 5, "up")}
                                     << u"需要摆放 3 架飞机"_qs;
        // With the head at x 1 the wing reaches from -1 to 3.
        QTest::addRow("wing off the grid")
            << QJsonArray{plane(1, 0, "up"), plane(7, 0, "up"), plane(2, 5, "up")}
            << u"飞机超出了棋盘"_qs;
        // With the head at y 7 the tail lies at y 10, one past the last row. The other two planes
        // do not touch it.
        QTest::addRow("tail off the grid")
            << QJsonArray{plane(2, 7, "up"), plane(7, 0, "up"), plane(2, 0, "up")}
            << u"飞机超出了棋盘"_qs;
        // The second plane has its head on the first one's wing at (4,1), and its own wing crosses
        // the first one's body at (2,2).
        QTest::addRow("overlap") << QJsonArray{plane(2, 0, "up"), plane(4, 1, "up"),
                                               plane(2, 5, "up")}
                                 << u"飞机不能重叠"_qs;
        QTest::addRow("same plane twice")
            << QJsonArray{plane(2, 0, "up"), plane(2, 0, "up"), plane(2, 5, "up")}
            << u"飞机不能重叠"_qs;
        QTest::addRow("unknown direction")
            << QJsonArray{plane(2, 0, "north"), plane(7, 0, "up"), plane(2, 5, "up")}
            << u"飞机方向无效"_qs;
        QJsonArray fractional = layout();
        // Cutting 2.5 down to 2 would give a legal layout, so the fraction must be refused, not
        // rounded.
        fractional[0] = QJsonObject{{u"x"_qs, 2.5}, {u"y"_qs, 0}, {u"dir"_qs, u"up"_qs}};
        QTest::addRow("fractional cell") << fractional << u"布阵数据无效"_qs;
        QJsonArray text = layout();
        // Read as a number, "7" would be legal too; the JSON type itself is checked.
        text[1] = QJsonObject{{u"x"_qs, u"7"_qs}, {u"y"_qs, 0}, {u"dir"_qs, u"up"_qs}};
        QTest::addRow("cell as text") << text << u"布阵数据无效"_qs;
    }
    void illegal_layouts_are_refused() {
        QFETCH(QJsonArray, planes);
        QFETCH(QString, error);
        Match match;
        // No limit is set in this match, so the clock step in act() changes nothing and the whole
        // state can be compared.
        const QJsonObject before = match.state;
        QCOMPARE(match.act(HOST, place(planes)), error);
        QCOMPARE(match.state, before);
    }

    // The setup column names the stage to reach before the command is sent; the test below turns
    // it into moves.
    void out_of_order_commands_are_refused_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<qint64>("player");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("error");
        QTest::addRow("shooting while placing")
            << u""_qs << HOST << shoot(0, 0) << u"双方布阵完成后才能开炮"_qs;
        // The guest has not placed yet, so the placing stage is still open. Once both have placed,
        // the same command gets the other message, as a later row shows.
        QTest::addRow("placing twice")
            << u"host placed"_qs << HOST << place(layout()) << u"你已经完成布阵"_qs;
        QTest::addRow("out of turn") << u"placed"_qs << GUEST << shoot(0, 0) << u"还没轮到你"_qs;
        // Cells run from 0 to 9, so 10 is the first one outside.
        QTest::addRow("off the grid")
            << u"placed"_qs << HOST << shoot(10, 0) << u"请选择棋盘内的格子"_qs;
        QTest::addRow("negative cell")
            << u"placed"_qs << HOST << shoot(0, -1) << u"请选择棋盘内的格子"_qs;
        QTest::addRow("placing after the start")
            << u"placed"_qs << HOST << place(layout()) << u"布阵阶段已经结束"_qs;
        QTest::addRow("a stranger")
            << u"placed"_qs << qint64(99) << shoot(0, 0) << u"你不在这场对局中"_qs;
        QTest::addRow("unknown command")
            << u"placed"_qs << HOST << QJsonObject{{u"type"_qs, u"teleport"_qs}}
            << u"无法识别的操作"_qs;
    }
    void out_of_order_commands_are_refused() {
        QFETCH(QString, setup);
        QFETCH(qint64, player);
        QFETCH(QJsonObject, payload);
        QFETCH(QString, error);
        Match match;
        if (setup == u"host placed")
            QVERIFY(match.act(HOST, place(layout())).isEmpty());
        if (setup == u"placed")
            match.placed();
        const QJsonObject before = match.state;
        QCOMPARE(match.act(player, payload), error);
        QCOMPARE(match.state, before);
    }

    void shots_report_miss_hit_and_down_and_the_same_cell_is_refused() {
        Match match;
        match.placed();
        QVERIFY(match.act(HOST, shoot(9, 9)).isEmpty());
        QCOMPARE(match.rules.view(match.state, HOST, T0)[u"last"_qs][u"result"_qs].toString(),
                 u"空"_qs);
        // (0,1) is a wing tip of the host's first plane, so this is a hit that downs nothing.
        QVERIFY(match.act(GUEST, shoot(0, 1)).isEmpty());
        QCOMPARE(match.rules.view(match.state, GUEST, T0)[u"last"_qs][u"result"_qs].toString(),
                 u"伤"_qs);
        // The refused repeat does not use up the turn: the host shoots again on the next line.
        QCOMPARE(match.act(HOST, shoot(9, 9)), u"这个格子已经打过了"_qs);
        // One shot at the head downs the plane at once, and its place and direction are then shown
        // to the shooter.
        QVERIFY(match.act(HOST, shoot(2, 0)).isEmpty());
        const QJsonObject seen = match.rules.view(match.state, HOST, T0);
        QCOMPARE(seen[u"last"_qs][u"result"_qs].toString(), u"毁"_qs);
        QCOMPARE(seen[u"downed"_qs].toArray(), QJsonArray{plane(2, 0, "up")});
    }

    void downing_three_planes_wins() {
        Match match;
        match.placed();
        const QList<QPoint> heads{{2, 0}, {7, 0}, {2, 5}};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(match.act(HOST, shoot(heads[i].x(), heads[i].y())).isEmpty());
            // The guest has to move between the host's shots, and needs a new empty cell each time
            // because a repeat is refused. The host's third hit ends the match, so no reply
            // follows it.
            if (i < 2)
                QVERIFY(match.act(GUEST, shoot(9, 9 - i)).isEmpty());
        }
        QVERIFY(match.rules.finished(match.state));
        QCOMPARE(match.rules.outcome(match.state),
                 (QHash<qint64, QString>{{HOST, u"win"_qs}, {GUEST, u"loss"_qs}}));
        // It would be the guest's turn, but the end of the match is reported first.
        QCOMPARE(match.act(GUEST, shoot(0, 0)), u"对局已经结束"_qs);
        const QJsonObject end = match.rules.view(match.state, GUEST, T0);
        QCOMPARE(end[u"result"_qs].toString(), u"loss"_qs);
        QCOMPARE(end[u"reason"_qs].toString(), u"destroyed"_qs);
        // Once the match is over, even the loser sees the whole enemy layout.
        QCOMPARE(end[u"opponent_planes"_qs].toArray(), layout());
    }

    void a_player_never_sees_the_other_players_hidden_planes() {
        Match match;
        // The host's planes all point up and the guest's point down, left and right, so a
        // direction found in the JSON text tells whose plane leaked, and which one.
        QVERIFY(match.act(HOST, place({plane(2, 0, "up"), plane(7, 0, "up"), plane(2, 5, "up")}))
                    .isEmpty());
        QVERIFY(
            match
                .act(GUEST, place({plane(5, 9, "down"), plane(0, 2, "left"), plane(9, 2, "right")}))
                .isEmpty());
        QVERIFY(match.act(HOST, shoot(5, 9)).isEmpty()); // downs one guest plane
        // toJson() indents by default and puts a space after each colon. The searches depend on
        // that: in compact form the "not contained" checks would pass without proving anything.
        const QByteArray host_view =
            QJsonDocument(match.rules.view(match.state, HOST, T0)).toJson();
        // The host sees the downed plane but never the two others.
        QVERIFY(host_view.contains("\"dir\": \"down\""));
        QVERIFY(!host_view.contains("\"dir\": \"left\""));
        QVERIFY(!host_view.contains("\"dir\": \"right\""));
        const QJsonObject guest = match.rules.view(match.state, GUEST, T0);
        QVERIFY(!QJsonDocument(guest).toJson().contains("\"dir\": \"up\""));
        QVERIFY(!guest.contains(u"opponent_planes"_qs));
    }

    void who_moves_first_follows_the_rule() {
        QCOMPARE(Match(config("0", "0", "0", "HOST_FIRST")).state[u"first"_qs].toInteger(), HOST);
        QCOMPARE(Match(config("0", "0", "0", "GUEST_FIRST")).state[u"first"_qs].toInteger(), GUEST);
        // The random choice comes from the seed alone, 0 for the host and 1 for the guest, so a
        // match can be repeated exactly.
        QCOMPARE(Match(config("0", "0", "0", "RANDOM"), 0).state[u"first"_qs].toInteger(), HOST);
        QCOMPARE(Match(config("0", "0", "0", "RANDOM"), 1).state[u"first"_qs].toInteger(), GUEST);
        Match guest_first(config("0", "0", "0", "GUEST_FIRST"));
        guest_first.placed();
        QCOMPARE(guest_first.act(HOST, shoot(0, 0)), u"还没轮到你"_qs);
        QVERIFY(guest_first.act(GUEST, shoot(0, 0)).isEmpty());
    }

    void clocks_end_the_match_at_their_deadlines() {
        // Placing: one side placed in time, the other did not.
        Match placing(config("60", "0", "0"));
        QCOMPARE(placing.rules.deadline_ms(placing.state), T0 + 60'000);
        QVERIFY(placing.act(GUEST, place(layout()), T0 + 10'000).isEmpty());
        // advance() returns a state and leaves its argument alone, so the same match can be tried
        // at two times. At 59'999 ms nothing has changed; at 60'000 the limit has run out.
        QCOMPARE(placing.rules.advance(placing.state, T0 + 59'999), placing.state);
        QVERIFY(placing.rules.outcome(placing.rules.advance(placing.state, T0 + 60'000)) ==
                (QHash<qint64, QString>{{HOST, u"loss"_qs}, {GUEST, u"win"_qs}}));
        // Neither placed: a draw.
        Match idle(config("45", "0", "0"));
        QVERIFY(idle.rules.outcome(idle.rules.advance(idle.state, T0 + 45'000)) ==
                (QHash<qint64, QString>{{HOST, u"draw"_qs}, {GUEST, u"draw"_qs}}));
        // A move limit: the side to move loses when it runs out.
        Match moves(config("0", "0", "15"));
        moves.placed();
        QCOMPARE(moves.rules.deadline_ms(moves.state), T0 + 15'000);
        QVERIFY(moves.act(HOST, shoot(0, 0), T0 + 14'000).isEmpty());
        // Each move starts a new limit: 14 s + 15 s = 29 s.
        QCOMPARE(moves.rules.deadline_ms(moves.state), T0 + 29'000);
        // A move at the very deadline is too late. act() advances the clock first, which ends the
        // match, and the shot then meets a finished one.
        QCOMPARE(moves.act(GUEST, shoot(0, 0), T0 + 29'000), u"对局已经结束"_qs);
        QCOMPARE(moves.rules.outcome(moves.state).value(GUEST), u"loss"_qs);
        QCOMPARE(moves.state[u"reason"_qs].toString(), u"timeout"_qs);
    }

    void the_total_clock_counts_only_a_sides_own_turns() {
        Match match(config("0", "60", "30"));
        match.placed();
        QVERIFY(match.act(HOST, shoot(0, 0), T0 + 20'000).isEmpty());  // host: 40 s left
        QVERIFY(match.act(GUEST, shoot(0, 0), T0 + 25'000).isEmpty()); // guest: 55 s left
        QVERIFY(match.act(HOST, shoot(1, 0), T0 + 45'000).isEmpty());  // host: 20 s left
        // At 50 s the guest has been thinking since 45 s, so the view shows 55 - 5 = 50 s for the
        // guest, while the host's 20 s stand still.
        const QJsonObject view = match.rules.view(match.state, HOST, T0 + 50'000);
        QCOMPARE(view[u"clock_ms"_qs][u"me"_qs].toInteger(), 20'000);
        QCOMPARE(view[u"clock_ms"_qs][u"opponent"_qs].toInteger(), 50'000);
        QVERIFY(match.act(GUEST, shoot(1, 0), T0 + 50'000).isEmpty());
        // The host's turn ends at the earlier of 30 s per move and 20 s left in total.
        QCOMPARE(match.rules.deadline_ms(match.state), T0 + 70'000);
        QCOMPARE(match.rules.outcome(match.rules.advance(match.state, T0 + 70'000)).value(HOST),
                 u"loss"_qs);
    }

    void the_registry_knows_bomb_plane_by_its_rules_version() {
        // Both the name and the version must match; otherwise the caller gets a null pointer.
        QVERIFY(find_rules(u"bomb_plane"_qs, 1) != nullptr);
        QVERIFY(find_rules(u"bomb_plane"_qs, 2) == nullptr);
        QVERIFY(find_rules(u"chess"_qs, 1) == nullptr);
    }
};

QTEST_GUILESS_MAIN(BombPlaneRulesTest)
#include "bomb_plane_rules_test.moc"
