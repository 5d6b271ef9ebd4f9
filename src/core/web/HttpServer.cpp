#include "web/HttpServer.h"

#include "base/Logging.h"
#include "base/ThreadName.h"
#include "web/HttpConnections.h"
#include "web/ListenSocket.h"

#include <microhttpd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

// The library's own diagnostics: off unless asked for with
// QT_LOGGING_RULES="tidewell.web.library.debug=true", since a client can make it write
// one line per request.
Q_LOGGING_CATEGORY(lcWebLibrary, "tidewell.web.library", QtInfoMsg)

namespace {

// Past this many open connections each new one drops the oldest that waits for its request.
constexpr size_t kDropAbove = HttpServer::kMaxConnections - 16;
// Room for a header of the largest size allowed and, beside it, for any answer. A header
// that does not fit the library refuses itself (431); one that leaves it less than the
// few hundred bytes an answer needs (about 48 KiB) gets the connection closed.
constexpr size_t kConnectionMemory = 3 * HttpServer::kMaxHeaderBytes;
// The library's lines a minute, when they are asked for.
constexpr int kLibraryLinesPerMinute = 20;
// What a made body is asked for at a time.
constexpr size_t kSourceBlock = 64 * 1024;
// Behind the encoding threads: a busy page may wait, the recording and the main tick not.
constexpr int kServerNice = 10;

// The library's threads are set up by the first connection each of them takes.
void settleServerThread() {
    thread_local bool settled = false;
    if (std::exchange(settled, true))
        return;
    NameThread("tw-web");
    ::setpriority(PRIO_PROCESS, ::gettid(), kServerNice);
}

// One request from its first line on.
struct RequestState {
    QByteArray target; // as sent: path and query
    bool started = false;

    QByteArray path() const {
        const qsizetype mark = target.indexOf('?');
        return mark < 0 ? target : target.first(mark);
    }
    QByteArray query() const {
        const qsizetype mark = target.indexOf('?');
        return mark < 0 ? QByteArray() : target.mid(mark + 1);
    }
};

QByteArray header(MHD_Connection* connection, const char* name) {
    const char* value = nullptr;
    size_t size = 0;
    if (MHD_lookup_connection_value_n(connection, MHD_HEADER_KIND, name, strlen(name), &value,
                                      &size) != MHD_YES)
        return {};
    return QByteArray(value, qsizetype(size));
}

// The Basic credentials of an Authorization header, split at the first ":". The
// password may hold any byte, NUL too: it then matches no setting.
bool basicCredentials(const QByteArray& authorization, QString* user, QString* password) {
    const QByteArray scheme = authorization.left(6);
    if (scheme.compare("Basic ", Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        authorization.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype colon = decoded ? decoded.decoded.indexOf(':') : -1;
    if (colon < 0)
        return false;
    *user = QString::fromUtf8(decoded.decoded.left(colon));
    *password = QString::fromUtf8(decoded.decoded.mid(colon + 1));
    return true;
}

QHostAddress clientOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return {};
    const QHostAddress address(info->client_addr);
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : address;
}

} // namespace

HttpResponse TextResponse(int status, const QByteArray& text) {
    return {status, "text/plain; charset=utf-8", text + '\n', {}, {}};
}

FileBody::~FileBody() {
    if (fd_ >= 0)
        ::close(fd_);
}

struct HttpServer::Daemon {
    explicit Daemon(HttpHandler& h)
        : handler(h), connections(kDropAbove, std::chrono::seconds(kTimeoutSeconds)) {}

    HttpHandler& handler;
    HttpConnections connections;
    MHD_Daemon* mhd = nullptr;
    std::mutex logMutex;
    std::chrono::steady_clock::time_point logMinute;
    int logLines = 0;

    static HttpConnections::Connection* connectionOf(MHD_Connection* connection) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<HttpConnections::Connection*>(info->socket_context) : nullptr;
    }

