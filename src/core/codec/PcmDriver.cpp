/*
 * Converts 16-bit PCM between rates and channel counts through libswresample, offering every
 * station rate in mono and stereo for any PCM source. OpenStream picks a plain copy when the
 * shapes match and a resampler otherwise. Both conversions report the bytes they used in the
 * header, in whole sample frames. PcmFormatHead builds the PCM blocks used here, by the catalogue
 * and by the PCM stage.
 */
#include "codec/PcmDriver.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr std::array<int, 7> kRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

class SwrConversion : public AcmConversion {
public:
    SwrConversion(SwrContext* swr, const WAVEFORMATEX& in, const WAVEFORMATEX& out)
        : swr_(swr), in_(in), out_(out) {}
    ~SwrConversion() override { swr_free(&swr_); }

    // Example: 44100 Hz to 48000 Hz stereo. 176400 source bytes are 44100 samples, which give
    // 48000 + 256 = 48256 samples of 4 bytes, or 193024 bytes.
    quint32 DestSize(quint32 sourceBytes) const override {
        // The resampler may hold back a filter's length, and gives it back on the flush.
        const qint64 samples = sourceBytes / in_.nBlockAlign;
        // 64-bit math, because samples times the output rate can exceed 32 bits for large buffers.
        const qint64 outSamples = samples * out_.nSamplesPerSec / in_.nSamplesPerSec + 256;
        return quint32(outSamples * out_.nBlockAlign);
    }

    MMRESULT Convert(ACMSTREAMHEADER& header, quint32 flags) override {
        const int inSamples = int(header.cbSrcLength / in_.nBlockAlign);
        const int capacity = int(header.cbDstLength / out_.nBlockAlign);
        const uint8_t* src = header.pbSrc;
        uint8_t* dst = header.pbDst;
        // Interleaved S16 has one plane, so one pointer per side is enough; the counts are in
        // samples per channel.
        int made = swr_convert(swr_, &dst, capacity, &src, inSamples);
        if (made < 0)
            return ACMERR_NOTPOSSIBLE;
        if (flags & ACM_STREAMCONVERTF_END) {
            // The flush with no input drains the resampler's held samples into what remains of the
            // output.
            uint8_t* rest = dst + made * out_.nBlockAlign;
            const int tail = swr_convert(swr_, &rest, capacity - made, nullptr, 0);
            if (tail < 0)
                return ACMERR_NOTPOSSIBLE;
            made += tail;
        }
        // swr_convert keeps in its own buffer any input it cannot output yet, so every whole
        // sample of the source counts as used.
        header.cbSrcLengthUsed = quint32(inSamples) * in_.nBlockAlign;
        header.cbDstLengthUsed = quint32(made) * out_.nBlockAlign;
        return MMSYSERR_NOERROR;
    }

private:
    SwrContext* swr_;
    WAVEFORMATEX in_;
    WAVEFORMATEX out_;
};

// The recording often keeps the stream's format: then the samples only move.
class CopyConversion : public AcmConversion {
public:
    explicit CopyConversion(quint16 blockAlign) : blockAlign_(blockAlign) {}

    quint32 DestSize(quint32 sourceBytes) const override { return sourceBytes; }

    MMRESULT Convert(ACMSTREAMHEADER& header, quint32) override {
        const quint32 bytes =
            std::min(header.cbSrcLength, header.cbDstLength) / blockAlign_ * blockAlign_;
        std::memcpy(header.pbDst, header.pbSrc, bytes);
        header.cbSrcLengthUsed = bytes;
        header.cbDstLengthUsed = bytes;
        return MMSYSERR_NOERROR;
    }

private:
    quint16 blockAlign_;
};

AVChannelLayout layoutOf(int channels) {
    AVChannelLayout layout;
    // av_channel_layout_default gives the default layout for the count: mono for 1, stereo for 2.
    av_channel_layout_default(&layout, channels);
    return layout;
}

// Every station rate, mono and stereo, whatever the source.
QList<ACMFORMATDETAILS> pcmTable() {
    QList<ACMFORMATDETAILS> table;
    quint32 index = 0;
    // Gives 14 entries, indices 0 to 13, with mono before stereo at each rate: 8000 Hz mono is 0
    // and stereo is 1.
    for (const int rate : kRates)
        for (const int channels : {1, 2}) {
            const QString text =
                QStringLiteral("%1 Hz, 16 Bit, %2")
                    .arg(rate)
                    .arg(channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo"));
            table.append(
                {index++, WAVE_FORMAT_PCM, FormatBlock(PcmFormatHead(rate, channels)), text});
        }
    return table;
}

} // namespace

WAVEFORMATEX PcmFormatHead(int rate, int channels, int bits) {
    WAVEFORMATEX head;
    head.wFormatTag = WAVE_FORMAT_PCM;
    head.nChannels = quint16(channels);
    head.nSamplesPerSec = quint32(rate);
    // 16-bit stereo gives a block of 4 bytes, and at 44100 Hz 176400 bytes per second.
    head.nBlockAlign = quint16(bits / 8 * channels);
    head.nAvgBytesPerSec = quint32(rate) * head.nBlockAlign;
    head.wBitsPerSample = quint16(bits);
    head.cbSize = 18;
    return head;
}

PcmDriver::PcmDriver()
    : FormatTableDriver(QStringLiteral("PCM Converter (libswresample)"), WAVE_FORMAT_PCM,
                        Sources::AnyShape, pcmTable()) {}

std::unique_ptr<AcmConversion> PcmDriver::OpenStream(const QByteArray& source,
                                                     const QByteArray& dest) const {
    const WAVEFORMATEX in = FormatHead(source);
    const WAVEFORMATEX out = FormatHead(dest);
    if (!IsPcm16(in) || !IsPcm16(out))
        return nullptr;
    // A same-shape request needs no resampler: samples are copied block by block.
    if (in.nSamplesPerSec == out.nSamplesPerSec && in.nChannels == out.nChannels)
        return std::make_unique<CopyConversion>(in.nBlockAlign);
    AVChannelLayout inLayout = layoutOf(in.nChannels);
    AVChannelLayout outLayout = layoutOf(out.nChannels);
    SwrContext* swr = nullptr;
    // If allocation or init fails, swr_free frees whatever was set up, and the caller gets
    // nullptr.
    if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, int(out.nSamplesPerSec), &inLayout,
                            AV_SAMPLE_FMT_S16, int(in.nSamplesPerSec), 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return nullptr;
    }
    return std::make_unique<SwrConversion>(swr, in, out);
}
