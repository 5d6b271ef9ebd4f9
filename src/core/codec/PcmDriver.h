#pragma once

#include "codec/FormatTableDriver.h"

// The PCM converter on libswresample: 16-bit PCM from any rate and one or two
// channels to the station rates, mono or stereo.
class PcmDriver : public FormatTableDriver {
public:
    PcmDriver();
    std::unique_ptr<AcmConversion> OpenStream(const QByteArray& source,
                                              const QByteArray& dest) const override;
};

// A 16-bit PCM block: the extra-size field holds 18, as every PCM block here does.
WAVEFORMATEX PcmFormatHead(int rate, int channels, int bits = 16);
