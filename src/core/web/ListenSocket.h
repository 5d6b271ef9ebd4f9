#pragma once

#include <QHostAddress>
#include <QString>

// A listening socket on one address, or on every local address when the address is null
// (IPv6 with IPv4 mapped in, or IPv4 alone where the machine has no IPv6). -1 with errno
// set when the port cannot be had.
int ListenOn(const QHostAddress& address, int port);
// Why listening failed, for the log: "port 8070 is in use".
QString ListenError(const QHostAddress& address, int port, int error);
