#pragma once

#include <QtGlobal>

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

// Entries handed from a stream thread to the station's tick, oldest first. It holds a
// bounded length of audio (each entry's length in microseconds comes from DurationUs):
// when the tick falls behind, the oldest entries go. Every member locks, so the stream
// thread appends while the tick takes.
template <typename Entry, qint64 (*DurationUs)(const Entry&)> class TimedQueue {
public:
    // Returns the number of entries dropped so far when this call starts a run of drops
    // (the tick has not taken an entry since), otherwise 0.
    qint64 Append(Entry entry) {
        const std::lock_guard lock(mutex_);
        queuedUs_ += DurationUs(entry);
        entries_.push_back(std::move(entry));
        qint64 dropped = 0;
        while (queuedUs_ > limitUs_ && entries_.size() > 1) {
            queuedUs_ -= DurationUs(entries_.front());
            entries_.pop_front();
            ++dropped;
        }
        dropped_ += dropped;
        const bool starts = dropped > 0 && !dropping_;
        dropping_ = dropping_ || dropped > 0;
        return starts ? dropped_ : 0;
    }
    bool TakeOldest(Entry* entry) {
        const std::lock_guard lock(mutex_);
        if (entries_.empty())
            return false;
        *entry = std::move(entries_.front());
        entries_.pop_front();
        queuedUs_ -= DurationUs(*entry);
        dropping_ = false;
        return true;
    }
    std::vector<Entry> TakeAll() {
        const std::lock_guard lock(mutex_);
        std::vector<Entry> all(std::make_move_iterator(entries_.begin()),
                               std::make_move_iterator(entries_.end()));
        entries_.clear();
        queuedUs_ = 0;
        dropping_ = false;
        return all;
    }
    void Clear() {
        const std::lock_guard lock(mutex_);
        entries_.clear();
        queuedUs_ = 0;
    }
    int Count() const {
        const std::lock_guard lock(mutex_);
        return int(entries_.size());
    }
    void SetLimitMs(qint64 ms) {
        const std::lock_guard lock(mutex_);
        limitUs_ = ms * 1000;
    }

private:
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    qint64 queuedUs_ = 0;
    qint64 limitUs_ = 20000000;
    qint64 dropped_ = 0;
    bool dropping_ = false;
};
