// Package manager figures beside the machine's own tools, on the same input in
// the same run:
//   verify of a 2 MiB catalog envelope      vs  openssl dgst -sha256 -verify,
//     with and without the tool's process start (the time of `openssl version`)
//   SHA-256 of a 128 MiB package            vs  openssl dgst -sha256
//   install of a 128 MiB package (TLS)      vs  curl + openssl dgst -sha256,
//     both from a local zorvik-service
// Targets: within 1.2x, 1.1x and 1.0x; verify within 1.0x of the tool without
// its process start, and a first check within 1.5x of the tool's own work done
// in this process (read the key, signature and payload files, one
// EVP_DigestVerify), which leaves out the loading of the tool and its
// configuration that `openssl version` does not share. "verify" or "install"
// runs only that figure. Runs headless unless QT_QPA_PLATFORM says otherwise.

#include "common/serving.h"
#include "core/sha256.h"
#include "packages/catalog_verifier.h"
#include "packages/fixtures.h"
#include "service_harness.h"
#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace fixture;

namespace {

constexpr qint64 PACKAGE_BYTES = 134'217'728;

double best_of(int rounds, const std::function<void()>& run) {
    double best = 1e18;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

double tool_best_of(int rounds, const QString& command) {
    double best = 1e18;
    for (int i = 0; i < rounds; ++i)
        best = std::min(best, bench::tool_ms(command));
    return best;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double elapsed_ms(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e6;
}

void report(const char* what, double ours, double tool, double target) {
    std::printf("%-36s ours %9.3f ms   tool %9.1f ms   ratio %.2f (target <= %.1f)\n", what, ours,
                tool, ours / tool, target);
}

QByteArray big_catalog_payload() {
    QJsonArray games;
    QByteArray payload;
    for (int i = 0; payload.size() < 1'500'000; ++i) {
        QJsonObject entry = game(u"game_"_qs + QString::number(i), QByteArray::number(i));
        entry[u"changelog"_qs] = QString(200, u'说');
        games.append(entry);
        if (i % 100 == 0)
            payload =
                QJsonDocument(QJsonObject{{u"games"_qs, games}}).toJson(QJsonDocument::Compact);
    }
    return QJsonDocument(QJsonObject{{u"games"_qs, games}}).toJson(QJsonDocument::Compact);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What `openssl dgst -sha256 -verify KEY -signature SIG FILE` does once
// started, through the same library calls.
bool tool_work(const QTemporaryDir& dir) {
    const QByteArray pem = contents(dir.filePath(u"public.pem"_qs));
    const QByteArray signature = contents(dir.filePath(u"signature.bin"_qs));
    const QByteArray payload = contents(dir.filePath(u"payload.bin"_qs));
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return key && ctx &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(payload.data()),
                            size_t(payload.size())) == 1;
}

// Rounds alternate between our check and the tool's; medians. "first check"
// is a verifier that has not seen the envelope yet; "again" verifies the same
// text once more, as every installed check does.
void bench_verify(const QTemporaryDir& dir, const SigningKey& key) {
    constexpr int ROUNDS = 15;
    const QByteArray payload = big_catalog_payload();
    const QByteArray envelope = key.envelope_of_payload(payload);
    write_file(dir.filePath(u"payload.bin"_qs), payload);
    write_file(dir.filePath(u"signature.bin"_qs), key.sign(payload));
    write_file(dir.filePath(u"public.pem"_qs), key.public_pem());
    const QString command =
        u"openssl dgst -sha256 -verify '%1' -signature '%2' '%3' > /dev/null"_qs.arg(
            dir.filePath(u"public.pem"_qs), dir.filePath(u"signature.bin"_qs),
            dir.filePath(u"payload.bin"_qs));
    const QString raw = QString::fromUtf8(envelope);
    bool ok = true;
    std::vector<double> first, first_bytes, again, tool, start, in_process;
    for (int round = 0; round < ROUNDS; ++round) {
        CatalogVerifier verifier;
        verifier.load_key(key.public_pem());
        first.push_back(elapsed_ms([&] { ok = ok && !verifier.verify(raw).isEmpty(); }));
        again.push_back(elapsed_ms([&] { ok = ok && !verifier.verify(raw).isEmpty(); }));
        CatalogVerifier fresh;
        fresh.load_key(key.public_pem());
        first_bytes.push_back(
            elapsed_ms([&] { ok = ok && !fresh.verify(QByteArrayView(envelope)).isEmpty(); }));
        in_process.push_back(elapsed_ms([&] { ok = ok && tool_work(dir); }));
        tool.push_back(bench::tool_ms(command));
        start.push_back(bench::tool_ms(u"openssl version > /dev/null"_qs));
    }
    std::printf("envelope of %lld bytes, verified: %s; tool's process start %.1f ms\n",
                qint64(envelope.size()), ok ? "yes" : "NO", median(start));
    // Where a first check goes, each part alone (best of the rounds).
    QJsonObject catalog;
    const double parse =
        best_of(ROUNDS, [&] { catalog = QJsonDocument::fromJson(payload).object(); });
    const QJsonArray games = catalog.value(u"games"_qs).toArray();
    const double entries = best_of(ROUNDS, [&] {
        for (const QJsonValue& entry : games)
            ok = ok && CatalogVerifier::valid_game(entry.toObject());
    });
    std::printf("of a first check: payload parse %.2f ms, %lld game entries checked %.2f ms\n",
                parse, qint64(games.size()), entries);
    const double work = std::max(0.001, median(tool) - median(start));
    report("verify, first check", median(first), median(tool), 1.2);
    report("verify, first check, no tool start", median(first), work, 1.0);
    report("verify, first check, tool's work only", median(first), median(in_process), 1.5);
    report("same, from the bytes as they arrive", median(first_bytes), median(in_process), 1.5);
    report("verify again (remembered)", median(again), median(tool), 1.2);
    report("verify again, no tool start", median(again), work, 1.0);
}

void bench_hash(const QString& file) {
    QString digest;
    const double ours = best_of(3, [&] { digest = Sha256::of_file(file); });
    const double tool = tool_best_of(3, u"openssl dgst -sha256 '%1' > /dev/null"_qs.arg(file));
    report("SHA-256 of 128 MiB", ours, tool, 1.1);
}

// The package is published on a local zorvik-service, which both the app
// and curl fetch from, so that the ratio measures the app, not the server.
void bench_install(const QTemporaryDir& dir, const QByteArray& pack) {
    ServiceHarness service;
    if (const QString error = service.start(); !error.isEmpty()) {
        std::fprintf(stderr, "install: %s\n", qPrintable(error));
        return;
    }
    const QString source = dir.filePath(u"big.pck"_qs);
    write_file(source, pack);
    write_file(dir.filePath(u"big.json"_qs), R"({"version_code":1,"rules_version":1})");
    if (service.command({u"publish"_qs, service.dir(), source}).exit_code != 0) {
        std::fprintf(stderr, "install: cannot publish the package\n");
        return;
    }
    QByteArray ca_pem;
    for (const QSslCertificate& certificate : service.tls().caCertificates())
        ca_pem += certificate.toPem();
    QFile trusted(service.deployment_dir() + u"/platform/trust/catalog_public.txt"_qs);
    const QByteArray catalog_key = trusted.open(QIODevice::ReadOnly) ? trusted.readAll() : "";
    const QString ca = dir.filePath(u"ca.pem"_qs);
    write_file(ca, ca_pem);
    const QString url =
        service.endpoint() + u"/packages/"_qs + QString::fromLatin1(sha256_hex(pack)) + u".pck"_qs;

    double ours = 1e18;
    for (int round = 0; round < 3; ++round) {
        App app(service.endpoint(), catalog_key);
        write_deployment(app.deployment.path(), service.endpoint(), ca_pem, catalog_key);
        app.restart();
        if (test::wait_for(app.packs->refresh()) != std::optional(QString())) {
            std::fprintf(stderr, "install: the catalog did not load\n");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        const auto answer = test::wait_for(app.packs->install(u"big"_qs), 120'000);
        ours = std::min(ours, timer.nsecsElapsed() / 1e6);
        if (answer != std::optional(QString()))
            std::fprintf(stderr, "install failed: %s\n", qPrintable(answer.value_or(u"?"_qs)));
    }
    const QString out = dir.filePath(u"curl.pck"_qs);
    const double tool = tool_best_of(
        3, u"curl -s --cacert '%1' -o '%2' '%3' && openssl dgst -sha256 '%2' > /dev/null"_qs.arg(
               ca, out, url));
    report("install 128 MiB from zorvik-service", ours, tool, 1.0);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const SigningKey rsa = SigningKey::rsa();
    const SigningKey ec = SigningKey::ec();
    // "verify" runs only the signature figures, "install" only the download.
    const bool verify_only = app.arguments().contains(u"verify"_qs);
    const bool install_only = app.arguments().contains(u"install"_qs);
    if (!install_only) {
        std::printf("RSA-2048 key\n");
        bench_verify(dir, rsa);
        std::printf("EC P-256 key\n");
        bench_verify(dir, ec);
    }
    if (verify_only)
        return 0;
    const QByteArray pack = bench::random_bytes(PACKAGE_BYTES, 42);
    if (!install_only) {
        const QString file = dir.filePath(u"package.pck"_qs);
        write_file(file, pack);
        bench_hash(file);
    }
    bench_install(dir, pack);
    return 0;
}
