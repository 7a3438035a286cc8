/*
 * Builds fixture data in memory and pairs it with the views that show it. Each stage first gives
 * the `Main` a signed-in snapshot without contacts, adds the records of its own view and then goes
 * there, so the view opens on data that is already in place. The leaderboard runs the other way
 * round, because entering it starts a request whose outcome has to be replaced. All values derive
 * from an index or a constant, so two runs stage the same pages.
 */
#include "pages.h"
#include "staging.h"

#include "main/account/profile_screens.h"
#include "main/main.h"
#include "packages/packages.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

namespace {

// The stage name "home, 20 catalog cards" spells this number out, so change both together.
constexpr int CATALOG_GAMES = 20;
// A fixed day, so that the time column mixes clock times and dates alike on every run.
constexpr qint64 LATEST_STAMP = 1798000000;

// Indexed modulo its size, so longer lists repeat the names: with twelve entries, row 12 starts
// again at the first.
const QStringList NICKNAMES = {u"阿泽"_qs,       u"Mia"_qs,  u"小安"_qs, u"飞行员老王"_qs,
                               u"Kenji"_qs,      u"糖糖"_qs, u"北风"_qs, u"Lucas"_qs,
                               u"一只小熊猫"_qs, u"Nora"_qs, u"海盐"_qs, u"阿杰"_qs};

// Id 1 is also what `friend_record` writes as the sender of the user's own messages; friends start
// at 100, so the ids cannot clash.
QJsonObject me() {
    return {{u"id"_qs, 1},     {u"username"_qs, u"xiaoan"_qs}, {u"nickname"_qs, u"小安"_qs},
            {u"avatar"_qs, 2}, {u"avatar_hash"_qs, QString()}, {u"short_id"_qs, u"123456"_qs}};
}

QJsonObject signed_in_state() {
    return {{u"me"_qs, me()},
            {u"room"_qs, QJsonObject()},
            {u"contacts"_qs, QJsonArray()},
            {u"system"_qs, QJsonObject{{u"unread"_qs, 1},
                                       {u"can_publish"_qs, false},
                                       {u"preview"_qs, u"欢迎来到 Zorvik"_qs},
                                       {u"stamp"_qs, LATEST_STAMP - 90000}}},
            {u"online_summary"_qs,
             QJsonObject{
                 {u"wins"_qs, 30}, {u"losses"_qs, 20}, {u"draws"_qs, 2}, {u"best_streak"_qs, 6}}}};
}

// The first game has its own id and name, the rest are numbered: i = 1 gives `game_1`, named as
// number 2. `max_players` cycles through 2, 3 and 4, so it never drops below `min_players`.
QJsonObject game(int i) {
    return {{u"id"_qs, i == 0 ? u"bomb_plane"_qs : u"game_%1"_qs.arg(i)},
            {u"name"_qs, i == 0 ? u"炸飞机"_qs : u"第 %1 款游戏"_qs.arg(i + 1)},
            {u"max_players"_qs, 2 + i % 3},
            {u"min_players"_qs, 2},
            {u"rules_version"_qs, 1},
            {u"size"_qs, 1048576 * (1 + i)}};
}

void home(Main& main) {
    main.set_state(signed_in_state());
    QJsonArray games;
    for (int i = 0; i < CATALOG_GAMES; ++i)
        games << game(i);
    // The catalog belongs to the packages and not to the snapshot, so `set_state` does not fill
    // it.
    main.packs()->catalog = {{u"games"_qs, games}};
    main.go(u"home"_qs);
}

// Varies the rows by index so that a list holds many kinds at once. `latest` falls as i grows
// (2000 down to 10 for 200 friends), which matches the array order. Every fifth preview is empty,
// every third friend is online, and odd rows were sent by the user. Only multiples of 7 can have
// unread messages: 7 gives 7, 126 gives 6, and 0 gives none.
QJsonObject friend_record(int i, int friends) {
    return {{u"id"_qs, 100 + i},
            {u"nickname"_qs, NICKNAMES[i % NICKNAMES.size()] + QString::number(i)},
            {u"avatar"_qs, i % 8 + 1},
            {u"avatar_hash"_qs, QString()},
            {u"accepted"_qs, true},
            {u"sender"_qs, i % 2 ? 1 : 100 + i},
            {u"unread"_qs, i % 7 == 0 ? i % 120 : 0},
            {u"latest"_qs, 10 * (friends - i)},
            {u"preview"_qs, i % 5 == 4 ? QString() : u"最近一条消息的预览文字，第 %1 条"_qs.arg(i)},
            {u"stamp"_qs, LATEST_STAMP - 1800 * i},
            {u"presence"_qs, i % 3 ? u"离线"_qs : u"在线"_qs},
            {u"note"_qs, QString()}};
}

void messages(Main& main, int friends) {
    main.set_state(signed_in_state());
    QJsonArray contacts;
    for (int i = 0; i < friends; ++i)
        contacts << friend_record(i, friends);
    // Has to follow `set_state`, whose snapshot carries an empty contact list.
    main.set_state_value(u"contacts"_qs, contacts);
    main.go(u"messages"_qs);
}

// A new message from the friend in the middle of the list, its place kept.
void new_message(Main& main, int round) {
    // JSON values are copies, so the changed record goes back into the array and the array back
    // into the state; without both steps the view would show no change.
    QJsonArray contacts = main.state().value(u"contacts"_qs).toArray();
    const int at = int(contacts.size()) / 2;
    QJsonObject person = contacts[at].toObject();
    person[u"preview"_qs] = u"新消息 %1"_qs.arg(round);
    // Stays within 1 to 50, so the contact always has unread messages: round 49 gives 50, round 50
    // gives 1.
    person[u"unread"_qs] = 1 + round % 50;
    contacts[at] = person;
    main.set_state_value(u"contacts"_qs, contacts);
}

// One page of a believable ranking: wins fall as the position grows.
QJsonObject ranking(int size) {
    QJsonArray players;
    for (int i = 0; i < size; ++i) {
        const int position = i + 1;
        // Position 1 has 63 wins and position 63 has 1; from there on the floor of 1 holds, which
        // the page of 300 players needs. `total` adds 3 to 25 games, so it is always above `wins`.
        const int wins = std::max(1, 64 - position);
        players << QJsonObject{{u"position"_qs, position},
                               {u"id"_qs, 100 + position},
                               {u"nickname"_qs, NICKNAMES[i % NICKNAMES.size()]},
                               {u"avatar"_qs, i % 8 + 1},
                               {u"avatar_hash"_qs, QString()},
                               {u"wins"_qs, wins},
                               {u"total"_qs, wins + (position * 7) % 23 + 3}};
    }
    return {{u"mine"_qs, QJsonObject{{u"position"_qs, 17}, {u"wins"_qs, 12}, {u"total"_qs, 20}}},
            {u"players"_qs, players},
            {u"has_more"_qs, true}};
}

// Entering the view asks for the rankings; that request fails at once (no
// service), and then the page of the fixture takes its place.
void leaderboard(Main& main, int size) {
    main.set_state(signed_in_state());
    main.go(u"leaderboard"_qs);
    // Gives the failing request time to finish; an answer arriving after the lines below could
    // overwrite the fixture.
    Staging::settle(300);
    ProfileScreens::State& page = main.flows().profile->state();
    page.rank_offset = 0;
    page.rank_data = ranking(size);
    page.rank_error.clear();
    // The fields were assigned directly through the reference, so the page is drawn again
    // explicitly.
    main.render();
}

void profile(Main& main) {
    main.set_state(signed_in_state());
    main.go(u"profile"_qs);
}

} // namespace

