// 200 users register, hold their event sockets, pair up as friends and send
// 20 messages each (every fifth one retried with the same nonce). Checks that
// every message is stored exactly once and every user got a push for each
// message of its conversation; reports throughput and action latencies.
// With --instances 1,2,4 (and ZORVIK_TEST_POSTGRES naming a PostgreSQL
// cluster) it runs once per count of instances on one database, the users
// spread over the instances so that partners sit on different ones.
#include "common/event_wait.h"
#include "load_client.h"
#include "service_harness.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Applies to each wait of a phase, not to the run as a whole.
constexpr int DEADLINE_MS = 180'000;

// Gives 32 hex digits, 16 for the sender and 16 for the message: sender 26 and n = 5 give
// 000000000000001a0000000000000005. The same pair always gives the same nonce, and no two messages
// of a run share one.
QString nonce_for(qint64 sender, int n) {
    return QStringLiteral("%1%2")
        .arg(sender, 16, 16, QLatin1Char('0'))
        .arg(n, 16, 16, QLatin1Char('0'));
}

// Takes microseconds and returns milliseconds, using the nearest rank without interpolation. For
// 4800 values, p = 0.99 gives 0.99 * 4799 + 0.5 = 4751.51, so index 4751; p = 1.0 gives the last
// value. The vector is taken by value because it is sorted here.
double percentile(std::vector<qint64> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return double(values[index]) / 1000.0;
}

// The clients and the count of chains still running in the current phase. A phase sets `pending`
// before its first post, and each chain lowers it once, in its last callback.
struct Run {
    std::vector<std::unique_ptr<LoadClient>> clients;
    int pending = 0;

    bool wait(const char* phase) {
        const bool done = bench::wait_until([this] { return pending == 0; }, DEADLINE_MS);
        if (!done)
            std::fprintf(stderr, "service_load: %s did not finish in time\n", phase);
        return done;
    }
};

// Sends message `n` of `client`, then the next one; a retry of every fifth.
void send_chain(Run& run, LoadClient* client, int n, int total) {
    // Past the last message, the chain reports itself finished, once per client.
    if (n > total) {
        --run.pending;
        return;
    }
    const QJsonObject body{{QStringLiteral("peer"), client->partner},
                           {QStringLiteral("body"), QStringLiteral("第 %1 条").arg(n)},
                           {QStringLiteral("nonce"), nonce_for(client->id, n)}};
    // The next message is posted only from the answer to this one, so each client has one send in
    // flight and its messages go out in order. The status is ignored here: `LoadClient` counts
    // failures, and the chain must reach its end for `pending` to fall to 0.
    client->post(QStringLiteral("send"), body,
                 [&run, client, n, total, body](int, const QJsonObject&) {
                     // The retry waits for the first answer and reuses the captured body, nonce
                     // included. With 20 messages, numbers 5, 10, 15 and 20 are repeated, so a
                     // client posts 24 actions.
                     if (n % 5 == 0)
                         client->post(QStringLiteral("send"), body,
                                      [&run, client, n, total](int, const QJsonObject&) {
                                          send_chain(run, client, n + 1, total);
                                      });
                     else
                         send_chain(run, client, n + 1, total);
                 });
}

} // namespace

