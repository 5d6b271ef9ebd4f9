#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// The sockets of the mail connections one sender opens, so that another thread can cut
// them: a wait on a mail server that stopped answering then ends at once. The library
// opens and closes them through Open and Close; the list is guarded by the mutex.
class SmtpSockets {
public:
    // From now on every connection is cut: the open ones at once, new ones refused.
    // Any thread.
    void Abort();
    bool Aborted() const;
    // Runs `closing` (which may wait on the server) and cuts whatever is still open
    // after `limit`.
    void CloseWithin(std::chrono::milliseconds limit, const std::function<void()>& closing);

    // -1 with errno set when the socket cannot be made, or after Abort.
    int Open(int domain, int type, int protocol);
    void Close(int fd);

private:
    void cutLocked();

    mutable std::mutex mutex_;
    std::condition_variable closed_;
    bool aborted_ = false;
    std::vector<int> open_;
};