    static void notify(void* cls, MHD_Connection* connection, void** socketContext,
                       MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Daemon*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            settleServerThread();
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            *socketContext = self->connections.Opened(info ? info->connect_fd : -1);
        } else if (*socketContext) {
            self->connections.Closed(static_cast<HttpConnections::Connection*>(*socketContext));
            *socketContext = nullptr;
        }
    }

    // The request line as sent: path and query are taken from it undecoded.
    static void* uriLog(void*, const char* uri, MHD_Connection*) {
        return new RequestState{QByteArray(uri)};
    }

    static void completed(void* cls, MHD_Connection* connection, void** requestContext,
                          MHD_RequestTerminationCode) {
        auto* state = static_cast<RequestState*>(*requestContext);
        if (state && state->started)
            if (HttpConnections::Connection* c = connectionOf(connection))
                static_cast<Daemon*>(cls)->connections.End(c);
        delete state;
        *requestContext = nullptr;
    }

    // The library calls this once the header is in, and again once the (empty) body is:
    // answering only then keeps the connection open for the next request.
    static MHD_Result answer(void* cls, MHD_Connection* connection, const char*, const char* method,
                             const char*, const char*, size_t* uploadSize, void** requestContext) {
        auto* self = static_cast<Daemon*>(cls);
        auto* state = static_cast<RequestState*>(*requestContext);
        if (!state)
            return MHD_NO;
        if (!state->started) {
            state->started = true;
            HttpConnections::Connection* c = connectionOf(connection);
            if (c && !self->connections.Begin(c))
                return MHD_NO; // dropped to make room: nothing of it is carried out
            if (const std::optional<HttpResponse> refusal = screen(connection, method, *state))
                return reply(connection, *refusal);
            return MHD_YES;
        }
        *uploadSize = 0; // a body is not read
        return reply(connection, self->handler.Handle(requestOf(connection, method, *state)));
    }

    static std::optional<HttpResponse> screen(MHD_Connection* connection, const char* method,
                                              const RequestState& state) {
        const MHD_ConnectionInfo* size =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        if (size && size->header_size > size_t(kMaxHeaderBytes))
            return TextResponse(MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE,
                                "request header over 16 KiB");
        if (strcmp(method, MHD_HTTP_METHOD_GET) != 0 && strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
            HttpResponse r = TextResponse(MHD_HTTP_METHOD_NOT_ALLOWED, "GET or HEAD only");
            r.headers.emplace_back("Allow", "GET, HEAD");
            return r;
        }
        if (QByteArray::fromPercentEncoding(state.path()).contains('\0'))
            return TextResponse(MHD_HTTP_BAD_REQUEST, "NUL in the path");
        return std::nullopt;
    }

    static HttpRequest requestOf(MHD_Connection* connection, const char* method,
                                 const RequestState& state) {
        HttpRequest r;
        r.method = strcmp(method, MHD_HTTP_METHOD_HEAD) == 0 ? HttpRequest::Method::Head
                                                             : HttpRequest::Method::Get;
        r.rawPath = state.path();
        r.path = QString::fromUtf8(QByteArray::fromPercentEncoding(r.rawPath));
        r.query = state.query();
        r.hasBasicAuth = basicCredentials(header(connection, MHD_HTTP_HEADER_AUTHORIZATION),
                                          &r.user, &r.password);
        r.client = clientOf(connection);
        r.host = header(connection, MHD_HTTP_HEADER_HOST);
        r.origin = header(connection, "Origin");
        r.referer = header(connection, MHD_HTTP_HEADER_REFERER);
        r.fetchSite = header(connection, "Sec-Fetch-Site");
        r.range = header(connection, MHD_HTTP_HEADER_RANGE);
        return r;
    }

    // The library reads a made body through this, on the connection's thread.
    static ssize_t readSource(void* cls, uint64_t, char* buffer, size_t max) {
        const qint64 n =
            (*static_cast<std::shared_ptr<BodySource>*>(cls))->Read(buffer, qint64(max));
        return n > 0    ? ssize_t(n)
               : n == 0 ? MHD_CONTENT_READER_END_OF_STREAM
                        : MHD_CONTENT_READER_END_WITH_ERROR;
    }
    static void freeSource(void* cls) { delete static_cast<std::shared_ptr<BodySource>*>(cls); }

    static MHD_Response* responseOf(const HttpResponse& r) {
        if (r.file) {
            const int fd = r.file->Take();
            MHD_Response* response = MHD_create_response_from_fd_at_offset64(
                uint64_t(r.file->Size()), fd, uint64_t(r.file->Offset()));
            if (!response)
                ::close(fd);
            return response;
        }
        if (r.source)
            return MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kSourceBlock, &readSource,
                                                     new std::shared_ptr<BodySource>(r.source),
                                                     &freeSource);
        return MHD_create_response_from_buffer(
            size_t(r.body.size()), const_cast<char*>(r.body.constData()), MHD_RESPMEM_MUST_COPY);
    }

    static MHD_Result reply(MHD_Connection* connection, const HttpResponse& r) {
        MHD_Response* response = responseOf(r);
        if (!response)
            return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, r.contentType.constData());
        // No page stays in a cache or shows inside another site's frame.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        MHD_add_response_header(response, "X-Frame-Options", "DENY");
        for (const auto& [name, value] : r.headers)
            MHD_add_response_header(response, name.constData(), value.constData());
        MHD_Result result;
        if (r.status == MHD_HTTP_UNAUTHORIZED) {
            // The connection ends after the refusal.
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
            result = MHD_queue_basic_auth_fail_response(connection, r.realm.constData(), response);
        } else {
            result = MHD_queue_response(connection, unsigned(r.status), response);
        }
        MHD_destroy_response(response);
        return result;
    }

    static void log(void* cls, const char* format, va_list args) {
        auto* self = static_cast<Daemon*>(cls);
        const std::lock_guard lock(self->logMutex);
        const auto now = std::chrono::steady_clock::now();
        if (now - self->logMinute >= std::chrono::minutes(1)) {
            if (self->logLines > kLibraryLinesPerMinute)
                qCDebug(lcWebLibrary).noquote()
                    << QStringLiteral("web library: %1 more lines left out")
                           .arg(self->logLines - kLibraryLinesPerMinute);
            self->logMinute = now;
            self->logLines = 0;
        }
        if (++self->logLines <= kLibraryLinesPerMinute)
            qCDebug(lcWebLibrary).noquote()
                << QStringLiteral("web library: ") + QString::vasprintf(format, args).trimmed();
    }
};

