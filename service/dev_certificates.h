#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Keys, certificates and signatures of a service run by its operator for a
// small group: a development CA, a server certificate that it signs, and the
// EC key that signs the catalog. Everything is PEM.
namespace DevCertificates {

struct Pair {
    QByteArray key_pem;         // private key (PKCS#8)
    QByteArray certificate_pem; // empty for a bare key
};

// A fresh P-256 key; empty on failure.
QByteArray make_key();
QByteArray public_key_pem(const QByteArray& key_pem);
// A self-signed CA valid for ten years.
Pair make_ca(const QString& common_name);
// A server certificate for `dns_names` and `ip_addresses`, signed by `ca`.
Pair make_server(const Pair& ca, const QStringList& dns_names, const QStringList& ip_addresses);
// ECDSA (or RSA PKCS#1 v1.5) with SHA-256 over `data`, DER-encoded; empty on failure.
QByteArray sign(const QByteArray& key_pem, const QByteArray& data);

} // namespace DevCertificates
