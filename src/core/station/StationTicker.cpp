/*
 * One shared 50 ms timer calls every registered tick in turn. Shared hands out the same instance
 * while any holder keeps it alive, and makes a new one after the last holder is gone. Add appends;
 * Remove erases at once, or blanks the entry during a beat, and beat sweeps the blanks when the
 * outermost beat finishes.
 */
#include "station/StationTicker.h"

#include <algorithm>
#include <utility>

std::shared_ptr<StationTicker> StationTicker::Shared() {
    static std::weak_ptr<StationTicker> shared;
    std::shared_ptr<StationTicker> ticker = shared.lock();
    if (!ticker) {
        ticker = std::make_shared<StationTicker>();
        shared = ticker;
    }
    return ticker;
}

StationTicker::StationTicker() {
    connect(&timer_, &QTimer::timeout, this, &StationTicker::beat);
    timer_.start(50);
}

void StationTicker::Add(const void* owner, std::function<void()> tick) {
    entries_.push_back({owner, std::move(tick)});
}

void StationTicker::Remove(const void* owner) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [owner](const Entry& e) { return e.owner == owner; });
    if (it == entries_.end())
        return;
    // Blanking instead of erasing keeps the indices of the running loop valid.
    if (ticking_ > 0)
        *it = Entry{nullptr, {}};
    else
        entries_.erase(it);
}

void StationTicker::beat() {
    ++ticking_;
    // By index: a tick may add a station, which then waits for the next beat.
    const size_t count = entries_.size();
    for (size_t i = 0; i < count && i < entries_.size(); ++i)
        if (entries_[i].owner) {
            // A copy: the station may be removed during its own tick.
            const std::function<void()> tick = entries_[i].tick;
            tick();
        }
    if (--ticking_ == 0)
        std::erase_if(entries_, [](const Entry& e) { return !e.owner; });
}
