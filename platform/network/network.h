#pragma once

#include "core/config_store.h"
#include "core/environment.h"
#include "core/protocol/protocol.h"
#include "network/picture_share.h"
#include "network/response.h"
#include "network/transfer.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <memory>

#include <QCoroTask>

class QNetworkAccessManager;
class QWebSocket;

// The app's one client of the platform service: the endpoint and the CA that
// every connection must chain to, the session token and its store, and every
// action through post().
class Network : public QObject {
    Q_OBJECT
public:
    // Reads the endpoint.
    explicit Network(const Environment& env, QObject* parent = nullptr);
    ~Network() override;

    // Puts the client into the app's object tree, loads the CA and restores
    // the token from session.cfg.
    void attach(QObject* parent);

    // Posts one action of the protocol and reads its answer. Name the action
    // before the co_await: g++ 12 destroys temporaries of a co_await
    // expression twice.
    template <typename Action> QCoro::Task<Result<typename Action::Answer>> post(Action action) {
        const QString name = Action::action();
        const QJsonObject body = action.to_json();
        const Response response = co_await request(name, body, is_public<Action>());
        co_return Result<typename Action::Answer>::from(response);
    }
    // The transport under post(): `body` goes out as it is.
    QCoro::Task<Response> request(QString action, QJsonObject body = {}, bool is_public = false);
    static QByteArray encode_request(const QJsonObject& body);
    void set_token(const QString& value);
    QSslConfiguration tls() const;
    // Whether `url` may be fetched at all: only over https, checked against `ca`.
    bool secure(const QUrl& url) const;
    // Tags `target` with `person`'s portrait hash and hands the portrait, once
    // downloaded and checked, to `show` while `target` exists and keeps the tag.
    void show_portrait(QObject* target, QJsonObject person, PictureShare::Show show);

    // Runs one transfer on the service's manager, which trusts only `ca`.
    // Every service transfer runs here, so that abort_all() reaches it.
    QCoro::Task<TransferResult> run(QNetworkRequest request, QByteArray verb, QByteArray body,
                                    TransferLimits limits, Transfer::Sink sink = {},
                                    std::shared_ptr<TransferControl> control = {});
    // Ends every transfer in flight as failed, also those that the answered
    // awaiters start meanwhile; each awaiter is answered once, before this returns.
    void abort_all();
    // For the app's teardown: abort_all(), and from now on every transfer
    // fails at once without sending anything.
    void close();

    QNetworkAccessManager& manager() { return *manager_; }
    Clock& clock() const { return *env_.clock; }
    QString session_path() const;

    QString endpoint;
    QSslCertificate ca;
    ConfigStore session;
    QString token;

    // Event channel and renewal.
    QWebSocket* socket = nullptr;
    bool connected = false;
    qint64 reconnect_at = 0;
    qint64 renewal_at = 0;

    // Portraits: decoded pictures in the order they were added, and the
    // pictures waiting for each download in flight.
    PictureShare& portraits = *make_portraits();
    QList<std::pair<QString, QPixmap>>& portrait_cache = portraits.cache;
    QHash<QString, QList<PictureShare::Waiter>>& portrait_waiters = portraits.waiters;
    static constexpr qsizetype PORTRAIT_CACHE_SIZE = 48;

    TransferLimits action_limits{12'000, 2'097'152};

    static constexpr qint64 RENEWAL_MS = 43'200'000;
    static constexpr qint64 RECONNECT_MS = 3'000;
    // A connection attempt that neither opens nor fails by then is given up.
    static constexpr qint64 CONNECT_LIMIT_MS = 15'000;
    // How long a closed channel may take over its closing handshake.
    static constexpr qint64 CLOSE_LIMIT_MS = 3'000;

    // wss://… of the endpoint, or an invalid URL when the endpoint is not https.
    QUrl events_url() const;

signals:
    void refresh();
    void revoked();
    void connection_changed();

private:
    template <typename Action> static constexpr bool is_public() {
        if constexpr (requires { Action::PUBLIC; })
            return Action::PUBLIC;
        else
            return false;
    }
    PictureShare* make_portraits();
    void replace_socket();
    void retire_socket(QWebSocket* old);
    void watch_socket();
    void open_socket();
    void schedule_step(qint64 delay_ms);
    void step();
    void take_message(const QString& text);

    Environment env_;
    QNetworkAccessManager* manager_;
    QList<std::shared_ptr<TransferControl>> in_flight_;
    bool closed_ = false;
};
