/*
 * Sends systemd the ready, stopping and watchdog messages; the constructor reads the watchdog
 * period once, and Alive then pings at most once per third of that period, or never when no
 * watchdog is set.
 */
#include "app/ServiceNotifier.h"

#include <systemd/sd-daemon.h>

ServiceNotifier::ServiceNotifier() {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0)
        interval_ = std::chrono::microseconds(usec / 3);
}

void ServiceNotifier::Ready() {
    sd_notify(0, "READY=1");
}

void ServiceNotifier::Alive() {
    if (interval_ == Clock::duration::zero())
        return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < interval_)
        return;
    last_ = now;
    sd_notify(0, "WATCHDOG=1");
}

void ServiceNotifier::Stopping() {
    sd_notify(0, "STOPPING=1");
}
