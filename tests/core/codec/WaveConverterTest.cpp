#include "CodecTestSupport.h"
#include "TestSupport.h"
#include "codec/tWaveConverter.h"

#include <gtest/gtest.h>

namespace {

// Rising zero crossings of 16-bit mono samples: a sine's frequency times its length.
int risingCrossings(const QByteArray& mono) {
    const auto* s = reinterpret_cast<const qint16*>(mono.constData());
    const qsizetype n = mono.size() / 2;
    int count = 0;
    for (qsizetype i = 1; i < n; ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            ++count;
    return count;
}

} // namespace

TEST(WaveConverter, ABlockLongerThanTheBufferConvertsInRoundsAndKeepsTime) {
    tWaveConverter wc;
    Sink sink(wc);
    wc.SetSourceFormat(44100, 2, 16);
    wc.SetDestFormat(22050, 1, 16);
    ASSERT_TRUE(wc.Open());
    EXPECT_EQ(wc.InputSize, 44100 * 4); // one second of source
    EXPECT_EQ(wc.Threshold, 0);

    feed(wc, sine(44100, 2, 3.0, 1000));
    EXPECT_GE(sink.calls, 3);
    EXPECT_EQ(wc.Filled, 0);
    const qsizetype beforeFlush = sink.data.size();
    wc.Close();
    EXPECT_GT(sink.data.size(), beforeFlush); // the resampler's held-back tail
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join(u'\n').toStdString();
    EXPECT_FALSE(wc.IsOpen);
    EXPECT_EQ(wc.Stream, nullptr);

    // Three seconds in, three seconds of 22050 Hz mono out, the pitch unchanged.
    // Within two samples: the resampler's tail alone is some 16 samples.
    EXPECT_NEAR(sink.data.size() / 2, 3 * 22050, 2);
    EXPECT_NEAR(risingCrossings(sink.data), 3000, 3);
}

TEST(WaveConverter, TheStreamsOwnFormatPassesByteForByte) {
    tWaveConverter wc;
    Sink sink(wc);
    wc.SetSourceFormat(44100, 2, 16);
    wc.SetDestFormat(44100, 2, 16);
    ASSERT_TRUE(wc.Open());
    const QByteArray pcm = sine(44100, 2, 2.5, 1000); // longer than the buffer
    feed(wc, pcm.left(4608));
    feed(wc, pcm.mid(4608));
    wc.Close();
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join(u'\n').toStdString();
    EXPECT_EQ(sink.data, pcm);
}

TEST(WaveConverter, LowRateStreamsRiseTo22050) {
    tWaveConverter wc;
    Sink sink(wc);
    wc.SetSourceFormat(8000, 1, 16);
    wc.SetDestFormat(22050, 1, 16);
    ASSERT_TRUE(wc.Open());
    EXPECT_EQ(wc.InputSize, 16000);
    // In pieces smaller than the buffer, each converted at once.
    const QByteArray pcm = sine(8000, 1, 2.0, 500);
    for (qsizetype at = 0; at < pcm.size(); at += 3000)
        feed(wc, pcm.mid(at, 3000));
    EXPECT_EQ(sink.calls, int((pcm.size() + 2999) / 3000));
    wc.Close();
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join(u'\n').toStdString();
    EXPECT_NEAR(sink.data.size() / 2, 2 * 22050, 2);
    EXPECT_NEAR(risingCrossings(sink.data), 1000, 2);
}

TEST(WaveConverter, OpenRules) {
    tWaveConverter wc;
    wc.SetSourceFormat(48000, 2, 16);
    wc.SetDestFormat(44100, 2, 16);
    ASSERT_TRUE(wc.Open());
    EXPECT_FALSE(wc.Open());
    EXPECT_TRUE(wc.IsOpen);
    wc.Close();
    EXPECT_EQ(wc.MinInputSize, 192000u);

    // The buffer never shrinks below the largest second seen.
    wc.SetSourceFormat(8000, 1, 16);
    wc.SetDestFormat(22050, 1, 16);
    ASSERT_TRUE(wc.Open());
    EXPECT_EQ(wc.InputSize, 192000);
    wc.Close();

    // No codec converts from 0 Hz.
    wc.SetSourceFormat(0, 2, 16);
    EXPECT_FALSE(wc.Open());
    EXPECT_FALSE(wc.IsOpen);
    EXPECT_EQ(wc.Stream, nullptr);
    wc.Close(); // nothing open: no effect

    wc.SetSourceFormat(22050, 1, 16);
    ASSERT_TRUE(wc.Open());
    wc.Close();
}

TEST(WaveConverter, OneRoundAboveOneMebibyteFailsToOpen) {
    tWaveConverter wc;
    wc.SetSourceFormat(44100, 2, 16);
    wc.SetDestFormat(48000, 2, 16);
    // Six seconds of source make over 1 MiB at 48000 Hz stereo, five do not.
    wc.MinInputSize = 44100 * 4 * 6;
    EXPECT_FALSE(wc.Open());
    EXPECT_FALSE(wc.IsOpen);
    EXPECT_EQ(wc.Stream, nullptr);
    wc.MinInputSize = 44100 * 4 * 5;
    EXPECT_TRUE(wc.Open());
    EXPECT_EQ(wc.OutputSize, (48000 * 5 + 256) * 4);
    wc.Close();
}
