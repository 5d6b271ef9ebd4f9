/*
 * Opens a TCP connection to a host, wrapped in TLS when asked, and moves bytes over it through
 * non-blocking sockets. Open looks the host up, tries each address, then does the handshake. Read
 * and Write loop over recv/send or SSL_read/SSL_write. Every wait goes through wait(), which polls
 * in 100 ms steps so that both interrupted() and the timeout are noticed. tlsWait() maps OpenSSL's
 * want-read and want-write onto those waits. Errors come back as FFmpeg error codes, with
 * AVERROR_EXIT when interrupted.
 */
#include "stream/http/HttpConnection.h"

#include "stream/http/HostLookup.h"

#include "base/Logging.h"

#include <QHash>
#include <QHostAddress>

extern "C" {
#include <libavutil/error.h>
}

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

namespace {

// How often a wait looks at interrupted().
constexpr int kPollStepMs = 100;

// Stream servers are not verified, as no player verifies them; TLS only keeps the
// stream private on the way. A request that carries a password goes only to a server
// whose certificate the system trusts.
SSL_CTX* ClientContext(bool verify) {
    // Each context is built once, on first use; C++ makes this first initialisation thread-safe,
    // so connections opening together share the contexts.
    static SSL_CTX* const open = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        if (c)
            SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
        return c;
    }();
    static SSL_CTX* const checking = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        if (c) {
            SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
            SSL_CTX_set_default_verify_paths(c);
        }
        return c;
    }();
    return verify ? checking : open;
}

// Once a minute per host and reason, so a station retrying every few seconds does not
// fill the log.
void ReportUntrusted(const QString& host, const char* reason) {
    static std::mutex mutex;
    static QHash<QString, std::chrono::steady_clock::time_point> said;
    // Keyed by host and reason, so a different failure on the same host is still reported.
    const QString key = host + u' ' + QLatin1String(reason);
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard lock(mutex);
        const auto it = said.constFind(key);
        // Within a minute of the last report for this key, nothing is logged; otherwise the new
        // time is recorded, and the log is written outside the lock.
        if (it != said.cend() && now - *it < std::chrono::minutes(1))
            return;
        said.insert(key, now);
    }
    qCWarning(lcStream).noquote() << QStringLiteral(
                                         "The certificate of %1 is not trusted (%2): the stream "
                                         "address carries a password, which goes only to a "
                                         "trusted server")
                                         .arg(host, QLatin1String(reason));
}

} // namespace

std::unique_ptr<HttpConnection> HttpConnection::Open(const Target& target, int timeoutMs,
                                                     std::function<bool()> interrupted,
                                                     int* error) {
    std::unique_ptr<HttpConnection> c(new HttpConnection);
    c->timeoutMs_ = timeoutMs;
    c->interrupted_ = std::move(interrupted);
    *error = c->connectTo(target);
    // TLS starts only once the TCP connection stands. On any failure c is destroyed, which closes
    // the socket and frees the SSL object.
    if (*error == 0 && target.tls)
        *error = c->startTls(target);
    return *error == 0 ? std::move(c) : nullptr;
}

HttpConnection::~HttpConnection() {
    if (ssl_)
        SSL_free(ssl_);
    if (fd_ >= 0)
        ::close(fd_);
}

int HttpConnection::connectTo(const Target& target) {
    std::vector<HostAddress> addresses;
    switch (LookUpHost(target.host, target.port, interrupted_, &addresses)) {
    case HostLookupResult::GaveUp:
        return AVERROR_EXIT;
    case HostLookupResult::NotFound:
        return AVERROR(EIO);
    case HostLookupResult::Found:
        break;
    }
    // If every address fails, the last address's error is returned.
    int error = AVERROR(EIO);
    // Each address in turn, as a browser does: a dead IPv6 route falls back to IPv4.
    for (const HostAddress& a : addresses) {
        if (fd_ >= 0)
            ::close(fd_);
        // Non-blocking, so connect reports EINPROGRESS and the wait below can be interrupted or
        // time out.
        fd_ = ::socket(a.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return AVERROR(errno);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0)
            return 0;
        if (errno != EINPROGRESS) {
            error = AVERROR(errno);
            continue;
        }
        error = wait(POLLOUT);
        // Giving up ends the whole attempt, while a timeout or poll error moves on to the next
        // address.
        if (error == AVERROR_EXIT)
            return error;
        // A writable socket means the connect has finished, and SO_ERROR tells whether it
        // succeeded.
        int soError = 0;
        socklen_t length = sizeof soError;
        if (error == 0 && ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &length) == 0) {
            if (soError == 0)
                return 0;
            error = AVERROR(soError);
        }
    }
    return error;
}

