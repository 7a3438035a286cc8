/*
 * Runs a two-player board game over a JSON state: each call takes a state and gives back a new one
 * or an answer about it, and the rules object keeps nothing in between. start() makes the first
 * state, apply() passes a move to place() or shoot(), and advance() ends a game whose deadline has
 * passed. The phase goes from placing to playing to finished, or straight to finished when placing
 * times out. apply() does not look at deadlines; they take effect through advance(). view() cuts
 * the state down to what one player may see.
 */
#include "bomb_plane_rules.h"

#include <QJsonArray>
#include <QSet>

#include <optional>

namespace {

using Plane = BombPlaneRules::Plane;

// JSON object keys are texts, so the per-player maps (planes, shots, left_ms) are keyed by the
// decimal id.
QString key(qint64 id) {
    return QString::number(id);
}

// y grows downwards, so "up" is -1. An unknown text gives the null point, which cells() turns into
// an empty body and check_layout() into an error.
QPoint direction(const QString& dir) {
    if (dir == u"up")
        return {0, -1};
    if (dir == u"down")
        return {0, 1};
    if (dir == u"left")
        return {-1, 0};
    if (dir == u"right")
        return {1, 0};
    return {};
}

// A rule value as milliseconds; anything that is not a positive whole number of
// seconds means no limit.
qint64 limit_ms(const QJsonObject& config, const QString& name) {
    const QJsonValue value = config.value(name);
    bool ok = false;
    // Both 90 and "90" give 90000 ms. A number with a fraction reads as 0 through toInteger(), and
    // so means no limit, as does anything above a day.
    const qint64 seconds = value.isString()   ? value.toString().toLongLong(&ok)
                           : value.isDouble() ? (ok = true, value.toInteger())
                                              : 0;
    return ok && seconds > 0 && seconds <= 24 * 3600 ? seconds * 1000 : 0;
}

// toInteger() gives 0 for a number with a fraction, so 2.5 is compared with 0 and fails, while 0
// and 3.0 pass.
bool whole(const QJsonValue& value) {
    return value.isDouble() && value.toDouble() == double(value.toInteger());
}

QJsonObject plane_json(const Plane& plane) {
    return {{u"x"_qs, plane.head.x()}, {u"y"_qs, plane.head.y()}, {u"dir"_qs, plane.dir}};
}

// Reads planes back from the state without checks; place() has checked them before storing them.
QVector<Plane> planes_of(const QJsonArray& list) {
    QVector<Plane> planes;
    for (const QJsonValue& entry : list) {
        const QJsonObject p = entry.toObject();
        planes.append({QPoint(int(p.value(u"x"_qs).toInteger()), int(p.value(u"y"_qs).toInteger())),
                       p.value(u"dir"_qs).toString()});
    }
    return planes;
}

// Parses a "place" payload strictly: three records of whole x, y and a direction.
std::optional<QVector<Plane>> parse_layout(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QVector<Plane> planes;
    for (const QJsonValue& entry : value.toArray()) {
        const QJsonObject p = entry.toObject();
        if (!whole(p.value(u"x"_qs)) || !whole(p.value(u"y"_qs)) || !p.value(u"dir"_qs).isString())
            return std::nullopt;
        const qint64 x = p.value(u"x"_qs).toInteger();
        const qint64 y = p.value(u"y"_qs).toInteger();
        // Keeps the casts to int and the later offsets from overflowing. A head at -5 still passes
        // here and is refused by check_layout(), which also checks the number of planes.
        if (x < -100 || x > 100 || y < -100 || y > 100)
            return std::nullopt;
        planes.append({QPoint(int(x), int(y)), p.value(u"dir"_qs).toString()});
    }
    return planes;
}

// An id that is not in the game would get the first player as its opponent, so is_player() has to
// be asked first, as apply() and view() do.
qint64 other(const QJsonObject& state, qint64 player) {
    const QJsonArray players = state.value(u"players"_qs).toArray();
    const qint64 a = players.at(0).toInteger();
    const qint64 b = players.at(1).toInteger();
    return player == a ? b : a;
}

bool is_player(const QJsonObject& state, qint64 player) {
    for (const QJsonValue& id : state.value(u"players"_qs).toArray())
        if (id.toInteger() == player)
            return true;
    return false;
}

// A winner of 0 means a draw. The planes and shots stay in the state, so view() can show them
// after the end.
QJsonObject finish(QJsonObject state, qint64 winner, const QString& reason) {
    state[u"phase"_qs] = u"finished"_qs;
    state[u"winner"_qs] = winner;
    state[u"reason"_qs] = reason;
    state[u"turn"_qs] = 0;
    return state;
}

// What a shot at `cell` finds among `planes`.
QString result_at(const QVector<Plane>& planes, QPoint cell) {
    for (const Plane& plane : planes) {
        const QVector<QPoint> body = BombPlaneRules::cells(plane);
        // cells() puts the head first, so that cell alone downs the plane and the rest only damage
        // it. Planes do not overlap, so the first one that holds the cell settles the result.
        if (!body.isEmpty() && body.first() == cell)
            return u"毁"_qs;
        if (body.contains(cell))
            return u"伤"_qs;
    }
    return u"空"_qs;
}

QJsonArray shots_by(const QJsonObject& state, qint64 player) {
    return state.value(u"shots"_qs).toObject().value(key(player)).toArray();
}

QJsonArray planes_json(const QJsonObject& state, qint64 player) {
    return state.value(u"planes"_qs).toObject().value(key(player)).toArray();
}

// The stored time is only brought up to date when a turn ends, so the player to move also loses
// what has run since. With 60000 stored, a turn begun at 1000 and now at 11000, 50000 is left.
qint64 left_ms(const QJsonObject& state, qint64 player, qint64 now_ms) {
    qint64 left = state.value(u"left_ms"_qs).toObject().value(key(player)).toInteger();
    if (state.value(u"turn"_qs).toInteger() == player)
        left -= now_ms - state.value(u"turn_started_ms"_qs).toInteger();
    return qMax<qint64>(0, left);
}

// The moment the current turn runs out, or 0 for no limit. With a turn begun at 5000, a move limit
// of 30000 and 20000 left on the clock, the ends are 35000 and 25000, and 25000 counts.
qint64 move_deadline(const QJsonObject& state) {
    if (state.value(u"phase"_qs).toString() != u"playing")
        return 0;
    const qint64 started = state.value(u"turn_started_ms"_qs).toInteger();
    const qint64 turn = state.value(u"turn"_qs).toInteger();
    qint64 deadline = 0;
    if (const qint64 move = state.value(u"move_ms"_qs).toInteger(); move > 0)
        deadline = started + move;
    // Tests the configured total, not the time left: a clock at 0 must give a deadline that is
    // already due, not the 0 that means no limit.
    if (state.value(u"total_ms"_qs).toInteger() > 0) {
        const qint64 clock_end =
            started + state.value(u"left_ms"_qs).toObject().value(key(turn)).toInteger();
        deadline = deadline == 0 ? clock_end : qMin(deadline, clock_end);
    }
    return deadline;
}

BombPlaneRules::Change refuse(const char* text) {
    return {QString::fromUtf8(text), {}, {}};
}

BombPlaneRules::Change place(QJsonObject state, qint64 player, const QJsonObject& payload,
                             qint64 now_ms) {
    if (state.value(u"phase"_qs).toString() != u"placing")
        return refuse("布阵阶段已经结束");
    QJsonObject planes = state.value(u"planes"_qs).toObject();
    // A layout is final once stored; sending another is refused, so the opponent's progress cannot
    // be answered with a new one.
    if (planes.contains(key(player)))
        return refuse("你已经完成布阵");
    const auto layout = parse_layout(payload.value(u"planes"_qs));
    if (!layout)
        return refuse("布阵数据无效");
    if (const QString error = BombPlaneRules::check_layout(*layout); !error.isEmpty())
        return {error, {}, {}};
    QJsonArray list;
    for (const Plane& plane : *layout)
        list.append(plane_json(plane));
    planes[key(player)] = list;
    state[u"planes"_qs] = planes;
    // The second layout starts the game. Both clocks begin full, since time spent placing is
    // bounded by its own deadline and not taken from them.
    if (planes.size() == 2) {
        state[u"phase"_qs] = u"playing"_qs;
        state[u"turn"_qs] = state.value(u"first"_qs);
        state[u"turn_started_ms"_qs] = now_ms;
        const qint64 total = state.value(u"total_ms"_qs).toInteger();
        state[u"left_ms"_qs] =
            QJsonObject{{key(player), total}, {key(other(state, player)), total}};
    }
    // The accepted move is rebuilt from the parsed planes, so other keys in the payload are not
    // passed on.
    return {{}, state, {{u"type"_qs, u"place"_qs}, {u"planes"_qs, list}}};
}

BombPlaneRules::Change shoot(QJsonObject state, qint64 player, const QJsonObject& payload,
                             qint64 now_ms) {
    if (state.value(u"phase"_qs).toString() != u"playing")
        return refuse("双方布阵完成后才能开炮");
    if (state.value(u"turn"_qs).toInteger() != player)
        return refuse("还没轮到你");
    const QJsonValue x = payload.value(u"x"_qs);
    const QJsonValue y = payload.value(u"y"_qs);
    if (!whole(x) || !whole(y) || x.toInteger() < 0 || x.toInteger() >= BombPlaneRules::SIDE ||
        y.toInteger() < 0 || y.toInteger() >= BombPlaneRules::SIDE)
        return refuse("请选择棋盘内的格子");
    const QPoint cell(int(x.toInteger()), int(y.toInteger()));
    QJsonArray shots = shots_by(state, player);
    // Besides refusing a wasted shot, this keeps the count of downed planes below right: a head
    // hit twice would count as two planes.
    for (const QJsonValue& shot : shots)
        if (shot[u"x"_qs].toInteger() == cell.x() && shot[u"y"_qs].toInteger() == cell.y())
            return refuse("这个格子已经打过了");
    const qint64 opponent = other(state, player);
    const QVector<Plane> targets = planes_of(planes_json(state, opponent));
    const QString result = result_at(targets, cell);
    const QJsonObject accepted{{u"type"_qs, u"shoot"_qs}, {u"x"_qs, cell.x()}, {u"y"_qs, cell.y()}};
    shots.append(QJsonObject{{u"x"_qs, cell.x()}, {u"y"_qs, cell.y()}, {u"result"_qs, result}});
    QJsonObject all = state.value(u"shots"_qs).toObject();
    all[key(player)] = shots;
    state[u"shots"_qs] = all;
    state[u"last"_qs] = QJsonObject{
        {u"by"_qs, player}, {u"x"_qs, cell.x()}, {u"y"_qs, cell.y()}, {u"result"_qs, result}};
    state[u"moves"_qs] = state.value(u"moves"_qs).toInteger() + 1;
    // Counts over the whole list, which already holds this shot. When the last head falls, the
    // game ends here and the turn does not pass on.
    int downed = 0;
    for (const QJsonValue& shot : shots)
        downed += shot[u"result"_qs].toString() == u"毁";
    if (downed >= BombPlaneRules::PLANES)
        return {{}, finish(state, player, u"destroyed"_qs), accepted};
    QJsonObject left = state.value(u"left_ms"_qs).toObject();
    // Must run before `turn` and `turn_started_ms` change: left_ms() takes the elapsed time off
    // only while the state still names this player as the one to move.
    left[key(player)] = left_ms(state, player, now_ms);
    state[u"left_ms"_qs] = left;
    state[u"turn"_qs] = opponent;
    state[u"turn_started_ms"_qs] = now_ms;
    return {{}, state, accepted};
}

} // namespace

