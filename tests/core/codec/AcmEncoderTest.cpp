#include "codec/AcmEncoder.h"
#include "CodecTestSupport.h"
#include "TestSupport.h"
#include "codec/AcmDriver.h"
#include "codec/CatalogueView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

const QString kLame = QStringLiteral("MPEG Layer-3 Encoder (LAME)");
constexpr quint16 kLoopTag = 0x7001;

// CopySome hands its input on unchanged, at most 10000 bytes a call but all of it
// on the flush.
enum class Behaviour { TakeNothing, Fail, Throw, CopySome };

class LoopConversion : public AcmConversion {
public:
    explicit LoopConversion(Behaviour b) : behaviour_(b) {}
    quint32 DestSize(quint32 sourceBytes) const override { return sourceBytes + 64; }
    MMRESULT Convert(ACMSTREAMHEADER& header, quint32 flags) override {
        switch (behaviour_) {
        case Behaviour::TakeNothing:
            return MMSYSERR_NOERROR;
        case Behaviour::Fail:
            return ACMERR_NOTPOSSIBLE;
        case Behaviour::Throw:
            throw std::runtime_error("codec broke");
        case Behaviour::CopySome: {
            quint32 take = header.cbSrcLength;
            if (!(flags & ACM_STREAMCONVERTF_END))
                take = std::min<quint32>(take, 10000);
            take = std::min(take, header.cbDstLength) / 4 * 4;
            std::memcpy(header.pbDst, header.pbSrc, take);
            header.cbSrcLengthUsed = take;
            header.cbDstLengthUsed = take;
            return MMSYSERR_NOERROR;
        }
        }
        return MMSYSERR_ERROR;
    }

private:
    Behaviour behaviour_;
};

// A codec with one format of its own tag at the PCM's shape, whose conversion
// misbehaves in the chosen way.
class LoopDriver : public AcmDriver {
public:
    explicit LoopDriver(Behaviour b) : behaviour_(b) {}
    QString LongName() const override { return QStringLiteral("Test Loop Codec"); }
    QList<ACMFORMATDETAILS> FormatsFrom(const WAVEFORMATEX& source) const override {
        if (source.wFormatTag != WAVE_FORMAT_PCM)
            return {};
        return {{0, kLoopTag, block(source), QStringLiteral("loop")}};
    }
    bool Suggest(const QByteArray& source, quint16 tag, QByteArray* dest) const override {
        if (tag != kLoopTag)
            return false;
        *dest = block(FormatHead(source));
        return true;
    }
    std::unique_ptr<AcmConversion> OpenStream(const QByteArray&,
                                              const QByteArray& dest) const override {
        if (FormatHead(dest).wFormatTag != kLoopTag)
            return nullptr;
        return std::make_unique<LoopConversion>(behaviour_);
    }
    quint32 MaxFormatSize() const override { return sizeof(WAVEFORMATEX); }

private:
    static QByteArray block(WAVEFORMATEX head) {
        head.wFormatTag = kLoopTag;
        head.cbSize = 0;
        return FormatBlock(head);
    }
    Behaviour behaviour_;
};

// Opens the encoder on the loop codec, found through the catalogue.
AcmFormatEntry openLoop(AcmEncoder& encoder) {
    const TACM catalogue(ACM_ENCODE, kLoopTag, false);
    CatalogueView acm(catalogue, 44100, 2);
    EXPECT_TRUE(acm.SelectDriver(QStringLiteral("Test Loop Codec")));
    const AcmFormatEntry* entry = acm.FormatAt(0);
    EXPECT_NE(entry, nullptr);
    if (!entry)
        return {};
    EXPECT_EQ(encoder.Open(*entry), MMSYSERR_NOERROR);
    return *entry;
}

// The catalogue's 64 kbit/s MPEG format at 22050 Hz mono.
AcmFormatEntry lame64Mono() {
    const TACM catalogue;
    const AcmFormatEntry* entry =
        CatalogueView(catalogue, 22050, 1)
            .FindFormat(kLame, QStringLiteral("64 kBit/s, 22050 Hz, Mono"));
    EXPECT_NE(entry, nullptr);
    return entry ? *entry : AcmFormatEntry{};
}

