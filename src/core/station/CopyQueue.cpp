#include "station/CopyQueue.h"

namespace {

// A packet whose length the demuxer did not give counts as a typical frame.
constexpr qint64 kUnknownUs = 26000;

} // namespace

qint64 CopyQueue::DurationUs(const StreamPacket& packet) {
    const StreamCodec& c = *packet.Codec;
    if (packet.Duration <= 0 || c.TimeBaseDen() <= 0)
        return kUnknownUs;
    return packet.Duration * c.TimeBaseNum() * 1000000 / c.TimeBaseDen();
}

qint64 CopyQueue::Append(const StreamPacket& packet) {
    const std::lock_guard lock(mutex_);
    queuedUs_ += DurationUs(packet);
    entries_.push_back(packet);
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

std::vector<StreamPacket> CopyQueue::TakeAll() {
    const std::lock_guard lock(mutex_);
    std::vector<StreamPacket> all(std::make_move_iterator(entries_.begin()),
                                  std::make_move_iterator(entries_.end()));
    entries_.clear();
    queuedUs_ = 0;
    dropping_ = false;
    return all;
}

void CopyQueue::Clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
    queuedUs_ = 0;
}

void CopyQueue::SetLimitMs(qint64 ms) {
    const std::lock_guard lock(mutex_);
    limitUs_ = ms * 1000;
}
