/*
 * Stages the settings page and the update offer with sample data whose signatures, hashes and
 * sizes agree with each other. before_start prepares files and the simulated phone before the app
 * runs; show then drives the running app. One key pair links the two: its public half is written
 * to the deployment, and its private half signs the stored game records. The installer's bytes
 * link them as well, since the release announces their hash and size and before_start writes them
 * to disk for one view.
 */
#include "settings_views.h"

#include "core/simulated_android.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "main/settings/update_offer.h"
#include "main/settings/update_overlay.h"
#include "network/network.h"
#include "packages/packages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace settings_views {

namespace {

const QStringList VIEWS = {QStringLiteral("settings"),           QStringLiteral("settings-games"),
                           QStringLiteral("settings-blocked"),   QStringLiteral("update"),
                           QStringLiteral("update-downloading"), QStringLiteral("update-installed"),
                           QStringLiteral("update-failed")};

// The installer the release announces; on "update-installed" it is already
// in place, verified, as after an earlier download.
const QByteArray INSTALLER(4'404'019, 'z');

// One catalog signing key for the run, so the downloaded games' records verify.
EVP_PKEY* signing_key() {
    // Made on the first call and kept until the process ends, so public_pem() and sign() work with
    // the same pair.
    static EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    return key;
}

QByteArray public_pem() {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, signing_key());
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own buffer, so the bytes are copied into pem before the BIO is
    // freed.
    QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

QByteArray sign(const QByteArray& payload) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(payload.constData());
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, signing_key());
    // The first call, without a buffer, only asks for the largest possible size; the second signs
    // and sets size to what it used. ECDSA signatures vary in length, hence the resize afterwards.
    EVP_DigestSign(ctx, nullptr, &size, data, size_t(payload.size()));
    QByteArray signature(qsizetype(size), '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size, data,
                   size_t(payload.size()));
    signature.resize(qsizetype(size));
    EVP_MD_CTX_free(ctx);
    return signature;
}

QString envelope(const QJsonObject& catalog) {
    // The signature covers exactly these bytes, and the same bytes travel as the Base64 payload. A
    // reader has to check them as decoded, not after writing the JSON anew.
    const QByteArray payload = QJsonDocument(catalog).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{u"payload"_qs, QString::fromLatin1(payload.toBase64())},
                                  {u"signature"_qs, QString::fromLatin1(sign(payload).toBase64())}})
            .toJson(QJsonDocument::Compact));
}

QJsonObject game(const QString& id, const QString& name, int version, qint64 size) {
    // A hash of the id, not of a package: it has the right form, 64 hex digits, and is the same on
    // every run.
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256);
    return {{u"id"_qs, id},
            {u"name"_qs, name},
            {u"sha256"_qs, QString::fromLatin1(digest.toHex())},
            {u"size"_qs, size},
            {u"version_code"_qs, version},
            {u"rules_version"_qs, u"r1"_qs},
            {u"engine_version"_qs, u"4.7.2"_qs},
            {u"min_platform"_qs, 14},
            {u"bridge_api_version"_qs, 1}};
}