// Frames of constant bit rate: 72000 * kbps / rate bytes on average (MPEG-2).
int mpegFrames(const QByteArray& mp3, int kbps, int rate) {
    return int(std::lround(mp3.size() / (72000.0 * kbps / rate)));
}

struct FrameHeader {
    int rate = 0;
    int kbps = 0;
    bool mono = false;
    int length = 0; // bytes, header included
};

// The header of an MPEG Layer III frame at `at`, if there is one.
std::optional<FrameHeader> frameAt(const QByteArray& bytes, qsizetype at) {
    if (at + 4 > bytes.size())
        return std::nullopt;
    const auto* b = reinterpret_cast<const quint8*>(bytes.constData()) + at;
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0 || ((b[1] >> 1) & 3) != 1)
        return std::nullopt;
    static const int mpeg1Rates[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                     112, 128, 160, 192, 224, 256, 320};
    static const int mpeg2Rates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int baseRates[] = {44100, 48000, 32000};
    const int version = (b[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int rateIndex = (b[2] >> 2) & 3;
    const int bitIndex = b[2] >> 4;
    if (version == 1 || rateIndex == 3 || bitIndex == 0 || bitIndex == 15)
        return std::nullopt;
    FrameHeader h;
    h.rate = baseRates[rateIndex] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    h.kbps = version == 3 ? mpeg1Rates[bitIndex] : mpeg2Rates[bitIndex];
    h.mono = (b[3] >> 6) == 3;
    const int perFrame = version == 3 ? 144000 : 72000;
    h.length = perFrame * h.kbps / h.rate + ((b[2] >> 1) & 1);
    return h;
}

} // namespace

TEST(AcmEncoder, SettingsStayInRange) {
    AcmEncoder acm(44100, 2);
    EXPECT_EQ(acm.InputSize, 44100); // a quarter second
    EXPECT_EQ(acm.Threshold, 44100 / 4);
    acm.SetThreshold(10);
    EXPECT_EQ(acm.Threshold, 512);
    acm.SetThreshold(1 << 30);
    EXPECT_EQ(acm.Threshold, 44100);
    acm.SetInputBufferSize(100);
    EXPECT_EQ(acm.InputSize, 512);
    EXPECT_EQ(acm.InputBuffer.size(), 512);
    EXPECT_EQ(acm.Threshold, 512);
    acm.SetInputBufferSize(88200);
    EXPECT_EQ(acm.InputSize, 88200);
    EXPECT_EQ(acm.Threshold, 512);

    // A PCM format with a value that does not fit its field is refused; the last stays.
    EXPECT_FALSE(acm.SetSampleRate(-1));
    EXPECT_EQ(acm.SampleRate(), 44100);
    EXPECT_TRUE(acm.SetSampleRate(22050));
    EXPECT_FALSE(acm.SetChannels(70000));
    EXPECT_EQ(FormatHead(acm.PcmFormat).nChannels, 2);
    EXPECT_TRUE(acm.SetChannels(1));
    EXPECT_EQ(FormatHead(acm.PcmFormat).nAvgBytesPerSec, 44100u);
}

