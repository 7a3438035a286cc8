// 100 bomb_plane matches at once: 200 scripted players register, pair up in
// rooms, place their planes and shoot cells in their own random order until
// one side has downed all three planes. Each player fetches its snapshot
// after its own command and after every push, and moves when it is its turn.
// Reports commands per second and the command latency from posting until
// both players' snapshots show the new revision; checks every match finished
// and was counted once.
#include "common/event_wait.h"
#include "match_client.h"
#include "service_harness.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QPoint>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// Limit of one wait, not of the whole run: registration, the opening of the event sockets, the
// rooms and the matches each get it anew.
constexpr int DEADLINE_MS = 240'000;
constexpr int SIDE = 10;

QElapsedTimer since_start;

// Microseconds since `main` started the timer. Posting and seeing are both timed on this one
// clock, so their difference is a latency.
qint64 now_us() {
    return since_start.nsecsElapsed() / 1000;
}

// Takes its own copy of the values, since it sorts them. The samples are in microseconds, the
// result in milliseconds, and no samples give 0.
double percentile(std::vector<qint64> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, rounded by the added half: 200 samples at p 0.99 give 197.51, so index 197,
    // and p 1.0 gives 199, the largest. The `min` keeps the index inside the vector.
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return double(values[index]) / 1000.0;
}

QJsonObject plane(int x, int y) {
    return {{QStringLiteral("x"), x},
            {QStringLiteral("y"), y},
            {QStringLiteral("dir"), QStringLiteral("up")}};
}

struct Game;

// One player's part in a match. Answers and pushes arrive later and hold a reference to it, so it
// must stay at its address while any can still come.
struct Side {
    Game* game = nullptr;
    MatchClient* client = nullptr;
    std::vector<QPoint> order; // the cells this side shoots, in its own random order
    size_t next = 0;
    // Newest revision taken from a snapshot. It goes out with each command as the view the move
    // was made from; -1 lets revision 0 count as new.
    qint64 seen = -1;
    qint64 acted = -1; // the revision this side last moved at
    bool sending = false;
    bool fetching = false;
    // Set when a fetch is asked for while one is under way. However many pushes arrive meanwhile,
    // they make one more fetch.
    bool fetch_again = false;
    bool done = false;
};

// Held by `unique_ptr` in `Run`, because its sides point back to it and callbacks keep pointers to
// it: growing the vector of games must not move it.
struct Game {
    QString room, match;
    Side sides[2];
    std::map<qint64, qint64> posted_us; // revision → when the command that made it was posted
    // How many of the two sides have seen a revision. Each side counts a revision once, so 2 means
    // both have.
    std::map<qint64, int> seen_by;
};

struct Run {
    std::vector<std::unique_ptr<MatchClient>> clients;
    std::vector<std::unique_ptr<Game>> games;
    std::vector<qint64> latencies_us;
    // What the current phase still waits for: players in registration and play, matches while
    // rooms are made. It must be set before the phase posts anything, as the answers count it
    // down.
    int pending = 0;
    int commands = 0;
    int refused = 0;

    bool wait(const char* phase) {
        const bool done = bench::wait_until([this] { return pending == 0; }, DEADLINE_MS);
        if (!done)
            std::fprintf(stderr, "match_load: %s did not finish in time\n", phase);
        return done;
    }
};

Run run;

// Declared ahead because play is a circle: a fetch leads through `act_on` to `send`, whose answer
// fetches again.
void fetch(Side& side);

// Posts one move made from the view at `side.seen`. `sending` stays set until the answer, so a
// side has at most one command under way.
void send(Side& side, const QJsonObject& payload) {
    side.sending = true;
    Game& game = *side.game;
    const qint64 posted = now_us();
    // Counted before posting, as the number is also part of the nonce: with the player's id in
    // front, no two commands of a run share one. Refused commands stay in the count.
    ++run.commands;
    side.client->post(
        QStringLiteral("command"),
        {{QStringLiteral("room_id"), game.room},
         {QStringLiteral("match_id"), game.match},
         {QStringLiteral("revision"), side.seen},
         {QStringLiteral("nonce"), QStringLiteral("%1-%2").arg(side.client->id).arg(run.commands)},
         {QStringLiteral("payload"), payload}},
        [&side, posted](int, const QJsonObject& answer) {
            side.sending = false;
            // Two moves made from one view: the later one is refused and made
            // again from the next snapshot.
            if (answer.contains(QStringLiteral("error")))
                ++run.refused;
            else
                side.game->posted_us[answer.value(QStringLiteral("revision")).toInteger()] = posted;
            // Fetched after a refusal too, since the next snapshot is what lets the side move
            // again. `sending` is already cleared, or `act_on` would ignore that snapshot.
            fetch(side);
        });
}

