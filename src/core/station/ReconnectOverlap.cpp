#include "station/ReconnectOverlap.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace {

// Four times the usual burst (64 KiB): 32 s of a 64 kbit/s stream. Kept short of a whole
// minute, so that a station looping a jingle is not taken for a repeat of it.
constexpr qint64 kRememberedBytes = 256 * 1024;

} // namespace

ReconnectOverlap::Seen ReconnectOverlap::seen(const StreamPacket& packet) {
    return {qHash(packet.Data), packet.Data.size()};
}

void ReconnectOverlap::remember(const StreamPacket& packet) {
    written_.push_back(seen(packet));
    writtenBytes_ += packet.Data.size();
    while (writtenBytes_ > kRememberedBytes && written_.size() > 1) {
        writtenBytes_ -= written_.front().size;
        written_.pop_front();
    }
}

void ReconnectOverlap::Reset() {
    written_.clear();
    writtenBytes_ = 0;
    connection_.reset();
    held_.clear();
    candidates_.clear();
}

std::vector<StreamPacket> ReconnectOverlap::Take(StreamPacket packet) {
    const Seen s = seen(packet);
    if (packet.Codec != connection_) {
        const bool reconnect = connection_ != nullptr;
        connection_ = packet.Codec;
        held_.clear();
        candidates_.clear();
        for (size_t k = 0; reconnect && k < written_.size(); ++k)
            if (written_[k] == s)
                candidates_.push_back(k);
    } else if (!held_.empty()) {
        const size_t i = held_.size();
        std::erase_if(candidates_, [&](size_t k) { return written_[k + i] != s; });
    }
    if (held_.empty() && candidates_.empty()) {
        remember(packet);
        return {std::move(packet)};
    }
    held_.push_back(std::move(packet));
    return decide();
}

// The held packets repeat what was written from a candidate on to the end of it: they
// go, the rest is written. With no candidate left, nothing repeated: all are written.
std::vector<StreamPacket> ReconnectOverlap::decide() {
    // The latest place that the held packets cover to the end is the smallest repeat
    // that explains them.
    const auto whole = std::find_if(candidates_.rbegin(), candidates_.rend(),
                                    [&](size_t k) { return k + held_.size() >= written_.size(); });
    if (!candidates_.empty() && whole == candidates_.rend())
        return {}; // still deciding
    const size_t repeated = candidates_.empty() ? 0 : written_.size() - *whole;
    std::vector<StreamPacket> due(std::make_move_iterator(held_.begin() + qsizetype(repeated)),
                                  std::make_move_iterator(held_.end()));
    held_.clear();
    candidates_.clear();
    for (const StreamPacket& p : due)
        remember(p);
    return due;
}