TEST(AcmEncoder, CloseFlushesWhatIsStillBuffered) {
    const AcmFormatEntry entry = lame64Mono();
    AcmEncoder acm(22050, 1);
    Sink sink(acm);
    int opened = 0;
    int closed = 0;
    acm.OnOpen = [&] { ++opened; };
    acm.OnClose = [&] { ++closed; };
    ASSERT_EQ(acm.Open(entry), MMSYSERR_NOERROR);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(acm.ActiveFormat.Format, entry.Format);
    EXPECT_NE(acm.Open(entry), MMSYSERR_NOERROR); // already open

    const QByteArray pcm = sine(22050, 1, 2.0, 440);
    for (qsizetype at = 0; at < pcm.size(); at += 1000)
        feed(acm, pcm.mid(at, 1000));
    ASSERT_GT(acm.Filled, 0);
    const qsizetype beforeClose = sink.data.size();
    acm.Close();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(acm.IsOpen);
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join(u'\n').toStdString();

    // 64 kbit/s at 22050 Hz: frames of 208 or 209 bytes, 576 samples each. All of the
    // 44100 samples come out, after the encoder's delay of 1105 samples, in whole frames.
    const int frames = mpegFrames(sink.data, 64, 22050);
    EXPECT_GE(sink.data.size() - beforeClose, 2 * 208);
    EXPECT_GT(frames * 576, 44100 + 1105);
    EXPECT_LT(frames * 576, 44100 + 1105 + 576);
    EXPECT_NEAR(double(sink.data.size()), 2 * 64000 / 8, 4 * 209);

    // A second Close does nothing more.
    const qsizetype total = sink.data.size();
    acm.Close();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(sink.data.size(), total);
}

TEST(AcmEncoder, AFullBufferTheCodecTakesNothingOfIsDropped) {
    const ScopedDriver loop(std::make_shared<LoopDriver>(Behaviour::TakeNothing));
    AcmEncoder acm(44100, 2);
    Sink sink(acm);
    qint32 reportedUsed = 0;
    acm.OnSourceUsed = [&](const quint8*, qint32 used) { reportedUsed += used; };
    openLoop(acm);
    ASSERT_TRUE(acm.IsOpen);
    const qint32 size = acm.InputSize;
    const QByteArray pcm = sine(44100, 2, 0.5, 440);

    // Below a full buffer the bytes wait, however often the codec is asked.
    feed(acm, pcm.left(size - 4000));
    feed(acm, pcm.mid(size - 4000, 2000));
    EXPECT_TRUE(sink.errors.isEmpty());
    EXPECT_EQ(acm.Filled, size - 2000);

    // Filling it drops the whole buffer once; the rest of the block starts a new one.
    feed(acm, pcm.mid(size - 2000, 2000 + 3000));
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_EQ(sink.errors[0], QStringLiteral("Error 1024.hdr1: %1(%1), Dst 0 (%2), Shift=%1")
                                  .arg(size)
                                  .arg(acm.OutputSize));
    EXPECT_EQ(acm.Filled, 3000);
    EXPECT_EQ(reportedUsed, size);
    EXPECT_EQ(sink.calls, 0);

    // Exactly a buffer's worth in one call leaves it empty.
    feed(acm, pcm.left(size - 3000));
    EXPECT_EQ(sink.errors.size(), 2);
    EXPECT_EQ(acm.Filled, 0);
    acm.Close();
}

TEST(AcmEncoder, AFailingConversionReportsTheBuffersBeforeAndAfter) {
    const ScopedDriver loop(std::make_shared<LoopDriver>(Behaviour::Fail));
    AcmEncoder acm(44100, 2);
    Sink sink(acm);
    openLoop(acm);
    ASSERT_TRUE(acm.IsOpen);
    const QByteArray pcm = sine(44100, 2, 0.1, 440);
    const qint32 threshold = acm.Threshold;

    feed(acm, pcm.left(threshold - 4));
    EXPECT_TRUE(sink.errors.isEmpty()); // below the threshold nothing is converted
    feed(acm, pcm.mid(threshold - 4, 8));
    const QString state = QStringLiteral("%1(%2), Dst 0 (%3), Shift=%1")
                              .arg(threshold + 4)
                              .arg(acm.InputSize)
                              .arg(acm.OutputSize);
    EXPECT_EQ(sink.errors, (QStringList{QStringLiteral("Error 512.hdr1: ") + state,
                                        QStringLiteral("hdr2: ") + state}));
    // Nothing was taken: the bytes wait for the next try.
    EXPECT_EQ(acm.Filled, threshold + 4);
    EXPECT_TRUE(acm.IsOpen);

    // The flush fails the same way and still closes.
    sink.errors.clear();
    acm.Close();
    EXPECT_EQ(sink.errors.size(), 2);
    EXPECT_TRUE(sink.errors.value(0).startsWith(QStringLiteral("Error 512.hdr1: ")));
    EXPECT_FALSE(acm.IsOpen);
    EXPECT_EQ(acm.Stream, nullptr);
}