// Notes that a side's view has reached `revision`, and takes a latency sample when it is the
// second side to get there.
void saw(Side& side, qint64 revision) {
    Game& game = *side.game;
    // A snapshot may skip revisions, and it shows the skipped ones as well: from 4 to 7, the side
    // counts for 5, 6 and 7. A repeated or older revision counts for nothing. A revision without a
    // recorded posting time gives no sample.
    for (qint64 r = side.seen + 1; r <= revision; ++r)
        if (++game.seen_by[r] == 2 && game.posted_us.count(r))
            run.latencies_us.push_back(now_us() - game.posted_us[r]);
    side.seen = std::max(side.seen, revision);
}

// Makes at most one move per revision. Call it after `saw`, because `send` passes on `side.seen`,
// not the revision given here.
void act_on(Side& side, const QJsonObject& view, qint64 revision) {
    const QString phase = view.value(QStringLiteral("phase")).toString();
    if (phase == u"finished") {
        // Later pushes can bring the finished snapshot again; `done` makes each side lower
        // `pending` just once.
        if (!side.done) {
            side.done = true;
            --run.pending;
        }
        return;
    }
    // While a command is under way the revision is not marked as acted on, so the fetch after its
    // answer can still move at it.
    if (side.sending || revision <= side.acted)
        return;
    side.acted = revision;
    if (phase == u"placing" && !view.value(QStringLiteral("placed")).toBool()) {
        // Both sides place the same three planes; the matches differ by their shooting orders.
        send(side, {{QStringLiteral("type"), QStringLiteral("place")},
                    {QStringLiteral("planes"), QJsonArray{plane(2, 0), plane(7, 0), plane(2, 5)}}});
        return;
    }
    if (phase == u"playing" && view.value(QStringLiteral("turn")).toInteger() == side.client->id &&
        side.next < side.order.size()) {
        // The cell is used up as it is sent, so a side never sends the same cell twice.
        const QPoint cell = side.order[side.next++];
        send(side, {{QStringLiteral("type"), QStringLiteral("shoot")},
                    {QStringLiteral("x"), cell.x()},
                    {QStringLiteral("y"), cell.y()}});
    }
}

void fetch(Side& side) {
    if (side.fetching) {
        side.fetch_again = true;
        return;
    }
    side.fetching = true;
    side.client->post(
        QStringLiteral("snapshot"), {{QStringLiteral("room_id"), side.game->room}},
        [&side](int, const QJsonObject& answer) {
            side.fetching = false;
            // An error or a snapshot of another match is left out, so its revision cannot mix with
            // this match's counts.
            if (!answer.contains(QStringLiteral("error")) &&
                answer.value(QStringLiteral("id")).toString() == side.game->match) {
                const qint64 revision = answer.value(QStringLiteral("revision")).toInteger();
                // `saw` comes first: it raises `side.seen`, which a command sent by `act_on`
                // carries as its revision.
                saw(side, revision);
                act_on(side, answer.value(QStringLiteral("snapshot")).toObject(), revision);
            }
            if (side.fetch_again) {
                side.fetch_again = false;
                fetch(side);
            }
        });
}