// A plane is 10 cells: the head, five for the wings, one for the body and three for the tail. With
// the head at (4,0) facing "up", the wings are x 2 to 6 at y 1, the body is (4,2) and the tail is
// x 3 to 5 at y 3. The head has to stay first, as result_at() relies on it.
QVector<QPoint> BombPlaneRules::cells(const Plane& plane) {
    const QPoint forward = direction(plane.dir);
    if (forward.isNull())
        return {};
    // The facing turned by a quarter. Its sign does not matter, because the wings and the tail
    // reach equally far to both sides.
    const QPoint side(-forward.y(), forward.x());
    const QPoint head = plane.head;
    QVector<QPoint> out{head};
    for (int across = -2; across <= 2; ++across)
        out.append(head - forward + side * across);
    out.append(head - forward * 2);
    for (int across = -1; across <= 1; ++across)
        out.append(head - forward * 3 + side * across);
    return out;
}

QString BombPlaneRules::check_layout(const QVector<Plane>& planes) {
    if (planes.size() != PLANES)
        return u"需要摆放 3 架飞机"_qs;
    QSet<int> taken;
    for (const Plane& plane : planes) {
        const QVector<QPoint> body = cells(plane);
        if (body.isEmpty())
            return u"飞机方向无效"_qs;
        for (const QPoint& cell : body) {
            // The bounds come before the overlap test because the cell number is unique only on
            // the board: x = SIDE in row 0 would have the same number as x = 0 in row 1.
            if (cell.x() < 0 || cell.x() >= SIDE || cell.y() < 0 || cell.y() >= SIDE)
                return u"飞机超出了棋盘"_qs;
            if (taken.contains(cell.y() * SIDE + cell.x()))
                return u"飞机不能重叠"_qs;
            taken.insert(cell.y() * SIDE + cell.x());
        }
    }
    return {};
}

