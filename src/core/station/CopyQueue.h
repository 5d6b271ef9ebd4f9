#pragma once

#include "station/TimedQueue.h"
#include "stream/StreamPacket.h"

qint64 PacketDurationUs(const StreamPacket& packet);

// The stream's compressed packets handed from the playback thread to the station's tick
// while it records as broadcast.
using CopyQueue = TimedQueue<StreamPacket, PacketDurationUs>;