bool publish(ServiceHarness& service) {
    QTemporaryDir source;
    QFile pack(source.filePath(QStringLiteral("bomb_plane.pck")));
    QFile meta(source.filePath(QStringLiteral("bomb_plane.json")));
    if (!pack.open(QIODevice::WriteOnly) || !meta.open(QIODevice::WriteOnly))
        return false;
    pack.write("qres bomb_plane package");
    meta.write(R"({"name":"炸飞机","version_code":1,"rules_version":1,"max_players":2,)"
               R"("min_players":2})");
    // Closing writes out what is still buffered, before the publish command is given the package's
    // path.
    pack.close();
    meta.close();
    return service.command({QStringLiteral("publish"), service.dir(), pack.fileName()}).exit_code ==
           0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addOption({QStringLiteral("matches"), QStringLiteral("concurrent matches"),
                       QStringLiteral("n"), QStringLiteral("100")});
    options.addHelpOption();
    options.process(app);
    const int matches = options.value(QStringLiteral("matches")).toInt();
    // Text that is not a number becomes 0 in `toInt`, so it is refused here too.
    if (matches < 1 || matches > 500) {
        std::fprintf(stderr, "match_load: matches must be 1 to 500\n");
        return 2;
    }
    since_start.start();

    const int players = 2 * matches;
    ServiceHarness service;
    // Every player comes from this one address: lift its limit of event sockets.
    QString error = service.start();
    if (error.isEmpty()) {
        // The limit is set between two starts. `error` then holds the result of the second one, so
        // the check below covers both.
        service.stop();
        service.set_setting(QStringLiteral("max_event_sockets_per_address"), players);
        error = service.start();
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "match_load: %s\n", qPrintable(error));
        return 1;
    }
    if (!publish(service)) {
        std::fprintf(stderr, "match_load: cannot publish bomb_plane\n");
        return 1;
    }
    for (int i = 0; i < players; ++i)
        run.clients.push_back(std::make_unique<MatchClient>(service.endpoint(), service.tls()));

    run.pending = players;
    for (int i = 0; i < players; ++i) {
        MatchClient* c = run.clients[size_t(i)].get();
        // Each step needs the answer before it: the token from `register`, then the profile, then
        // the player's own id from `state`. Player 7 becomes `duel_0007`, and avatars run from 1
        // to 8.
        c->post(QStringLiteral("register"),
                {{QStringLiteral("username"),
                  QStringLiteral("duel_%1").arg(i, 4, 10, QLatin1Char('0'))},
                 {QStringLiteral("password"), QStringLiteral("secret%1").arg(i)}},
                [c, i](int, const QJsonObject& body) {
                    c->token = body.value(QStringLiteral("token")).toString();
                    c->post(
                        QStringLiteral("profile"),
                        {{QStringLiteral("nickname"), QStringLiteral("玩家%1").arg(i)},
                         {QStringLiteral("avatar"), 1 + i % 8}},
                        [c](int, const QJsonObject&) {
                            c->post(QStringLiteral("state"), {}, [c](int, const QJsonObject& s) {
                                c->id =
                                    s.value(QStringLiteral("me"))[QStringLiteral("id")].toInteger();
                                // `pending` falls once the socket has been asked for, not once it
                                // is open, hence the second wait on `events_open` below.
                                c->open_events();
                                --run.pending;
                            });
                        });
                });
    }
    if (!run.wait("registration") ||
        !bench::wait_until(
            [] {
                return std::all_of(run.clients.begin(), run.clients.end(),
                                   [](const auto& c) { return c->events_open; });
            },
            DEADLINE_MS)) {
        std::fprintf(stderr, "match_load: set-up failed\n");
        return 1;
    }

    // Rooms: the even player hosts, the odd one joins and gets ready.
    run.pending = matches;
    for (int m = 0; m < matches; ++m) {
        auto game = std::make_unique<Game>();
        Game* g = game.get();
        for (int s = 0; s < 2; ++s) {
            Side& side = g->sides[s];
            side.game = g;
            // Match 3 is played by players 6 and 7.
            side.client = run.clients[size_t(2 * m + s)].get();
            for (int y = 0; y < SIDE; ++y)
                for (int x = 0; x < SIDE; ++x)
                    side.order.emplace_back(x, y);
            // A fixed seed for each player, from 1 up: the orders differ between players but
            // repeat from run to run.
            QRandomGenerator shuffle(quint32(2 * m + s + 1));
            std::shuffle(side.order.begin(), side.order.end(), shuffle);
        }
        run.games.push_back(std::move(game));
        MatchClient* host = g->sides[0].client;
        MatchClient* guest = g->sides[1].client;
        // Nested because the guest can join only with the room id from the host's answer. Only the
        // guest's last answer lowers `pending`, once per match.
        host->post(QStringLiteral("create"),
                   {{QStringLiteral("game_id"), QStringLiteral("bomb_plane")},
                    {QStringLiteral("rules"), 1}},
                   [g, host, guest](int, const QJsonObject& created) {
                       g->room = created.value(QStringLiteral("id")).toString();
                       guest->post(
                           QStringLiteral("join"),
                           {{QStringLiteral("room_id"), g->room}, {QStringLiteral("rules"), 1}},
                           [g, guest](int, const QJsonObject&) {
                               guest->post(QStringLiteral("ready"),
                                           {{QStringLiteral("room_id"), g->room},
                                            {QStringLiteral("match_id"), QString()},
                                            {QStringLiteral("selection"), 0},
                                            {QStringLiteral("ready"), true}},
                                           [](int, const QJsonObject&) { --run.pending; });
                           });
                   });
    }
    if (!run.wait("rooms"))
        return 1;
    // Drops what set-up counted, so that the final check compares failures and refusals of the
    // play phase alone.
    for (auto& c : run.clients)
        c->failures = 0;

    QElapsedTimer play;
    play.start();
    run.pending = players;
    for (auto& game : run.games) {
        Game* g = game.get();
        for (Side& side : g->sides)
            side.client->pushed = [&side] {
                // Pushes that come before the match id is known are ignored; the first fetch of
                // both sides, below, makes up for them.
                if (!side.game->match.isEmpty())
                    fetch(side);
            };
        g->sides[0].client->post(
            QStringLiteral("start"),
            {{QStringLiteral("room_id"), g->room}, {QStringLiteral("match_id"), QString()}},
            [g](int, const QJsonObject&) {
                g->sides[0].client->post(
                    QStringLiteral("state"), {}, [g](int, const QJsonObject& s) {
                        g->match =
                            s.value(QStringLiteral("room"))[QStringLiteral("match_id")].toString();
                        // Sets play going. From here on, pushes and the answers to commands bring
                        // every further fetch.
                        for (Side& side : g->sides)
                            fetch(side);
                    });
            });
    }
    // A timeout does not return at once: the figures are still printed, and `finished` fails the
    // run at the end.
    const bool finished = run.wait("matches");
    const double play_s = double(play.elapsed()) / 1000.0;

    int failures = 0, reopens = 0;
    for (auto& c : run.clients) {
        failures += c->failures;
        reopens += c->reopens;
    }
    const qint64 finished_rooms =
        service.sql_value(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE phase = 'FINISHED'"))
            .toLongLong();
    // Each match adds one result to both of its players, so 100 matches must give exactly 200; a
    // result counted twice or lost shows here.
    const qint64 counted =
        service.sql_value(QStringLiteral("SELECT SUM(wins + losses + draws) FROM users"))
            .toLongLong();

    std::printf("machine: %d cores\n", QThread::idealThreadCount());
    std::printf("matches %d, players %d, commands %d (refused as stale %d)\n", matches, players,
                run.commands, run.refused);
    std::printf("play phase: %.2f s = %.0f commands/s\n", play_s, double(run.commands) / play_s);
    std::printf("command → both snapshots: %zu samples, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                run.latencies_us.size(), percentile(run.latencies_us, 0.5),
                percentile(run.latencies_us, 0.99), percentile(run.latencies_us, 1.0));
    std::printf("rooms finished %lld of %d, results counted %lld of %d, failed actions %d, "
                "event sockets reopened %d\n",
                finished_rooms, matches, counted, 2 * matches, failures, reopens);
    // Refused commands are allowed, but the clients' failures must equal them in number. Reopened
    // sockets are reported without changing the outcome.
    const bool ok =
        finished && finished_rooms == matches && counted == 2 * matches && failures == run.refused;
    std::printf("%s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}