QJsonObject BombPlaneRules::start(const QList<qint64>& players, const QJsonObject& game_config,
                                  qint64 now_ms, quint32 seed) const {
    // An empty state tells the caller that no game can start. Two equal ids would share one entry
    // in each per-player map.
    if (players.size() != 2 || players[0] == players[1])
        return {};
    const QString first = game_config.value(u"first_player"_qs).toString();
    // For RANDOM the lowest bit of the seed decides: 7 lets the second player begin, 8 the first.
    // Any other text, or none, lets the first player begin.
    const qint64 starter = first == u"GUEST_FIRST"                  ? players[1]
                           : first == u"RANDOM" && (seed & 1u) != 0 ? players[1]
                                                                    : players[0];
    const qint64 place_ms = limit_ms(game_config, u"place_time_sec"_qs);
    return {{u"phase"_qs, u"placing"_qs},
            {u"players"_qs, QJsonArray{players[0], players[1]}},
            {u"first"_qs, starter},
            {u"place_ms"_qs, place_ms},
            {u"total_ms"_qs, limit_ms(game_config, u"total_time_sec"_qs)},
            {u"move_ms"_qs, limit_ms(game_config, u"move_time_sec"_qs)},
            {u"place_deadline_ms"_qs, place_ms > 0 ? now_ms + place_ms : 0},
            {u"planes"_qs, QJsonObject()},
            {u"shots"_qs, QJsonObject()},
            {u"turn"_qs, 0},
            {u"moves"_qs, 0},
            {u"winner"_qs, 0}};
}

