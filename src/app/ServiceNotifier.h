#pragma once

#include <chrono>

// Speaks to systemd when it runs the program as a Type=notify service: ready once the
// stations and the web page are up, alive from every main tick (the watchdog restarts a
// program whose tick hangs), stopping at shutdown. Outside systemd every call does nothing.
class ServiceNotifier {
public:
    ServiceNotifier();

    void Ready();
    // Feeds the watchdog, at a third of its period: a tick every 100 ms need not send
    // a message each time.
    void Alive();
    void Stopping();

private:
    using Clock = std::chrono::steady_clock;
    Clock::duration interval_{}; // zero: no watchdog asked for
    Clock::time_point last_{};
};
