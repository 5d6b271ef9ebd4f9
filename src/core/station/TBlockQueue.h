#pragma once

#include <QByteArray>

#include <deque>
#include <mutex>

// A decoded block and the format it is in.
struct PcmBlock {
    QByteArray Data;
    qint32 Rate = 0;
    quint8 Channels = 0;
};

// Decoded blocks handed from the playback thread to the station's tick, oldest first.
// It holds a bounded amount of audio: when the tick falls behind, the oldest blocks go.
class TBlockQueue {
public:
    // Returns the number of blocks dropped so far when this call starts a run of
    // drops (the tick has not taken a block since), otherwise 0.
    qint64 Append(const void* data, qint32 length, qint32 rate, quint8 channels);
    bool TakeOldest(PcmBlock* block);
    void Clear();
    int Count() const;
    void SetLimitMs(qint64 ms);

private:
    static qint64 durationUs(const PcmBlock& block);

    mutable std::mutex mutex_;
    std::deque<PcmBlock> entries_;
    qint64 queuedUs_ = 0;
    qint64 limitUs_ = 20000000;
    qint64 dropped_ = 0;
    bool dropping_ = false;
};