TEST(AcmEncoder, ACodecThatThrowsIsReportedAsAFailedCall) {
    const ScopedDriver loop(std::make_shared<LoopDriver>(Behaviour::Throw));
    AcmEncoder acm(44100, 2);
    Sink sink(acm);
    openLoop(acm);
    ASSERT_TRUE(acm.IsOpen);
    feed(acm, sine(44100, 2, 0.1, 440));
    ASSERT_EQ(sink.errors.size(), 3);
    EXPECT_EQ(sink.errors[0], QStringLiteral("codec broke"));
    EXPECT_TRUE(sink.errors[1].startsWith(QStringLiteral("Error 512.hdr1: ")));
    EXPECT_TRUE(sink.errors[2].startsWith(QStringLiteral("hdr2: ")));
    acm.Close();
    EXPECT_FALSE(acm.IsOpen);
}

TEST(AcmEncoder, ClosingFromItsOwnDataEventEndsClosed) {
    const AcmFormatEntry entry = lame64Mono();
    AcmEncoder acm(22050, 1);
    QStringList errors;
    acm.OnError = [&](const QString& m) { errors << m; };
    int closed = 0;
    acm.OnClose = [&] { ++closed; };
    QByteArray out;
    bool closeAsked = false;
    acm.OnData = [&](const quint8* b, qint32 n) {
        out.append(reinterpret_cast<const char*>(b), n);
        if (!closeAsked) {
            closeAsked = true; // as the recorder does when the disk refuses a write
            acm.Close();
        }
    };
    ASSERT_EQ(acm.Open(entry), MMSYSERR_NOERROR);
    const QByteArray pcm = sine(22050, 1, 2.0, 440);
    feed(acm, pcm);
    EXPECT_TRUE(closeAsked);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Recurced!")});
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(acm.IsOpen);
    EXPECT_FALSE(acm.Busy);
    EXPECT_EQ(acm.Stream, nullptr);
    EXPECT_EQ(acm.Filled, 0);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(quint8(out[0]), 0xFF);

    // A handler that asks again on every event still ends with the encoder closed.
    bool everyTime = true;
    acm.OnData = [&](const quint8* b, qint32 n) {
        out.append(reinterpret_cast<const char*>(b), n);
        if (everyTime)
            acm.Close();
    };
    errors.clear();
    ASSERT_EQ(acm.Open(entry), MMSYSERR_NOERROR);
    feed(acm, pcm);
    EXPECT_FALSE(acm.IsOpen);
    EXPECT_EQ(acm.Stream, nullptr);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.filter(QStringLiteral("Recurced!")).size(), errors.size());
    everyTime = false;

    // Feeding a closed encoder does nothing; it opens again and encodes from scratch.
    const qsizetype before = out.size();
    feed(acm, pcm);
    EXPECT_EQ(out.size(), before);
    out.clear();
    errors.clear();
    closed = 0;
    ASSERT_EQ(acm.Open(entry), MMSYSERR_NOERROR);
    feed(acm, pcm);
    acm.Close();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(closed, 1);
    ASSERT_GE(out.size(), 2);
    EXPECT_EQ(quint8(out[0]), 0xFF);
    EXPECT_EQ(quint8(out[1]) & 0xE0, 0xE0);
}

