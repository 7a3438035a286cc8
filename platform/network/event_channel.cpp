// The event channel and the session renewal of Network. Instead of polling
// every frame, step() runs whenever something it looks at can have changed:
// a token change, a socket state change, a message, or a timer set for the
// next renewal or connection attempt. Its effects are those of a per-frame
// poll: renewal every 12 hours, attempts no sooner than 3 s apart while the
// socket is closed, one refresh per pushed object.
#include "network.h"

#include "core/clock.h"

#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

void Network::schedule_step(qint64 delay_ms) {
    if (delay_ms <= 0)
        QTimer::singleShot(0, this, [this] { step(); });
    else
        clock().at(clock().now_ms() + delay_ms, this, [this] { step(); });
}

QUrl Network::events_url() const {
    if (!endpoint.startsWith(u"https://"))
        return {};
    return QUrl(u"wss://"_qs + endpoint.mid(8) + u"/events"_qs, QUrl::StrictMode);
}

void Network::step() {
    if (token.isEmpty())
        return;
    const qint64 now = clock().now_ms();
    if (now >= renewal_at) {
        renewal_at = now + RENEWAL_MS;
        post(Protocol::Renew{});
        // A timer that wakes early is armed again for the rest, so renewal
        // goes on while the socket stays open and nothing else wakes this step.
        clock().at(renewal_at, this, [this, due = renewal_at] {
            if (renewal_at == due)
                step();
        });
    }
    const bool online = socket->state() == QAbstractSocket::ConnectedState;
    if (online != connected) {
        connected = online;
        emit connection_changed();
    }
    if (online || socket->state() != QAbstractSocket::UnconnectedState)
        return;
    if (now >= reconnect_at) {
        reconnect_at = now + RECONNECT_MS;
        replace_socket();
        open_socket();
        schedule_step(RECONNECT_MS);
    } else {
        schedule_step(reconnect_at - now);
    }
}

void Network::open_socket() {
    const QUrl url = events_url();
    // The token only ever travels over TLS checked against our own CA.
    if (!url.isValid() || ca.isNull())
        return;
    QNetworkRequest handshake(url);
    handshake.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    socket->setSslConfiguration(tls());
    QPointer<QWebSocket> opening = socket;
    clock().at(clock().now_ms() + CONNECT_LIMIT_MS, socket, [opening] {
        if (opening && opening->state() != QAbstractSocket::ConnectedState)
            opening->abort();
    });
    socket->open(handshake);
}

void Network::take_message(const QString& text) {
    if (token.isEmpty() || socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return;
    if (document.object().value(u"event"_qs).toString() == u"revoked") {
        // Replacing the socket drops whatever else the old one still holds.
        set_token(QString());
        emit revoked();
        return;
    }
    emit refresh();
}

void Network::watch_socket() {
    connect(socket, &QWebSocket::stateChanged, this, [this] { step(); });
    connect(socket, &QWebSocket::textMessageReceived, this, &Network::take_message);
}