BombPlaneRules::Change BombPlaneRules::apply(const QJsonObject& state, qint64 player,
                                             const QJsonObject& payload, qint64 now_ms) const {
    // Comes first because place() and shoot() take the player's membership for granted when they
    // look up the opponent.
    if (!is_player(state, player))
        return refuse("你不在这场对局中");
    if (finished(state))
        return refuse("对局已经结束");
    const QString type = payload.value(u"type"_qs).toString();
    if (type == u"place")
        return place(state, player, payload, now_ms);
    if (type == u"shoot")
        return shoot(state, player, payload, now_ms);
    return refuse("无法识别的操作");
}

QJsonObject BombPlaneRules::advance(const QJsonObject& state, qint64 now_ms) const {
    const QString phase = state.value(u"phase"_qs).toString();
    if (phase == u"placing") {
        const qint64 deadline = state.value(u"place_deadline_ms"_qs).toInteger();
        // A deadline is due at its exact millisecond. Until then the state is returned unchanged.
        if (deadline <= 0 || now_ms < deadline)
            return state;
        const QJsonObject planes = state.value(u"planes"_qs).toObject();
        const QJsonArray players = state.value(u"players"_qs).toArray();
        if (planes.isEmpty())
            return finish(state, 0, u"place_timeout"_qs);
        // At most one player can have placed here, since the second layout would have ended this
        // phase. That player wins; if nobody placed, the game above is a draw.
        const qint64 placed = planes.contains(key(players[0].toInteger())) ? players[0].toInteger()
                                                                           : players[1].toInteger();
        return finish(state, placed, u"place_timeout"_qs);
    }
    const qint64 deadline = move_deadline(state);
    if (phase != u"playing" || deadline <= 0 || now_ms < deadline)
        return state;
    // The player whose turn ran out loses, whichever of the move limit and the clock ended first.
    return finish(state, other(state, state.value(u"turn"_qs).toInteger()), u"timeout"_qs);
}

qint64 BombPlaneRules::deadline_ms(const QJsonObject& state) const {
    const QString phase = state.value(u"phase"_qs).toString();
    if (phase == u"placing")
        return state.value(u"place_deadline_ms"_qs).toInteger();
    // Gives 0 for a finished game too, so 0 means there is nothing to wait for.
    return move_deadline(state);
}

