/*
 * Makes what the package tests feed to the app: signing keys, packages built by running rcc,
 * catalog entries and signed envelopes, and the server answers that deliver them. A pack's bytes
 * tie these together, since game() puts their SHA-256 digest in the catalog entry and serve_pack()
 * uses the same digest in the download path, so both must get the same bytes. App then joins a
 * network and a package manager over temporary folders that outlive restart().
 */
#include "fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <atomic>

namespace fixture {

SigningKey SigningKey::rsa() {
    return SigningKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048)));
}

SigningKey SigningKey::ec() {
    return SigningKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// Ownership moves with the pointer. The source is left with null, which EVP_PKEY_free ignores, so
// the key is freed once.
SigningKey::SigningKey(SigningKey&& other) noexcept : key_(other.key_) {
    other.key_ = nullptr;
}

SigningKey::~SigningKey() {
    EVP_PKEY_free(key_);
}

QByteArray SigningKey::public_pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The pointer leads into the BIO's own buffer, so the bytes are copied out before BIO_free.
    QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

QByteArray SigningKey::sign(const QByteArray& payload) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t size = 0;
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key_);
    const auto* data = reinterpret_cast<const unsigned char*>(payload.constData());
    // With no output buffer this call only reports the largest size the signature can have; the
    // call below writes it and sets size to the real length. An ECDSA signature may come out
    // shorter than that maximum, hence the resize.
    EVP_DigestSign(ctx, nullptr, &size, data, size_t(payload.size()));
    QByteArray signature(qsizetype(size), '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size, data,
                   size_t(payload.size()));
    signature.resize(qsizetype(size));
    EVP_MD_CTX_free(ctx);
    return signature;
}

// The signature covers the raw payload bytes, not their base64 text. Taking bytes instead of an
// object lets a test sign a payload that is no valid catalog.
QByteArray SigningKey::envelope_of_payload(const QByteArray& payload) const {
    return QJsonDocument(
               QJsonObject{{u"payload"_qs, QString::fromLatin1(payload.toBase64())},
                           {u"signature"_qs, QString::fromLatin1(sign(payload).toBase64())}})
        .toJson(QJsonDocument::Compact);
}

QByteArray SigningKey::envelope(const QJsonObject& catalog) const {
    return envelope_of_payload(QJsonDocument(catalog).toJson(QJsonDocument::Compact));
}

namespace {

// A test cannot go on without its package: it would fail for some other
// reason further on, or crash on the empty bytes.
[[noreturn]] void cannot_build_pack(const QString& why) {
    qFatal("build_pack: cannot make the test package: %s", qPrintable(why));
}

} // namespace

QString rcc_path() {
    return qEnvironmentVariable("ZORVIK_TEST_RCC", QStringLiteral(RCC_PATH));
}

QByteArray build_pack(const QMap<QString, QByteArray>& files) {
    QTemporaryDir work;
    if (!work.isValid())
        cannot_build_pack(u"no temporary folder: "_qs + work.errorString());
    QByteArray qrc = "<!DOCTYPE RCC><RCC version=\"1.0\"><qresource prefix=\"/\">\n";
    int n = 0;
    for (auto it = files.begin(); it != files.end(); ++it) {
        // Contents go into files named 0, 1 and so on in key order, and the alias carries the
        // resource path. For game_0, file 0 becomes games/game_0/entry.qml and file 1 becomes
        // games/game_0/marker.txt.
        const QString source = work.filePath(QString::number(n++));
        if (!write_file(source, it.value()))
            cannot_build_pack(u"cannot write "_qs + source);
        qrc += "<file alias=\"" + it.key().toUtf8() + "\">" + source.toUtf8() + "</file>\n";
    }
    qrc += "</qresource></RCC>\n";
    const QString qrc_path = work.filePath(u"pack.qrc"_qs);
    const QString out = work.filePath(u"pack.pck"_qs);
    if (!write_file(qrc_path, qrc))
        cannot_build_pack(u"cannot write "_qs + qrc_path);
    const QString rcc_program = rcc_path();
    QProcess rcc;
    rcc.start(rcc_program, {u"--binary"_qs, u"-o"_qs, out, qrc_path});
    // This is also false when rcc could not be started, so errorString() tells a missing program
    // from a timeout. FixtureTest expects the program's path in front of the reason.
    if (!rcc.waitForFinished(60000))
        cannot_build_pack(rcc_program + u": "_qs + rcc.errorString());
    if (rcc.exitStatus() != QProcess::NormalExit || rcc.exitCode() != 0)
        cannot_build_pack(rcc_program + u" failed (exit code "_qs +
                          QString::number(rcc.exitCode()) + u"): "_qs +
                          QString::fromLocal8Bit(rcc.readAllStandardError()));
    // read_file gives empty bytes for a missing file too, so the check below covers both an absent
    // and an empty package. The bytes are in memory by the time the temporary folder goes away.
    const QByteArray pack = read_file(out);
    if (pack.isEmpty())
        cannot_build_pack(rcc_program + u" wrote no package to "_qs + out);
    return pack;
}

