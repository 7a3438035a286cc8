#pragma once

#include "core/clock.h"
#include "core/simulated_android.h"
#include "network/network.h"
#include "packages/packages.h"
#include "support/test_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace fixture {

// A throwaway catalog signing key.
class SigningKey {
public:
    static SigningKey rsa();
    static SigningKey ec();
    SigningKey(SigningKey&& other) noexcept;
    ~SigningKey();

    QByteArray public_pem() const;
    QByteArray sign(const QByteArray& payload) const;
    // The envelope of `catalog`: {"payload": …, "signature": …}.
    QByteArray envelope(const QJsonObject& catalog) const;
    QByteArray envelope_of_payload(const QByteArray& payload) const;

private:
    explicit SigningKey(EVP_PKEY* key) : key_(key) {}
    EVP_PKEY* key_;
};

// Builds a package from resource paths and their contents with rcc --binary.
// Where it cannot, it ends the test program with the reason (qFatal).
QByteArray build_pack(const QMap<QString, QByteArray>& files);
// The rcc that build_pack runs: $ZORVIK_TEST_RCC, else the build's own.
QString rcc_path();
// A package of game `id` with a loadable entry scene and one more file.
QByteArray game_pack(const QString& id, const QByteArray& marker = "v1");
QByteArray sha256_hex(const QByteArray& bytes);

// A well-formed, compatible catalog entry for package `pack`.
QJsonObject game(const QString& id, const QByteArray& pack);
QJsonObject catalog_of(const QList<QJsonObject>& games);

// A game id of its own for each test, since mounted packages stay in the
// resource tree for the whole test process.
QString fresh_id(const char* stem = "game");

QByteArray read_file(const QString& path);
bool write_file(const QString& path, const QByteArray& bytes);

// One app's package manager on a data folder of its own, pointed at `server`.
// restart() drops it and starts a new one on the same folder, as the next run would.
struct App {
    QTemporaryDir data;
    QTemporaryDir deployment;
    SimulatedAndroid os;
    SystemClock clock;
    QObject root;
    std::unique_ptr<Network> net;
    std::unique_ptr<Packages> packs;
    QString endpoint;

    App(const QString& endpoint, const QByteArray& public_pem);
    App(TestServer& server, const SigningKey& key) : App(server.base_url(), key.public_pem()) {}

    void start();
    void restart();
    void change_key(const QByteArray& public_pem);
    QString path(const QString& name) const;
    // Names of the files in games/.
    QStringList game_files() const;
    Environment environment() const;
};

// Serves `catalog` signed with `key` at /api/catalog, and `packs` by digest.
void serve_catalog(TestServer& server, const SigningKey& key, const QJsonObject& catalog);
void serve_pack(TestServer& server, const QByteArray& pack);

} // namespace fixture