bool BombPlaneRules::finished(const QJsonObject& state) const {
    return state.value(u"phase"_qs).toString() == u"finished";
}

// Empty while the game runs, so a caller can tell "not decided" from a draw, which gives "draw" to
// both players.
QHash<qint64, QString> BombPlaneRules::outcome(const QJsonObject& state) const {
    QHash<qint64, QString> out;
    if (!finished(state))
        return out;
    const qint64 winner = state.value(u"winner"_qs).toInteger();
    for (const QJsonValue& id : state.value(u"players"_qs).toArray())
        out.insert(id.toInteger(), winner == 0                ? u"draw"_qs
                                   : id.toInteger() == winner ? u"win"_qs
                                                              : u"loss"_qs);
    return out;
}

QString BombPlaneRules::reason(const QJsonObject& state) const {
    return finished(state) ? state.value(u"reason"_qs).toString() : QString();
}

QJsonObject BombPlaneRules::view(const QJsonObject& state, qint64 player, qint64 now_ms) const {
    if (!is_player(state, player))
        return {};
    const qint64 opponent = other(state, player);
    const bool over = finished(state);
    const QJsonObject planes = state.value(u"planes"_qs).toObject();
    // Shows the opponent's planes whose head this player has hit. Heads never share a cell, so
    // each such shot matches one plane; other hits reveal only their own result.
    QJsonArray downed;
    const QVector<Plane> theirs = planes_of(planes_json(state, opponent));
    for (const QJsonValue& shot : shots_by(state, player))
        if (shot[u"result"_qs].toString() == u"毁")
            for (const Plane& plane : theirs)
                if (plane.head ==
                    QPoint(int(shot[u"x"_qs].toInteger()), int(shot[u"y"_qs].toInteger())))
                    downed.append(plane_json(plane));
    QJsonObject view{
        {u"phase"_qs, state.value(u"phase"_qs)},
        {u"me"_qs, player},
        {u"opponent"_qs, opponent},
        {u"first"_qs, state.value(u"first"_qs)},
        {u"turn"_qs, state.value(u"turn"_qs)},
        {u"placed"_qs, planes.contains(key(player))},
        {u"opponent_placed"_qs, planes.contains(key(opponent))},
        {u"my_planes"_qs, planes_json(state, player)},
        {u"my_shots"_qs, shots_by(state, player)},
        {u"their_shots"_qs, shots_by(state, opponent)},
        {u"downed"_qs, downed},
        {u"last"_qs, state.value(u"last"_qs)},
        {u"moves"_qs, state.value(u"moves"_qs)},
        {u"now_ms"_qs, now_ms},
        {u"place_time_sec"_qs, state.value(u"place_ms"_qs).toInteger() / 1000},
        {u"total_time_sec"_qs, state.value(u"total_ms"_qs).toInteger() / 1000},
        {u"move_time_sec"_qs, state.value(u"move_ms"_qs).toInteger() / 1000},
        {u"place_deadline_ms"_qs,
         state.value(u"phase"_qs) == u"placing"_qs ? state.value(u"place_deadline_ms"_qs) : 0},
        {u"move_deadline_ms"_qs, move_deadline(state)},
    };
    // The clocks are worked out for `now_ms`, which is sent along in the view, so they hold for
    // that moment only.
    if (state.value(u"total_ms"_qs).toInteger() > 0 && !over)
        view[u"clock_ms"_qs] = QJsonObject{{u"me"_qs, left_ms(state, player, now_ms)},
                                           {u"opponent"_qs, left_ms(state, opponent, now_ms)}};
    if (over) {
        view[u"winner"_qs] = state.value(u"winner"_qs);
        view[u"reason"_qs] = state.value(u"reason"_qs);
        view[u"result"_qs] = outcome(state).value(player);
        // The opponent's whole layout goes out only once the game is over; before that, a view
        // tells no more than `opponent_placed`, the shot results and the downed planes.
        view[u"opponent_planes"_qs] = planes_json(state, opponent);
    }
    return view;
}

// Both the id and the version must match, otherwise the result is null. The rules object is static
// and holds no game, so all games share it and the caller must not delete it.
const GameRules* find_rules(const QString& game_id, int rules_version) {
    static const BombPlaneRules bomb_plane;
    if (game_id == bomb_plane.game_id() && rules_version == bomb_plane.rules_version())
        return &bomb_plane;
    return nullptr;
}
