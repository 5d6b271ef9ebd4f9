#include "stream/http/HostGate.h"

#include <QHash>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Places {
    std::mutex mutex;
    std::condition_variable freed;
    QHash<QString, int> taken; // by server; a server without waiters is removed
};

Places& places() {
    static Places p;
    return p;
}

} // namespace

HostGate::HostGate(const QString& server, const std::function<bool()>& giveUp) : server_(server) {
    Places& p = places();
    std::unique_lock lock(p.mutex);
    // Short waits, so that giving up is noticed without a wake-up from anyone.
    while (p.taken.value(server_) >= kInFlight) {
        if (giveUp && giveUp())
            return;
        p.freed.wait_for(lock, std::chrono::milliseconds(50));
    }
    ++p.taken[server_];
    entered_ = true;
}

HostGate::~HostGate() {
    if (!entered_)
        return;
    Places& p = places();
    {
        const std::lock_guard lock(p.mutex);
        if (--p.taken[server_] == 0)
            p.taken.remove(server_);
    }
    p.freed.notify_all();
}
