#pragma once

#include <QString>

class QHostAddress;

namespace ClientAddress {

// What the limits of one client count by: an IPv4 address, or the /64
// network of an IPv6 one (a single host is handed a whole /64).
QString key(const QHostAddress& address);

} // namespace ClientAddress
