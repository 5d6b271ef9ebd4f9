/*
 * Implements the encoder stage on top of the shared stream buffer. The constructor builds the
 * 16-bit PCM block and sizes the input from it. Open opens the chosen format's driver, starts a
 * conversion from PCM into that format and records the format.
 */
#include "codec/AcmEncoder.h"

#include "codec/PcmDriver.h"

#include <algorithm>
#include <limits>

namespace {

constexpr qint32 kMinBuffer = 512;
constexpr int kBitsPerSample = 16;

} // namespace

AcmEncoder::AcmEncoder(int sampleRate, int channels)
    : AcmStreamBuffer({.guardsReentry = true, .keepsInput = true}), Channels(channels),
      sampleRate_(sampleRate) {
    buildPcmFormat();
    // The input holds a quarter second of PCM, but never less than 512 bytes. At 44100 Hz stereo
    // that is 176400/4 = 44100 bytes, and the threshold becomes 11025.
    allocateInput(std::max(kMinBuffer, qint32(FormatHead(PcmFormat).nAvgBytesPerSec / 4)));
    Threshold = InputSize / 4;
}

bool AcmEncoder::buildPcmFormat() {
    const qint64 align = qint64(kBitsPerSample) / 8 * Channels;
    const qint64 perSecond = qint64(sampleRate_) * align;
    if (sampleRate_ < 0 || Channels < 0 || align > 65535 ||
        perSecond > std::numeric_limits<quint32>::max())
        return false;
    PcmFormat = FormatBlock(PcmFormatHead(sampleRate_, Channels, kBitsPerSample));
    return true;
}

bool AcmEncoder::SetSampleRate(int rate) {
    sampleRate_ = rate;
    return buildPcmFormat();
}

bool AcmEncoder::SetChannels(int channels) {
    Channels = channels;
    return buildPcmFormat();
}

int AcmEncoder::SampleRate() const {
    return int(FormatHead(PcmFormat).nSamplesPerSec);
}

MMRESULT AcmEncoder::Open(const AcmFormatEntry& entry) {
    // A second Open while a stream runs is refused. Close must come first.
    if (IsOpen)
        return MMSYSERR_ERROR;
    HACMDRIVER driver = nullptr;
    if (const MMRESULT r = acmDriverOpen(&driver, entry.DriverId))
        return r;
    std::unique_ptr<AcmConversion> conversion =
        OpenedDriver(driver).OpenStream(PcmFormat, entry.Format);
    acmDriverClose(driver);
    // A maxOutput of 0 sets no upper limit on the output buffer's size.
    if (const MMRESULT r = begin(std::move(conversion), 0))
        return r;
    // Recorded only after the stream has started, so a failed Open leaves the previous
    // ActiveFormat.
    ActiveFormat = entry;
    if (OnOpen)
        OnOpen();
    return MMSYSERR_NOERROR;
}

void AcmEncoder::SetInputBufferSize(qint32 bytes) {
    allocateInput(std::max(kMinBuffer, bytes));
    // The threshold never exceeds the buffer. With a threshold of 11025, SetInputBufferSize(100)
    // gives a 512-byte buffer and a threshold of 512.
    Threshold = std::min(Threshold, InputSize);
}

void AcmEncoder::SetThreshold(qint32 bytes) {
    // Clamped to between 512 and the buffer size: 100 becomes 512, and 1000000 with a 44100-byte
    // buffer becomes 44100.
    Threshold = std::clamp(bytes, kMinBuffer, std::max(kMinBuffer, InputSize));
}

void AcmEncoder::sourceUsed(qint32 used) {
    if (OnSourceUsed)
        OnSourceUsed(reinterpret_cast<const quint8*>(InputBuffer.constData()), used);
}
