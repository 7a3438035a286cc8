#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

namespace test_support {

// Accepts connections and starts the server side of TLS on each with the
// given certificate; without one, connections stay plain.
class TlsListener : public QTcpServer {
    Q_OBJECT
public:
    TlsListener(QSslCertificate certificate, QSslKey key, QObject* parent);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate certificate_;
    QSslKey key_;
};

} // namespace test_support
