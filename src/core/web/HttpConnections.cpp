#include "web/HttpConnections.h"

#include "base/ThreadName.h"

#include <QByteArrayView>

#include <sys/socket.h>
#include <vector>

using Clock = std::chrono::steady_clock;

struct HttpConnections::Connection {
    int fd;
    Clock::time_point waitingSince = Clock::now(); // for its next request
    bool handling = false;                         // a request is being answered
    bool dropped = false;
};

namespace {

// Whether a whole request header lies in the socket, read by nobody yet.
bool requestArrived(int fd) {
    thread_local std::vector<char> peek(16 * 1024 + 4);
    const ssize_t n = ::recv(fd, peek.data(), peek.size(), MSG_PEEK | MSG_DONTWAIT);
    return n > 0 && QByteArrayView(peek.data(), n).contains("\r\n\r\n");
}

// The server's own thread sees the socket end and closes the connection.
void drop(HttpConnections::Connection* c) {
    ::shutdown(c->fd, SHUT_RDWR);
    c->dropped = true;
}

} // namespace

HttpConnections::HttpConnections(std::size_t dropAbove, std::chrono::seconds timeout)
    : dropAbove_(dropAbove), timeout_(timeout), sweeper_([this] { sweep(); }) {}

HttpConnections::~HttpConnections() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopping_.notify_all();
    sweeper_.join();
}

bool HttpConnections::mayDrop(const Connection* c) const {
    return !c->handling && !c->dropped && !requestArrived(c->fd);
}

HttpConnections::Connection* HttpConnections::Opened(int fd) {
    auto* c = new Connection{fd};
    const std::lock_guard lock(mutex_);
    live_.push_back(c);
    if (live_.size() > dropAbove_) {
        for (Connection* old : live_) {
            if (old != c && mayDrop(old)) {
                drop(old);
                break;
            }
        }
    }
    return c;
}

void HttpConnections::Closed(Connection* c) {
    {
        const std::lock_guard lock(mutex_);
        live_.remove(c);
    }
    delete c;
}

bool HttpConnections::Begin(Connection* c) {
    const std::lock_guard lock(mutex_);
    c->handling = !c->dropped;
    return c->handling;
}

void HttpConnections::End(Connection* c) {
    const std::lock_guard lock(mutex_);
    c->handling = false;
    c->waitingSince = Clock::now();
}

// A request must arrive whole within the time-out, however slowly its bytes trickle.
void HttpConnections::sweep() {
    NameThread("tw-web-sweep");
    std::unique_lock lock(mutex_);
    while (!stopping_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; })) {
        const Clock::time_point limit = Clock::now() - timeout_;
        for (Connection* c : live_)
            if (c->waitingSince < limit && mayDrop(c))
                drop(c);
    }
}