int HttpConnection::startTls(const Target& target) {
    SSL_CTX* context = ClientContext(target.verifyPeer);
    ssl_ = context ? SSL_new(context) : nullptr;
    if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1)
        return AVERROR(ENOMEM);
    const QByteArray host = target.host.toUtf8();
    const bool named = QHostAddress(target.host).isNull();
    if (named) // names only: an address is no server name
        SSL_set_tlsext_host_name(ssl_, host.constData());
    // Requires the certificate to name the host, or to carry the address when the host is an IP
    // literal.
    if (target.verifyPeer) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
        if (named)
            X509_VERIFY_PARAM_set1_host(param, host.constData(), 0);
        else
            X509_VERIFY_PARAM_set1_ip_asc(param, host.constData());
    }
    for (;;) {
        const int r = SSL_connect(ssl_);
        if (r == 1)
            return 0;
        // A failed certificate check ends the handshake at once with EACCES rather than a generic
        // I/O error.
        if (target.verifyPeer && SSL_get_verify_result(ssl_) != X509_V_OK) {
            ReportUntrusted(target.host,
                            X509_verify_cert_error_string(SSL_get_verify_result(ssl_)));
            ERR_clear_error();
            return AVERROR(EACCES);
        }
        // Otherwise the handshake needs more socket I/O; this waits for it and then calls
        // SSL_connect again.
        if (const int e = tlsWait(r))
            return e;
    }
}

// After a TLS call that did not finish: waits for what it needs, or gives its error.
int HttpConnection::tlsWait(int result) {
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
        return wait(POLLIN);
    case SSL_ERROR_WANT_WRITE:
        return wait(POLLOUT);
    // The peer closed the TLS session cleanly.
    case SSL_ERROR_ZERO_RETURN:
        return AVERROR_EOF;
    // Clears OpenSSL's per-thread error queue so that a stale entry does not confuse a later call.
    default:
        ERR_clear_error();
        return AVERROR(EIO);
    }
}

int HttpConnection::wait(short events) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (interrupted_ && interrupted_())
            return AVERROR_EXIT;
        // The timeout counts from the start of this wait, not of the whole operation. With 10000
        // ms, a socket that stays silent is given up after about a hundred 100 ms polls.
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs_))
            return AVERROR(ETIMEDOUT);
        pollfd p{fd_, events, 0};
        const int r = ::poll(&p, 1, kPollStepMs);
        // A positive count means the socket is ready; 0 is a silent step, and the loop checks
        // again.
        if (r > 0)
            return 0;
        if (r < 0 && errno != EINTR)
            return AVERROR(errno);
    }
}

int HttpConnection::Write(const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        const int size = int(data.size() - sent);
        if (ssl_) {
            // A retried SSL_write passes the same remaining bytes again, as OpenSSL requires after
            // want-read or want-write.
            const int r = SSL_write(ssl_, data.constData() + sent, size);
            if (r > 0)
                sent += r;
            else if (const int e = tlsWait(r))
                return e;
            continue;
        }
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t r = ::send(fd_, data.constData() + sent, size_t(size), MSG_NOSIGNAL);
        if (r > 0)
            sent += r;
        else if (r < 0 && errno != EAGAIN && errno != EINTR)
            return AVERROR(errno);
        else if (const int e = wait(POLLOUT))
            return e;
    }
    return 0;
}

int HttpConnection::Read(uint8_t* buffer, int size) {
    for (;;) {
        if (ssl_) {
            const int r = SSL_read(ssl_, buffer, size);
            if (r > 0)
                return r;
            if (const int e = tlsWait(r))
                return e;
            continue;
        }
        const ssize_t r = ::recv(fd_, buffer, size_t(size), 0);
        if (r > 0)
            return int(r);
        // recv returning 0 means the peer closed the connection.
        if (r == 0)
            return AVERROR_EOF;
        // Only a would-block or interrupted call waits for data and tries again.
        if (errno != EAGAIN && errno != EINTR)
            return AVERROR(errno);
        if (const int e = wait(POLLIN))
            return e;
    }
}
