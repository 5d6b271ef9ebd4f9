/*
 * Turns a host name and port into socket addresses without holding the caller past giveUp().
 * Numeric addresses are converted at once. Names go to a detached thread that runs getaddrinfo.
 * The caller and that thread share one Lookup through a shared_ptr, so if the caller gives up, the
 * thread's late result is simply dropped when it finishes.
 */
#include "stream/http/HostLookup.h"

#include "base/ThreadName.h"

#include <QHostAddress>

#include <netdb.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Lookup {
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::vector<HostAddress> addresses; // under mutex, complete once done
    bool found = false;
};

// Appends each address getaddrinfo returned to out, and returns true only when the call succeeded.
bool Resolve(const std::string& name, quint16 port, int flags, std::vector<HostAddress>* out) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* result = nullptr;
    const int r = getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &result);
    for (const addrinfo* a = result; a; a = a->ai_next) {
        HostAddress address{};
        // ai_addrlen always fits in sockaddr_storage, which is sized for any address family.
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        out->push_back(address);
    }
    if (result)
        freeaddrinfo(result);
    return r == 0;
}

} // namespace

HostLookupResult LookUpHost(const QString& host, quint16 port, const std::function<bool()>& giveUp,
                            std::vector<HostAddress>* addresses) {
    addresses->clear();
    if (!QHostAddress(host).isNull()) // a numeric address needs no look-up
        return Resolve(host.toStdString(), port, AI_NUMERICHOST, addresses)
                   ? HostLookupResult::Found
                   : HostLookupResult::NotFound;
    // Shared with the helper, which may outlive this call.
    auto lookup = std::make_shared<Lookup>();
    // The name is copied into the thread as a std::string, since the caller's QString may be gone
    // before the look-up ends.
    std::thread([lookup, name = host.toStdString(), port] {
        NameThread("tw-lookup");
        std::vector<HostAddress> found;
        const bool ok = Resolve(name, port, 0, &found);
        {
            const std::lock_guard lock(lookup->mutex);
            lookup->addresses = std::move(found);
            lookup->found = ok;
        }
        // Set only after the results are stored under the mutex, so a caller that sees done reads
        // them complete.
        lookup->done = true;
    }).detach();
    // Polled every 5 ms, so giving up takes effect within about that long.
    while (!lookup->done) {
        if (giveUp())
            return HostLookupResult::GaveUp;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::lock_guard lock(lookup->mutex);
    *addresses = lookup->addresses;
    return lookup->found ? HostLookupResult::Found : HostLookupResult::NotFound;
}