HttpServer::HttpServer(HttpHandler& handler) : handler_(handler) {}

HttpServer::~HttpServer() {
    Stop();
}

bool HttpServer::Start(const QHostAddress& address, int port, QString* error) {
    Stop();
    address_ = address;
    port_ = port;
    const int fd = ListenOn(address, port);
    if (fd < 0) {
        *error = ListenError(address, port, errno);
        return false;
    }
    auto daemon = std::make_unique<Daemon>(handler_);
    const unsigned flags =
        MHD_USE_EPOLL_INTERNAL_THREAD | (lcWebLibrary().isDebugEnabled() ? MHD_USE_ERROR_LOG : 0);
    daemon->mhd = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Daemon::answer, daemon.get(), MHD_OPTION_EXTERNAL_LOGGER,
        &Daemon::log, daemon.get(), MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_THREAD_POOL_SIZE, 2u,
        MHD_OPTION_CONNECTION_LIMIT, unsigned(kMaxConnections), MHD_OPTION_CONNECTION_TIMEOUT,
        unsigned(kTimeoutSeconds), MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_URI_LOG_CALLBACK, &Daemon::uriLog, nullptr, MHD_OPTION_NOTIFY_CONNECTION,
        &Daemon::notify, daemon.get(), MHD_OPTION_NOTIFY_COMPLETED, &Daemon::completed,
        daemon.get(), MHD_OPTION_END);
    if (!daemon->mhd) {
        ::close(fd);
        *error = QStringLiteral("port %1: the server could not start").arg(port);
        return false;
    }
    daemon_ = std::move(daemon);
    return true;
}

void HttpServer::Stop() {
    if (!daemon_)
        return;
    MHD_stop_daemon(daemon_->mhd);
    daemon_.reset();
}

bool HttpServer::Active() const {
    return daemon_ != nullptr;
}
