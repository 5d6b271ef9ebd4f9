/*
 * Times each decoded block for its queue; an empty format gives 0.
 */
#include "station/TBlockQueue.h"

qint64 PcmBlockDurationUs(const PcmBlock& block) {
    const qint64 bytesPerSecond = qint64(block.Rate) * block.Channels * 2;
    return bytesPerSecond > 0 ? block.Data.size() * 1000000 / bytesPerSecond : 0;
}
