#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

struct HttpRequest {
    enum class Method { Get, Head };
    Method method = Method::Get;
    QByteArray rawPath; // as sent, before percent-decoding
    QString path;       // percent-decoded, from UTF-8
    QByteArray query;   // the text after "?", as sent
    bool hasBasicAuth = false;
    QString user, password;
    QHostAddress client;
    // Headers as sent; empty when absent.
    QByteArray host, origin, referer, fetchSite, range;
};

// Part of an open file sent as a body without passing through memory. The descriptor
// belongs to the body: closed with its last copy, unless the server took it.
class FileBody {
public:
    FileBody(int fd, qint64 offset, qint64 size) : fd_(fd), offset_(offset), size_(size) {}
    ~FileBody();
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    int Take() { return std::exchange(fd_, -1); }
    qint64 Offset() const { return offset_; }
    qint64 Size() const { return size_; }

private:
    int fd_;
    qint64 offset_, size_;
};

// A body made while it is sent, for answers whose length is not known beforehand. It
// is read on one of the server's threads, one call after the other.
class BodySource {
public:
    virtual ~BodySource() = default;
    // Fills up to `max` bytes at `buffer` and says how many; 0 at the end, -1 when
    // it cannot go on (the connection is closed).
    virtual qint64 Read(char* buffer, qint64 max) = 0;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "text/html";
    QByteArray body;
    // With status 401: the realm the client is asked to log in to.
    QByteArray realm;
    std::vector<std::pair<QByteArray, QByteArray>> headers; // further headers
    // Instead of `body`: part of a file, or a body made while it is sent.
    std::shared_ptr<FileBody> file = nullptr;
    std::shared_ptr<BodySource> source = nullptr;
};

// A short plain-text answer.
HttpResponse TextResponse(int status, const QByteArray& text);

// What a server hands each request to. Called on the server's threads, several at
// once: an implementation guards what it shares.
class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    virtual HttpResponse Handle(const HttpRequest& request) = 0;
};

// A small HTTP/1.1 server on libmicrohttpd: GET and HEAD, persistent connections, Basic
// credentials parsed, bounded in connections, time and header size. It answers on its
// own what no handler needs to see: other methods (405), a NUL in the path (400), a
// header over kMaxHeaderBytes (431). Every answer forbids caching and framing.
class HttpServer {
public:
    static constexpr int kMaxConnections = 64;
    static constexpr int kTimeoutSeconds = 10;
    static constexpr int kMaxHeaderBytes = 16 * 1024;

    explicit HttpServer(HttpHandler& handler);
    ~HttpServer();

    // Listens on the port of one address, or of every local one when the address is
    // null; false with *error set ("port 8070 is in use") when it cannot.
    bool Start(const QHostAddress& address, int port, QString* error);
    void Stop();
    bool Active() const;
    int Port() const { return port_; }
    const QHostAddress& Address() const { return address_; }

private:
    struct Daemon;
    HttpHandler& handler_;
    std::unique_ptr<Daemon> daemon_;
    QHostAddress address_;
    int port_ = 0;
};
