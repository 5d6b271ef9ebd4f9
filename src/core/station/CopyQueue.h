#pragma once

#include "stream/StreamPacket.h"

#include <deque>
#include <mutex>
#include <vector>

// The stream's compressed packets handed from the playback thread to the station's tick
// while it records as broadcast, oldest first. Like the block queue it holds a bounded
// amount of audio: when the tick falls behind, the oldest packets go.
class CopyQueue {
public:
    // Returns the number of packets dropped so far when this call starts a run of drops
    // (the tick has not taken packets since), otherwise 0.
    qint64 Append(const StreamPacket& packet);
    std::vector<StreamPacket> TakeAll();
    void Clear();
    void SetLimitMs(qint64 ms);
    // A packet's length; one the demuxer gave none counts as a typical frame.
    static qint64 DurationUs(const StreamPacket& packet);

private:
    mutable std::mutex mutex_;
    std::deque<StreamPacket> entries_;
    qint64 queuedUs_ = 0;
    qint64 limitUs_ = 20000000;
    qint64 dropped_ = 0;
    bool dropping_ = false;
};
