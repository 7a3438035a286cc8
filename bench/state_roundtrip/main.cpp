// A "state" answer of 1 MiB through the service client and the controller's
// deep compare, beside curl fetching the same body from the same server.
#include "core/clock.h"
#include "core/simulated_android.h"
#include "network/network.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Builds the snapshot in batches of 200 contacts and serialises the whole state before each batch,
// so the result reaches at least the requested size and overshoots by less than one batch. Both
// loops advance i, so ids run 0 to 199, then 201 to 400.
QByteArray snapshot_of_about(qint64 bytes) {
    QJsonArray contacts;
    QJsonObject state{{u"me"_qs, QJsonObject{{u"id"_qs, 1}, {u"nickname"_qs, u"小安"_qs}}},
                      {u"room"_qs, QJsonObject{}}};
    for (int i = 0; QJsonDocument(state).toJson(QJsonDocument::Compact).size() < bytes; ++i) {
        for (int j = 0; j < 200; ++j, ++i)
            contacts.append(QJsonObject{{u"id"_qs, i},
                                        {u"nickname"_qs, u"玩家%1"_qs.arg(i)},
                                        {u"accepted"_qs, true},
                                        {u"unread"_qs, i % 3},
                                        {u"latest"_qs, i * 7},
                                        {u"preview"_qs, u"今晚一起玩吗？第 %1 条"_qs.arg(i)},
                                        {u"stamp"_qs, 1'798'000'000 + i},
                                        {u"presence"_qs, u"在线"_qs}});
        // The state holds its own value of the array, so the grown array must be put back or the
        // size test above would never see it grow.
        state[u"contacts"_qs] = contacts;
    }
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

// Sorts its own copy, so the caller's list keeps round order. An even count takes the upper middle
// value: 30 rounds give index 15, the 16th smallest.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which becomes one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    const QByteArray body = snapshot_of_about(1024 * 1024);
    TestServer server;
    if (!server.listen())
        return 1;
    server.on("POST", "/api/state", Answer::json(body));

    QTemporaryDir data, deployment;
    write_deployment(deployment.path(), server.base_url(), TestCa::get().ca_pem);
    SimulatedAndroid os;
    SystemClock clock;
    QObject root;
    // The environment takes the addresses of os and clock, so both must outlive the client's use
    // of them.
    auto* net = new Network(Environment{Deployment(deployment.path()), data.path(), &os, &clock});
    net->attach(&root);
    net->set_token(u"bench"_qs);

    QList<double> ours;
    QJsonObject previous;
    int changed = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto answer = test::wait_for(net->request(u"state"_qs), 30'000);
        if (!answer || answer->failed()) {
            std::fprintf(stderr, "request failed\n");
            return 1;
        }
        // The comparison must come before the assignment. The first body differs from the empty
        // object; later equal bodies have to be compared to their end, the costliest case, and
        // this is inside the timed span.
        changed += answer->body != previous;
        previous = answer->body;
        ours << timer.nsecsElapsed() / 1e6;
    }

    const QString ca_file = deployment.filePath(u"platform/trust/ca.txt"_qs);
    QList<double> curl;
    for (int i = 0; i < rounds; ++i) {
        QProcess process;
        QElapsedTimer timer;
        // Started before the process, so curl's launch counts in its figure. The body goes to
        // /dev/null, so parsing and comparing do not.
        timer.start();
        process.start(u"curl"_qs,
                      {u"-s"_qs, u"-o"_qs, u"/dev/null"_qs, u"--cacert"_qs, ca_file, u"-X"_qs,
                       u"POST"_qs, u"-d"_qs, u"{}"_qs, server.base_url() + u"/api/state"_qs});
        while (!process.waitForFinished(10))
            QCoreApplication::processEvents();
        if (process.exitCode() != 0) {
            std::fprintf(stderr, "curl failed (%d)\n", process.exitCode());
            return 1;
        }
        curl << timer.nsecsElapsed() / 1e6;
    }

    std::printf("state round trip of %lld bytes, %d rounds (median)\n", qint64(body.size()),
                rounds);
    std::printf("  Network::request + deep compare: %8.2f ms\n", median(ours));
    std::printf("  curl (new process each time):    %8.2f ms\n", median(curl));
    // The server gives the same body every round, so 30 rounds should print 1.
    std::printf("  snapshots seen as changed: %d (first one only expected)\n", changed);
    return 0;
}
