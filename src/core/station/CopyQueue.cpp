#include "station/CopyQueue.h"

namespace {

// A packet whose length the demuxer did not give counts as a typical frame.
constexpr qint64 kUnknownUs = 26000;

} // namespace

qint64 PacketDurationUs(const StreamPacket& packet) {
    const StreamCodec& c = *packet.Codec;
    if (packet.Duration <= 0 || c.TimeBaseDen() <= 0)
        return kUnknownUs;
    return packet.Duration * c.TimeBaseNum() * 1000000 / c.TimeBaseDen();
}