// The marker is in both files, so two versions of one game differ in content and thus in digest.
QByteArray game_pack(const QString& id, const QByteArray& marker) {
    return build_pack({{u"games/"_qs + id + u"/entry.qml"_qs,
                        "import QtQuick\nItem { property string marker: \"" + marker + "\" }\n"},
                       {u"games/"_qs + id + u"/marker.txt"_qs, marker}});
}

QByteArray sha256_hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QJsonObject game(const QString& id, const QByteArray& pack) {
    return QJsonObject{{u"id"_qs, id},
                       {u"sha256"_qs, QString::fromLatin1(sha256_hex(pack))},
                       {u"size"_qs, pack.size()},
                       {u"version_code"_qs, 3},
                       {u"rules_version"_qs, u"r1"_qs},
                       {u"engine_version"_qs, u"4.7.2"_qs},
                       {u"min_platform"_qs, 14},
                       {u"bridge_api_version"_qs, 1},
                       {u"name"_qs, u"游戏"_qs}};
}

QJsonObject catalog_of(const QList<QJsonObject>& games) {
    QJsonArray list;
    for (const QJsonObject& g : games)
        list.append(g);
    return QJsonObject{{u"games"_qs, list}, {u"version_code"_qs, 14}};
}

QString fresh_id(const char* stem) {
    // One counter serves all stems, so numbers do not repeat within the process: game_0, then for
    // another stem x_1.
    static std::atomic<int> next{0};
    return QString::fromLatin1(stem) + u'_' + QString::number(next++);
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& bytes) {
    // The parent folders are made first, so a test can write into a folder the app has not created
    // yet. A short write counts as a failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

App::App(const QString& url, const QByteArray& public_pem) : endpoint(url) {
    // The deployment has to be on disk before start(), which builds its Environment from that
    // folder.
    write_deployment(deployment.path(), endpoint, TestCa::get().ca_pem, public_pem);
    start();
}

Environment App::environment() const {
    // The Environment points at this App's own os and clock, so it must not be used after the App
    // is gone. Deployment is built anew on each call.
    return Environment{Deployment(deployment.path()), data.path(),
                       const_cast<SimulatedAndroid*>(&os), const_cast<SystemClock*>(&clock)};
}

void App::start() {
    const Environment env = environment();
    // The network comes first because packs->setup() takes a pointer to it.
    net = std::make_unique<Network>(env);
    net->attach(&root);
    packs = std::make_unique<Packages>(env);
    packs->attach(&root);
    packs->setup(net.get());
}

void App::restart() {
    // Torn down in the reverse order, as packs was given a raw pointer to net. The folders, os and
    // clock stay as they were.
    packs.reset();
    net.reset();
    start();
}

void App::change_key(const QByteArray& public_pem) {
    // Only the files change here; net and packs are not rebuilt until restart().
    write_deployment(deployment.path(), endpoint, TestCa::get().ca_pem, public_pem);
}

QString App::path(const QString& name) const {
    return data.filePath(name);
}

QStringList App::game_files() const {
    return QDir(path(u"games"_qs)).entryList(QDir::Files, QDir::Name);
}

void serve_catalog(TestServer& server, const SigningKey& key, const QJsonObject& catalog) {
    server.on("GET", "/api/catalog", Answer::json(key.envelope(catalog)));
}

void serve_pack(TestServer& server, const QByteArray& pack) {
    Answer answer;
    answer.body = pack;
    server.on("GET", "/packages/" + sha256_hex(pack) + ".pck", answer);
}

} // namespace fixture