// The flush of a Close from inside the data event takes only what the codec left;
// bytes already handed out never come a second time.
TEST(AcmEncoder, ClosingFromTheDataEventDeliversEachByteOnce) {
    const ScopedDriver loop(std::make_shared<LoopDriver>(Behaviour::CopySome));
    const QByteArray pcm = sine(44100, 2, 0.5, 440);
    for (const bool everyTime : {false, true}) {
        SCOPED_TRACE(everyTime);
        AcmEncoder acm(44100, 2);
        QStringList errors;
        acm.OnError = [&](const QString& m) { errors << m; };
        QByteArray out;
        bool closeAsked = false;
        acm.OnData = [&](const quint8* b, qint32 n) {
            out.append(reinterpret_cast<const char*>(b), n);
            if (everyTime || !closeAsked) {
                closeAsked = true;
                acm.Close();
            }
        };
        openLoop(acm);
        ASSERT_TRUE(acm.IsOpen);
        ASSERT_EQ(acm.InputSize, 44100);
        feed(acm, pcm);
        EXPECT_FALSE(acm.IsOpen);
        EXPECT_EQ(acm.Filled, 0);
        // The first full buffer: 10000 bytes, then the flush's 34100, in order.
        EXPECT_EQ(out.size(), 44100);
        EXPECT_TRUE(out == pcm.left(44100));
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_EQ(errors.filter(QStringLiteral("Recurced!")).size(), errors.size());
    }
}

// Files hold bare MPEG frames: every byte belongs to a frame of the chosen format,
// with no tag before or after and no info frame of the encoder's own.
TEST(AcmEncoder, EveryTableFormatEncodesToBareFramesOfItsFormat) {
    const TACM catalogue;
    for (const int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000})
        for (const int channels : {1, 2}) {
            CatalogueView acm(catalogue, rate, channels);
            ASSERT_TRUE(acm.SelectDriver(kLame));
            AcmEncoder encoder(rate, channels);
            QByteArray out;
            encoder.OnData = [&](const quint8* b, qint32 n) {
                out.append(reinterpret_cast<const char*>(b), n);
            };
            QStringList errors;
            encoder.OnError = [&](const QString& m) { errors << m; };
            const QByteArray pcm = sine(rate, channels, 1.0, 440);
            for (int i = 0; i < acm.FormatCount(); ++i) {
                const AcmFormatEntry entry = *acm.FormatAt(i);
                SCOPED_TRACE(entry.Description.toStdString());
                out.clear();
                ASSERT_EQ(encoder.Open(entry), MMSYSERR_NOERROR);
                encoder.Convert(reinterpret_cast<const quint8*>(pcm.constData()),
                                qint32(pcm.size()));
                encoder.Close();
                ASSERT_GE(out.size(), 4);
                const auto* b = reinterpret_cast<const quint8*>(out.constData());
                EXPECT_EQ(b[0], 0xFF);
                EXPECT_EQ(b[1] & 0xE0, 0xE0);
                const WAVEFORMATEX head = FormatHead(entry.Format);
                // An info frame has "Xing" or "Info" right after its side information and
                // the encoder's "LAME" tag 120 bytes later, all within its first 160 bytes.
                // (LAME's version text in a frame's unused bits further on is plain data.)
                const QByteArray start = out.left(160);
                for (const char* text : {"ID3", "TAG", "Xing", "Info", "LAME"})
                    EXPECT_FALSE(start.contains(text)) << text;
                EXPECT_FALSE(out.contains("Xing"));
                EXPECT_FALSE(out.contains("Info"));
                int frames = 0;
                qsizetype at = 0;
                while (at < out.size()) {
                    const std::optional<FrameHeader> h = frameAt(out, at);
                    ASSERT_TRUE(h) << "no frame at byte " << at;
                    ASSERT_EQ(h->rate, rate);
                    ASSERT_EQ(h->kbps * 125, int(head.nAvgBytesPerSec));
                    ASSERT_EQ(h->mono, channels == 1);
                    at += h->length;
                    ++frames;
                }
                EXPECT_EQ(at, out.size());
                // One second of sound after the encoder's delay of 1105 samples, the last
                // frame padded with silence: an extra empty info frame would show here.
                const int perFrame = rate >= 32000 ? 1152 : 576;
                EXPECT_GT(frames * perFrame, rate + 1105);
                EXPECT_LT(frames * perFrame, rate + 1105 + perFrame);
            }
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        }
}
