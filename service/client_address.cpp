/*
 * Reduces an address to a text key: IPv4-mapped IPv6 addresses share the key of their IPv4 form,
 * others lose their last eight bytes.
 */
#include "client_address.h"

#include <QHostAddress>

namespace ClientAddress {

QString key(const QHostAddress& address) {
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(ipv4).toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

} // namespace ClientAddress
