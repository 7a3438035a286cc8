#include "support/tls_listener.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace test_support {

TlsListener::TlsListener(QSslCertificate certificate, QSslKey key, QObject* parent)
    : QTcpServer(parent), certificate_(std::move(certificate)), key_(std::move(key)) {}

void TlsListener::incomingConnection(qintptr descriptor) {
    if (certificate_.isNull()) {
        auto* socket = new QTcpSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
        return;
    }
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate_);
    tls.setPrivateKey(key_);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(tls);
    socket->startServerEncryption();
    addPendingConnection(socket);
}

} // namespace test_support
