/*
 * Guards all state with one mutex and signals every change on one condition variable, which both
 * threads wait on with their own predicates. The network thread pushes until the queue reaches
 * capMs, then sleeps until Take has drained it to refillBelow. The playback thread waits for Play,
 * then takes packets until the queue is empty and either stopped or no longer connected.
 */
#include "stream/PacketQueue.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <algorithm>

namespace {

constexpr int kHeadroomMs = 10000;

} // namespace

PacketQueue::~PacketQueue() {
    // Packets still queued are freed here; a taken packet belongs to whoever took it.
    for (Packet& p : packets_)
        av_packet_free(&p.packet);
}

qint64 PacketQueue::capMs() const {
    return bufferMs_ + kHeadroomMs;
}

qint64 PacketQueue::refillBelow() const {
    // With a 5000 ms buffer the cap is 15000 ms and refilling starts at 15000 − min(250, 1000) =
    // 14750 ms; with 1000 ms it is 11000 − 200 = 10800 ms.
    return capMs() - std::min(250, bufferMs_ / 5);
}

qint64 PacketQueue::BufferedMs() const {
    const std::lock_guard lock(mutex_);
    // The queue may hold up to capMs, well past the buffer, so the gauge is clamped.
    return std::min<qint64>(queuedMs_, bufferMs_);
}

bool PacketQueue::Connected() const {
    const std::lock_guard lock(mutex_);
    return connected_;
}

bool PacketQueue::Stopped() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

bool PacketQueue::WaitForRoom() {
    std::unique_lock lock(mutex_);
    // Below the cap no wait at all: a queue between refillBelow and the cap still takes packets.
    if (queuedMs_ >= capMs())
        changed_.wait(lock, [&] { return stopped_ || queuedMs_ <= refillBelow(); });
    return !stopped_;
}

qint64 PacketQueue::Push(AVPacket* packet, qint64 ms) {
    qint64 queued;
    {
        const std::lock_guard lock(mutex_);
        packets_.push_back({packet, ms});
        queued = queuedMs_ += ms;
    }
    changed_.notify_all();
    return queued;
}

void PacketQueue::EndOfInput() {
    {
        // Under the lock, so a waiting reader cannot miss the change.
        const std::lock_guard lock(mutex_);
        connected_ = false;
    }
    changed_.notify_all();
}

bool PacketQueue::WaitForPlay() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || playing_; });
    return !stopped_;
}

bool PacketQueue::Take(Packet* out, qint64* queuedMs) {
    bool wake;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || !packets_.empty() || !connected_; });
        // Even once stopped, queued packets are still handed out; false comes only when the queue
        // is empty.
        if (packets_.empty())
            return false;
        *out = packets_.front();
        packets_.pop_front();
        wake = queuedMs_ > refillBelow();
        queuedMs_ -= out->ms;
        *queuedMs = queuedMs_;
        // True only when this take crosses refillBelow, so the network thread is signalled once
        // per refill, not per packet.
        wake = wake && queuedMs_ <= refillBelow();
    }
    // Told after unlocking, so the woken network thread does not at once block on the
    // lock and cost a second switch.
    if (wake)
        changed_.notify_all();
    return true;
}

void PacketQueue::Play() {
    {
        const std::lock_guard lock(mutex_);
        playing_ = true;
    }
    changed_.notify_all();
}

void PacketQueue::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}
