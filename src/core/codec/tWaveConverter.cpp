#include "codec/tWaveConverter.h"

#include "codec/PcmDriver.h"

namespace {

// One conversion call never gives more than this; a larger size query is a failure.
constexpr quint32 kMaxOutput = 1048576;

} // namespace

tWaveConverter::tWaveConverter()
    : AcmStreamBuffer({}), SourceFormat(FormatBlock(PcmFormatHead(44100, 2))),
      DestFormat(FormatBlock(PcmFormatHead(48000, 2))) {}

void tWaveConverter::SetSourceFormat(int rate, int channels, int bits) {
    SourceFormat = FormatBlock(PcmFormatHead(rate, channels, bits));
}

void tWaveConverter::SetDestFormat(int rate, int channels, int bits) {
    DestFormat = FormatBlock(PcmFormatHead(rate, channels, bits));
}

bool tWaveConverter::Open() {
    if (IsOpen)
        return false;
    InputBuffer.clear();
    OutputBuffer.clear();
    // No driver to choose: the stage talks to the PCM converter itself.
    static const PcmDriver converter;
    std::unique_ptr<AcmConversion> conversion = converter.OpenStream(SourceFormat, DestFormat);
    if (!conversion)
        return false;
    // At least one second of source fits the buffer.
    MinInputSize = std::max(MinInputSize, FormatHead(SourceFormat).nAvgBytesPerSec);
    allocateInput(qint32(MinInputSize));
    if (begin(std::move(conversion), kMaxOutput) != MMSYSERR_NOERROR)
        return false;
    if (OnOpen)
        OnOpen();
    return true;
}
