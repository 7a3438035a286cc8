// The platform update download beside the machine's own tools, both fetching
// from a local zorvik-service in the same run, so that the ratio measures the
// app rather than the server:
//   download_update of a 256 MiB installer (loopback TLS)  vs  curl + openssl dgst -sha256
//   (and vs the same followed by sync of the file, as the app makes it durable)
// Target: within 1.0x, since the digest is taken while the bytes stream. Also
// the longest gap of a 1 ms timer on the UI thread during the download, which
// must stay under one 60 Hz frame (16.7 ms).
//
//   bench_update [rounds]   (5 by default)

#include "common/serving.h"
#include "packages/fixtures.h"
#include "service_harness.h"
#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace fixture;

namespace {

constexpr qint64 INSTALLER_BYTES = 268'435'456;
const QString NAME = u"zorvik-15.apk"_qs;

// The longest time between two ticks of a 1 ms timer while it runs.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start();
    }
    double stop_ms() {
        timer_.stop();
        return longest_ / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    // Headless unless QT_QPA_PLATFORM says otherwise, like every benchmark.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const SigningKey key = SigningKey::rsa();
    const QByteArray apk = bench::random_bytes(INSTALLER_BYTES, 7);
    const QJsonObject release_fields{{u"apk_sha256"_qs, QString::fromLatin1(sha256_hex(apk))},
                                     {u"apk_size"_qs, apk.size()},
                                     {u"version_code"_qs, 15},
                                     {u"version_name"_qs, u"1.2.0"_qs}};
    ServiceHarness service;
    if (const QString error = service.start(); !error.isEmpty()) {
        std::fprintf(stderr, "bench_update: %s\n", qPrintable(error));
        return 1;
    }
    // The service hands out what sits in its downloads folder.
    write_file(service.dir() + u"/downloads/"_qs + NAME, apk);
    const QString url = service.endpoint() + u"/downloads/"_qs + NAME;
    QByteArray service_ca;
    for (const QSslCertificate& certificate : service.tls().caCertificates())
        service_ca += certificate.toPem();

    // What the timer shows with nothing to do: the noise floor of a shared machine.
    StallMeter idle;
    idle.start();
    QTest::qWait(2000);
    const double idle_stall = idle.stop_ms();

    const QString ca = dir.filePath(u"ca.pem"_qs);
    write_file(ca, service_ca);
    const QString out = dir.filePath(u"curl.apk"_qs);
    const QString fetch =
        u"curl -s --cacert '%1' -o '%2' '%3' && openssl dgst -sha256 '%2' > /dev/null"_qs.arg(
            ca, out, url);

    // The three take turns round by round, so that a shared machine's load
    // weighs on each alike; each keeps its best round.
    double ours = 1e18;
    double stall = 0;
    double tool = 1e18;
    double durable = 1e18;
    // Round 0 is not counted: it loads the TLS backend and starts the worker
    // thread, which the app has long done by the time it offers an update.
    for (int round = -1; round < rounds; ++round) {
        App client(service.endpoint(), key.public_pem());
        write_deployment(client.deployment.path(), service.endpoint(), service_ca,
                         key.public_pem());
        client.restart();
        QJsonObject release = release_fields;
        release[u"apk_url"_qs] = url;
        StallMeter meter;
        QElapsedTimer timer;
        meter.start();
        timer.start();
        const auto answer = test::wait_for(
            client.packs->download_update(release, client.packs->UPDATE_FILE), 600'000);
        const double ms = timer.nsecsElapsed() / 1e6;
        const double longest = meter.stop_ms();
        if (answer != std::optional(QString()))
            std::fprintf(stderr, "download failed: %s\n", qPrintable(answer.value_or(u"?"_qs)));
        if (round < 0)
            continue;
        ours = std::min(ours, ms);
        stall = std::max(stall, longest);
        tool = std::min(tool, bench::tool_ms(fetch));
        durable = std::min(durable, bench::tool_ms(fetch + u" && sync '%1'"_qs.arg(out)));
    }

    // The app syncs the installer to disk before it takes its name, so that a
    // crash cannot leave a damaged one; curl does not, unless followed by sync.
    std::printf("%-38s ours %9.1f ms   tool %9.1f ms   ratio %.2f (target <= 1.0)\n",
                "download 256 MiB installer (TLS)", ours, tool, ours / tool);
    std::printf("%-38s ours %9.1f ms   tool %9.1f ms   ratio %.2f (target <= 1.0)\n",
                "  the same, tool followed by sync", ours, durable, ours / durable);
    std::printf("%-38s %.1f ms (target < 16.7; idle, the same timer shows %.1f ms)\n",
                "longest UI-thread stall", stall, idle_stall);
    return 0;
}