// Runs the phases in a fixed order, as each needs the results of the one before: tokens and ids
// from registration, then event sockets, friendships, and the measured sending. `count` must be
// even, since users are paired by neighbouring index. Returns 0 if the checks hold and 1
// otherwise.
int run_load(int instance_count, int count, int messages) {
    std::vector<std::unique_ptr<ServiceHarness>> instances;
    instances.push_back(std::make_unique<ServiceHarness>());
    // The reference stays valid as the vector grows, because the vector holds pointers to the
    // harnesses.
    ServiceHarness& service = *instances.front();
    // Every simulated user comes from this one address: lift the limits per address.
    QString error = service.start();
    if (error.isEmpty()) {
        // The settings are written between a stop and a start, so the second start runs with them.
        // A limit of `count` leaves room for one registration and one socket per user.
        service.stop();
        service.set_setting(QStringLiteral("registrations_per_hour"), count);
        service.set_setting(QStringLiteral("max_event_sockets_per_address"), count);
        error = service.start();
    }
    // With one instance the loop does not run; the first error ends it.
    while (error.isEmpty() && int(instances.size()) < instance_count) {
        instances.push_back(std::make_unique<ServiceHarness>());
        error = instances.back()->start_beside(service);
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "service_load: %s\n", qPrintable(error));
        return 1;
    }
    // Declared after the instances and so destroyed before them: the clients go while their
    // services still exist.
    Run run;
    for (int i = 0; i < count; ++i) {
        // Neighbours get different instances whenever there is more than one: with three, users 2
        // and 3 sit on instances 2 and 0.
        const ServiceHarness& via = *instances[size_t(i) % instances.size()];
        run.clients.push_back(std::make_unique<LoadClient>(via.endpoint(), via.tls()));
    }

    QElapsedTimer phase;
    phase.start();
    run.pending = count;
    // Each user runs register, profile and state one after the other, because the later two need
    // the token. A failed step does not stop the chain; it shows up in the failure count at the
    // end.
    for (int i = 0; i < count; ++i) {
        LoadClient* c = run.clients[size_t(i)].get();
        c->post(
            QStringLiteral("register"),
            {{QStringLiteral("username"),
              QStringLiteral("load_%1").arg(i, 4, 10, QLatin1Char('0'))},
             {QStringLiteral("password"), QStringLiteral("secret%1").arg(i)}},
            [&run, c, i](int, const QJsonObject& body) {
                c->token = body.value(QStringLiteral("token")).toString();
                c->post(
                    QStringLiteral("profile"),
                    {{QStringLiteral("nickname"), QStringLiteral("玩家%1").arg(i)},
                     {QStringLiteral("avatar"), 1 + i % 8}},
                    [&run, c](int, const QJsonObject&) {
                        c->post(QStringLiteral("state"), {}, [&run, c](int, const QJsonObject& s) {
                            // The service assigns the id; pairing and the nonces depend on it.
                            c->id = s.value(QStringLiteral("me"))[QStringLiteral("id")].toInteger();
                            --run.pending;
                        });
                    });
            });
    }
    if (!run.wait("registration"))
        return 1;
    const double register_s = double(phase.elapsed()) / 1000.0;

    // The sockets can open only now, because their request carries the token.
    for (auto& c : run.clients)
        c->open_events();
    if (!bench::wait_until(
            [&run] {
                return std::all_of(run.clients.begin(), run.clients.end(),
                                   [](const auto& c) { return c->events_open; });
            },
            DEADLINE_MS)) {
        std::fprintf(stderr, "service_load: not every event socket opened\n");
        return 1;
    }

    // One chain per pair, so 200 users give 100.
    run.pending = count / 2;
    for (int i = 0; i < count; i += 2) {
        LoadClient* a = run.clients[size_t(i)].get();
        LoadClient* b = run.clients[size_t(i + 1)].get();
        a->partner = b->id;
        b->partner = a->id;
        a->post(QStringLiteral("request"), {{QStringLiteral("peer"), b->id}},
                [&run, a, b](int, const QJsonObject&) {
                    // Posted from the answer to the request, so that the request has been handled
                    // before the partner accepts it.
                    b->post(QStringLiteral("accept"), {{QStringLiteral("peer"), a->id}},
                            [&run](int, const QJsonObject&) { --run.pending; });
                });
    }
    if (!run.wait("friend requests"))
        return 1;
    // Lets the pushes of the set-up arrive before the counted phase starts.
    const int settle_ms = 500;
    // The condition is never true, so this waits the full 500 ms while events are handled.
    bench::wait_until([] { return false; }, settle_ms);
    std::vector<int> pushes_before;
    for (auto& c : run.clients) {
        // `state_pushes` counts from the opening of the socket, so the check below works on the
        // difference from this value.
        pushes_before.push_back(c->state_pushes);
        // Leaves only the send phase in the latency figures. `failures` is not reset, so a failed
        // set-up action still fails the run.
        c->latencies_us.clear();
    }

    phase.restart();
    run.pending = count;
    for (auto& c : run.clients)
        send_chain(run, c.get(), 1, messages);
    if (!run.wait("sending"))
        return 1;
    const double send_s = double(phase.elapsed()) / 1000.0;

    // Each user sees a push for every message of its conversation, both ways.
    const int expected_pushes = 2 * messages;
    // Waits for at least the expected number, so extra pushes do no harm. With 20 messages each,
    // both partners need 40. A timeout does not end the run here: the report is still printed, and
    // `pushed` fails it at the end.
    const bool pushed = bench::wait_until(
        [&] {
            for (size_t i = 0; i < run.clients.size(); ++i)
                if (run.clients[i]->state_pushes - pushes_before[i] < expected_pushes)
                    return false;
            return true;
        },
        30'000);

    std::vector<qint64> latencies;
    int failures = 0, reopens = 0;
    for (auto& c : run.clients) {
        latencies.insert(latencies.end(), c->latencies_us.begin(), c->latencies_us.end());
        failures += c->failures;
        reopens += c->reopens;
    }
    const qint64 stored =
        service.sql_value(QStringLiteral("SELECT COUNT(*) FROM messages")).toLongLong();
    // Together the two counts tell the errors apart: a retry stored twice raises `stored` above
    // the expected 4000 and leaves `distinct` there, while a lost message lowers both.
    const qint64 distinct =
        service
            .sql_value(QStringLiteral(
                "SELECT COUNT(*) FROM (SELECT DISTINCT sender, nonce FROM messages) AS d"))
            .toLongLong();
    const qint64 expected = qint64(count) * messages;
    int short_pushes = 0;
    // Counted per user, so that the report tells how many missed pushes and not only that someone
    // did.
    for (size_t i = 0; i < run.clients.size(); ++i)
        if (run.clients[i]->state_pushes - pushes_before[i] < expected_pushes)
            ++short_pushes;

    std::printf("instances %d: clients %d, messages each %d (every fifth retried once)\n",
                instance_count, count, messages);
    std::printf("registration + profile + state: %.2f s\n", register_s);
    // Retries count as actions: 200 clients with 20 messages each give 4800 here, against 4000
    // stored messages.
    std::printf("send phase: %zu actions in %.2f s = %.0f actions/s\n", latencies.size(), send_s,
                double(latencies.size()) / send_s);
    std::printf("send latency: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
    std::printf("stored %lld of %lld messages (%lld distinct), failed actions %d\n", stored,
                expected, distinct, failures);
    std::printf("users short of pushes: %d (each expected %d); event sockets reopened %d\n",
                short_pushes, expected_pushes, reopens);

    // Reopened sockets are reported but do not fail the run by themselves.
    const bool ok = failures == 0 && stored == expected && distinct == expected && pushed;
    std::printf("%s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addOption({QStringLiteral("clients"), QStringLiteral("users (even)"),
                       QStringLiteral("n"), QStringLiteral("200")});
    options.addOption({QStringLiteral("messages"), QStringLiteral("messages per user"),
                       QStringLiteral("n"), QStringLiteral("20")});
    options.addOption({QStringLiteral("instances"),
                       QStringLiteral("counts of instances on one PostgreSQL database, e.g. 1,2,4"),
                       QStringLiteral("list")});
    options.addHelpOption();
    // Prints the help or an error and exits by itself on `--help` or an unknown option.
    options.process(app);
    // Rounds down to an even number, as the pairing needs: 7 becomes 6. Both 1 and text that is
    // not a number become 0, which the check below refuses.
    const int count = options.value(QStringLiteral("clients")).toInt() / 2 * 2;
    const int messages = options.value(QStringLiteral("messages")).toInt();
    if (count < 2 || count > 1000 || messages < 1 || messages > 1000) {
        std::fprintf(stderr, "service_load: clients must be 2 to 1000, messages 1 to 1000\n");
        return 2;
    }

    QList<int> configurations{1};
    if (options.isSet(QStringLiteral("instances"))) {
        if (!ServiceHarness::on_postgres()) {
            std::fprintf(stderr, "service_load: --instances needs ZORVIK_TEST_POSTGRES\n");
            return 2;
        }
        configurations.clear();
        // Entries that are not numbers from 1 to 16 are skipped, so "1,x,32,4" runs with 1 and 4.
        // Only a list with nothing left is an error.
        for (const QString& word : options.value(QStringLiteral("instances")).split(u','))
            if (const int n = word.toInt(); n >= 1 && n <= 16)
                configurations << n;
        if (configurations.isEmpty()) {
            std::fprintf(stderr, "service_load: --instances takes counts from 1 to 16\n");
            return 2;
        }
    }
    // One failed run makes the exit code 1, but the remaining configurations still run. Bad
    // arguments exit with 2.
    int result = 0;
    for (int instances : configurations)
        result |= run_load(instances, count, messages);
    return result;
}