void downloaded_games(Packages& packs) {
    const QList<QJsonObject> games = {game(u"bomb_plane"_qs, u"炸飞机"_qs, 3, 2'516'582),
                                      game(u"gomoku"_qs, u"五子棋"_qs, 1, 1'153'434),
                                      game(u"flip_four"_qs, QString(), 2, 734'003)};
    QJsonArray list;
    for (const QJsonObject& g : games)
        list.append(g);
    // One signed catalog lists all three games and is stored as the active record of each.
    const QString signed_catalog =
        envelope(QJsonObject{{u"games"_qs, list}, {u"version_code"_qs, 14}});
    for (const QJsonObject& g : games)
        packs.registry.set(g.value(u"id"_qs).toString(), u"active"_qs, signed_catalog);
    // Mounted in this run when it was cleared: it goes at the next start.
    packs.registry.set(u"gomoku"_qs, u"purge"_qs, true);
}

QJsonObject release(const QString& endpoint) {
    // Hash and size are computed from INSTALLER, so they agree with the file that before_start
    // writes for update-installed.
    return {{u"games"_qs, QJsonArray()},
            {u"version_code"_qs, 15},
            {u"version_name"_qs, u"1.2.0"_qs},
            {u"apk_url"_qs, endpoint + u"/downloads/zorvik-15.apk"_qs},
            {u"apk_sha256"_qs,
             QString::fromLatin1(
                 QCryptographicHash::hash(INSTALLER, QCryptographicHash::Sha256).toHex())},
            {u"apk_size"_qs, INSTALLER.size()},
            {u"changelog"_qs, u"· 房间列表刷新更及时，断线后自动重连\n"
                              "· 聊天支持查看更早的消息\n"
                              "· 修复部分机型上键盘遮挡输入框的问题"_qs}};
}

void wait_until(const std::function<bool()>& done, int timeout_ms) {
    // A timeout returns just like success, so callers go on with whatever state there is. Events
    // are handled in passes of up to 20 ms, which lets work that depends on this thread's event
    // loop move on while it waits.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeout_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QPushButton* offer_button(UpdateOffer& offer, const QString& text) {
    if (offer.update_overlay)
        for (auto* button : offer.update_overlay->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
    // Null when there is no overlay or no button has exactly this text; callers test for it.
    return nullptr;
}

// The offer as it reads while the installer downloads, part of it received
// (the progress line as the flow's 0.25 s tick writes it).
void downloading(Main& main, UpdateOffer& offer) {
    // Off the phone the offer is closed and the shell tells the message; on a phone the open
    // overlay is rewritten in place.
    if (!main.env().os->mobile()) {
        offer.close_update(false);
        main.shell().tell(QStringLiteral("正在下载并校验安装包…"));
        return;
    }
    if (QPushButton* install = offer_button(offer, QStringLiteral("立刻更新")))
        install->setEnabled(false);
    if (offer.update_ignore)
        offer.update_ignore->hide();
    if (auto* box = offer.update_overlay->findChild<QScrollArea*>())
        if (auto* notes = box->widget()->findChild<QLabel*>())
            notes->setText(QStringLiteral("正在下载  %1%").arg(42));
    offer.update_overlay->fit();
}

void press_install(Main& main, UpdateOffer& offer, const QString& view) {
    if (!main.env().os->mobile()) {
        offer.close_update(false);
        main.shell().tell(view == u"update-installed"
                              ? QStringLiteral("安装包已保存，可从文件管理器打开安装")
                              : QStringLiteral("安装包下载或校验失败，请重试"));
        return;
    }
    // update-installed and update-failed press the same button here; the installer that
    // before_start wrote for the first is the only difference staged between them.
    if (QPushButton* install = offer_button(offer, QStringLiteral("立刻更新")))
        install->click();
    wait_until([&] { return !main.packs()->updating; }, 5000);
    QCoreApplication::processEvents();
}

} // namespace

bool owns(const QString& view) {
    return VIEWS.contains(view);
}

void before_start(const QString& view, const QString& deployment, const QString& data, Os& os) {
    // The app itself takes its version from the build.
    QCoreApplication::setApplicationVersion(QStringLiteral(ZORVIK_VERSION));
    // Opening creates the file but not its folders, so platform/trust must already exist in the
    // deployment.
    QFile key(QDir(deployment).filePath(QStringLiteral("platform/trust/catalog_public.txt")));
    if (key.open(QIODevice::WriteOnly))
        key.write(public_pem());
    if (auto* phone = qobject_cast<SimulatedAndroid*>(&os)) {
        phone->with_notifications = true;
        // settings-blocked is the one view where the simulated phone refuses notifications.
        phone->notifications.allow = view != u"settings-blocked";
    }
    if (view == u"update-installed") {
        QFile installer(QDir(data).filePath(QStringLiteral("platform-update.apk")));
        if (installer.open(QIODevice::WriteOnly))
            installer.write(INSTALLER);
    }
}

void show(Main& main, const QString& view) {
    // The catalog check gets up to 5 seconds to end, so that it is not still running when the
    // sample catalog is put in place.
    wait_until([&] { return !main.flows().catalog->checking_catalog; }, 5000);
    // Registered before go(), so the games are there when the settings page opens.
    if (view == u"settings-games")
        downloaded_games(*main.packs());
    main.go(QStringLiteral("settings"));
    main.shell().tell(QString());
    if (!view.startsWith(u"update"))
        return;
    main.packs()->catalog = release(main.net()->endpoint);
    UpdateOffer& offer = *main.flows().update;
    offer.offer_update(true);
    if (view == u"update" && main.env().os->mobile())
        offer.update_ignore->setChecked(true);
    if (view == u"update-downloading")
        downloading(main, offer);
    else if (view != u"update")
        press_install(main, offer, view);
}

} // namespace settings_views