// The benchmark leaves the staged view and comes back through `view`, so that field must equal the
// name the stage passes to `go`. `--view` matches the start of `name`.
std::vector<ViewStage> view_stages() {
    // The size is captured by value because the returned function is called after this one has
    // ended.
    const auto messages_of = [](int friends) {
        return [friends](Main& main) { messages(main, friends); };
    };
    const auto leaderboard_of = [](int size) {
        return [size](Main& main) { leaderboard(main, size); };
    };
    // Stages that leave out `change` get an empty function, and the benchmark then skips the
    // re-render after a change. The sizes in the names are plain text, including the 30 beside
    // `RANK_PAGE_SIZE`.
    return {{u"home, 20 catalog cards"_qs, u"home"_qs, home},
            {u"messages, 200 contacts"_qs, u"messages"_qs, messages_of(200),
             u"one contact changed"_qs, new_message},
            {u"messages, 2000 contacts"_qs, u"messages"_qs, messages_of(2000),
             u"one contact changed"_qs, new_message},
            {u"leaderboard, 30 players"_qs, u"leaderboard"_qs,
             leaderboard_of(ProfileScreens::RANK_PAGE_SIZE)},
            {u"leaderboard, 300 players"_qs, u"leaderboard"_qs, leaderboard_of(300)},
            {u"profile"_qs, u"profile"_qs, profile}};
}
