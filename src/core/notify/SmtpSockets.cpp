/*
 * Keeps a mutex-guarded list of the sockets libcurl opens, so another thread can shut them down.
 * Abort marks the set aborted and shuts every open socket, and Open refuses new ones afterward.
 * CloseWithin runs a closing step while a watcher thread waits on the condition variable and shuts
 * the open sockets if that step outlasts the limit.
 */
#include "notify/SmtpSockets.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

void SmtpSockets::Abort() {
    const std::lock_guard lock(mutex_);
    aborted_ = true;
    cutLocked();
}

bool SmtpSockets::Aborted() const {
    const std::lock_guard lock(mutex_);
    return aborted_;
}

// Shutting a socket down wakes every wait on it; closing it stays with its owner, so
// that its number is never reused under the library's feet.
void SmtpSockets::cutLocked() {
    for (const int fd : open_)
        ::shutdown(fd, SHUT_RDWR);
}

void SmtpSockets::CloseWithin(std::chrono::milliseconds limit,
                              const std::function<void()>& closing) {
    bool done = false;
    std::thread watch([&] {
        std::unique_lock lock(mutex_);
        // wait_for is false only when the limit passed with done still false; the predicate also
        // covers spurious wakeups.
        if (!closed_.wait_for(lock, limit, [&] { return done; }))
            cutLocked();
    });
    closing();
    {
        const std::lock_guard lock(mutex_);
        done = true;
    }
    closed_.notify_all();
    watch.join();
}

int SmtpSockets::Open(int domain, int type, int protocol) {
    const std::lock_guard lock(mutex_);
    if (aborted_) {
        errno = ECANCELED;
        return -1;
    }
    const int fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
    if (fd >= 0)
        open_.push_back(fd);
    return fd;
}

void SmtpSockets::Close(int fd) {
    const std::lock_guard lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    ::close(fd);
}
