#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <thread>

// The open connections of one web server, oldest first, and which of them may be dropped:
// only one still waiting for its request (idle between requests, or trickling it in),
// never one whose request has arrived. Past a number of connections each new one drops
// the oldest waiting one, so that idle or slow clients never lock a real request out, and
// a sweeper drops those that wait longer than the time-out. The server's threads and
// the sweeper share the list under its mutex.
class HttpConnections {
public:
    struct Connection;

    HttpConnections(std::size_t dropAbove, std::chrono::seconds timeout);
    ~HttpConnections();
    HttpConnections(const HttpConnections&) = delete;
    HttpConnections& operator=(const HttpConnections&) = delete;

    Connection* Opened(int fd);
    void Closed(Connection* c);
    // The connection's request is about to be handled; false when the connection was
    // dropped already, and the request must not be carried out.
    bool Begin(Connection* c);
    // Its answer went out: it waits for the next request.
    void End(Connection* c);

private:
    bool mayDrop(const Connection* c) const;
    void sweep();

    const std::size_t dropAbove_;
    const std::chrono::seconds timeout_;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    std::list<Connection*> live_; // oldest first
    std::thread sweeper_;
};
