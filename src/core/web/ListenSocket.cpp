/*
 * Opens a non-blocking TCP listening socket for an address and port, and turns the errno of a
 * failure into a log line. ListenOn picks the family from the address. A given IPv4 or IPv6
 * address is bound alone, the IPv6 one with IPv6-only set. A null address first tries the IPv6
 * any-address with IPv4 mapped in, and falls back to the IPv4 any-address only when IPv6 is
 * unsupported or unavailable. bound does the socket, bind and listen steps and leaves errno for
 * the caller to pass to ListenError.
 */
#include "web/ListenSocket.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int bound(int family, const sockaddr* address, socklen_t size, bool v6Only) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1, only = v6Only ? 1 : 0;
    // IPv6-only is set both ways rather than left to the system default: on for one IPv6 address,
    // off for the any-address so that one socket also takes IPv4 clients.
    if (family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Pending connections wait in a backlog of 64 until accepted.
    if (::bind(fd, address, size) == 0 && ::listen(fd, 64) == 0)
        return fd;
    // close may overwrite errno, so the bind or listen error is saved and put back for ListenOn's
    // caller.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

int onIPv4(quint32 address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // QHostAddress gives the IPv4 address in host order; the socket address wants network order.
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(quint16(port));
    return bound(AF_INET, reinterpret_cast<sockaddr*>(&a), sizeof a, false);
}

int onIPv6(const Q_IPV6ADDR& address, int port, bool v6Only) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    std::memcpy(&a.sin6_addr, &address, sizeof address);
    a.sin6_port = htons(quint16(port));
    return bound(AF_INET6, reinterpret_cast<sockaddr*>(&a), sizeof a, v6Only);
}

} // namespace

int ListenOn(const QHostAddress& address, int port) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return onIPv4(address.toIPv4Address(), port);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return onIPv6(address.toIPv6Address(), port, true);
    const int fd = onIPv6(Q_IPV6ADDR{}, port, false);
    // Any other error, such as EADDRINUSE, is returned as it is, because trying IPv4 would hide
    // the real cause behind a second failure.
    if (fd >= 0 || (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL))
        return fd;
    return onIPv4(INADDR_ANY, port);
}

QString ListenError(const QHostAddress& address, int port, int error) {
    if (error == EADDRINUSE)
        return QStringLiteral("port %1 is in use").arg(port);
    if (error == EACCES)
        return QStringLiteral("port %1 is not allowed").arg(port);
    // With a null address EADDRNOTAVAIL falls through to the system's own text, since no
    // configured address is to blame.
    if (error == EADDRNOTAVAIL && !address.isNull())
        return QStringLiteral("%1 is no address of this machine (HTTPAddress)")
            .arg(address.toString());
    return QStringLiteral("port %1: %2").arg(port).arg(QString::fromLocal8Bit(strerror(error)));
}
