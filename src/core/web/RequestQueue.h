#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

// Requests that wait for the main tick, first in first out: at most a fixed number, and
// never the same one twice. Not guarded: its owner locks around it.
template <typename T> class RequestQueue {
public:
    enum class Outcome { Queued, AlreadyWaiting, Full };

    explicit RequestQueue(std::size_t bound) : bound_(bound) {}

    Outcome Push(const T& request) {
        for (const T& waiting : items_)
            if (waiting == request)
                return Outcome::AlreadyWaiting;
        if (items_.size() >= bound_)
            return Outcome::Full;
        items_.push_back(request);
        return Outcome::Queued;
    }
    std::optional<T> TakeFirst() {
        if (items_.empty())
            return std::nullopt;
        T first = std::move(items_.front());
        items_.pop_front();
        return first;
    }
    std::vector<T> TakeAll() {
        std::vector<T> all(std::make_move_iterator(items_.begin()),
                           std::make_move_iterator(items_.end()));
        items_.clear();
        return all;
    }

private:
    std::size_t bound_;
    std::deque<T> items_;
};
