#pragma once

#include <atomic>
#include <chrono>
#include <optional>

// When the main tick last ran: set by the tick, read by the web server's threads, which
// must see a tick that hangs, when nothing else of the program changes any more.
class TickBeat {
public:
    using Clock = std::chrono::steady_clock;

    void Beat() { last_ = Clock::now().time_since_epoch().count(); }
    // Seconds since the last beat; none before the first.
    std::optional<double> AgeSeconds() const {
        const Clock::rep last = last_;
        if (last == 0)
            return std::nullopt;
        return std::chrono::duration<double>(Clock::now().time_since_epoch() -
                                             Clock::duration(last))
            .count();
    }

private:
    std::atomic<Clock::rep> last_{0};
};
