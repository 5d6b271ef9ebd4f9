#pragma once

#include "station/TimedQueue.h"

#include <QByteArray>

// A decoded block and the format it is in.
struct PcmBlock {
    QByteArray Data;
    qint32 Rate = 0;
    quint8 Channels = 0;
};

qint64 PcmBlockDurationUs(const PcmBlock& block);

// Decoded blocks handed from the playback thread to the station's tick.
class TBlockQueue : public TimedQueue<PcmBlock, PcmBlockDurationUs> {
public:
    qint64 Append(const void* data, qint32 length, qint32 rate, quint8 channels) {
        return TimedQueue::Append(
            PcmBlock{QByteArray(static_cast<const char*>(data), length), rate, channels});
    }
};
