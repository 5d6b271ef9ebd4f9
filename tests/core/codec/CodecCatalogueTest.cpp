/*
 * Tests the codec catalogue. A TACM gathers drivers and their formats, each CatalogueView shows
 * them for one sample rate and channel count, and the view's selection, position lookups and name
 * lookups are checked against the built-in LAME, PCM and stream-copy drivers. FakeDriver codecs
 * are added through ScopedDriver values held while each TACM is built, so they appear beside the
 * built-in ones. The MPEG table from Mp3Formats() is checked index by index, because stations
 * store those indices. The encoder is also opened on every listed format.
 */
#include "CodecTestSupport.h"
#include "TestSupport.h"
#include "codec/AcmDriver.h"
#include "codec/AcmEncoder.h"
#include "codec/CatalogueView.h"
#include "codec/LameDriver.h"
#include "codec/TACM.h"
#include "settings/StationConfig.h"

#include <gtest/gtest.h>

namespace {

// Driver long names exactly as the catalogue lists them; the tests compare whole name lists
// against these strings, so the order in those lists matters too.
const QString kLame = QStringLiteral("MPEG Layer-3 Encoder (LAME)");
const QString kPcm = QStringLiteral("PCM Converter (libswresample)");
const QString kCopy = QStringLiteral("Stream copy (as broadcast)");
// A tag that is neither PCM nor MPEG Layer-3, given to every fake format so a tag filter can pick
// the fakes out from the built-in drivers.
constexpr quint16 kAdpcmTag = 2;

// One format a fake driver offers: index comes back as the entry's FormatIndex, tag and shape go
// into its format block, and text is its description.
struct FakeFormat {
    quint32 index;
    quint16 tag;
    int rate;
    int channels;
    QString text;
};

// The shape fields decide which catalogue views keep the format. The other fields are only
// plausible, e.g. 22050 Hz mono gives 11025 average bytes a second and a block of 256.
QByteArray fakeBlock(const FakeFormat& f) {
    WAVEFORMATEX head;
    head.wFormatTag = f.tag;
    head.nChannels = quint16(f.channels);
    head.nSamplesPerSec = quint32(f.rate);
    head.nAvgBytesPerSec = quint32(f.rate * f.channels / 2);
    head.nBlockAlign = quint16(256 * f.channels);
    head.wBitsPerSample = 4;
    return FormatBlock(head);
}

// A driver for the catalogue only: it offers its formats from any 16-bit PCM, whatever
// their shape, so that sorting them out is left to the catalogue.
class FakeDriver : public AcmDriver {
public:
    FakeDriver(QString name, QList<FakeFormat> formats)
        : name_(std::move(name)), formats_(std::move(formats)) {}
    // Cleared by installFake to make the driver refuse to open or to suggest, so a test can check
    // that such a driver is left out of the catalogue.
    bool opens = true;
    bool suggests = true;

    QString LongName() const override { return name_; }
    // A false result here is how the "closed" fake fails.
    bool Open() override { return opens; }
    // Offers every format for any PCM source, whatever its rate or channels, so only the
    // catalogue's own shape filter keeps the right ones.
    QList<ACMFORMATDETAILS> FormatsFrom(const WAVEFORMATEX& source) const override {
        QList<ACMFORMATDETAILS> list;
        if (source.wFormatTag != WAVE_FORMAT_PCM)
            return list;
        for (const FakeFormat& f : formats_)
            list.append({f.index, f.tag, fakeBlock(f), f.text});
        return list;
    }
    // Returns the block of the first format with the asked tag. With two formats of one tag, as in
    // the tag filter test, it always suggests the first of them.
    bool Suggest(const QByteArray&, quint16 tag, QByteArray* dest) const override {
        if (!suggests)
            return false;
        for (const FakeFormat& f : formats_)
            if (f.tag == tag) {
                *dest = fakeBlock(f);
                return true;
            }
        return false;
    }
    // The fakes can be listed but never encode, so no stream is ever opened on them.
    std::unique_ptr<AcmConversion> OpenStream(const QByteArray&, const QByteArray&) const override {
        return nullptr;
    }
    quint32 MaxFormatSize() const override { return sizeof(WAVEFORMATEX); }

private:
    QString name_;
    QList<FakeFormat> formats_;
};

// Builds the fake, sets both failure switches and returns the ScopedDriver that must be kept while
// the catalogue is built.
ScopedDriver installFake(const QString& name, QList<FakeFormat> formats, bool opens = true,
                         bool suggests = true) {
    auto driver = std::make_shared<FakeDriver>(name, std::move(formats));
    driver->opens = opens;
    driver->suggests = suggests;
    return ScopedDriver(std::move(driver));
}

// Names in the order the view holds its drivers, which is the order the tests pin down.
QStringList driverNames(const CatalogueView& acm) {
    QStringList names;
    for (const AcmDriverEntry& d : acm.Drivers())
        names << d.LongName;
    return names;
}

// Returns the first driver of that name, or null; with duplicate names the later ones are never
// reached.
const AcmDriverEntry* driverNamed(const CatalogueView& acm, const QString& name) {
    for (const AcmDriverEntry& d : acm.Drivers())
        if (d.LongName == name)
            return &d;
    return nullptr;
}

// Every format of the table, in its order, for one rate and channel count.
QList<Mp3Format> tableFor(int rate, int channels) {
    QList<Mp3Format> list;
    for (const Mp3Format& f : Mp3Formats())
        if (f.rate == rate && f.channels == channels)
            list << f;
    return list;
}

} // namespace

// The default catalogue holds only the MPEG drivers. At 22050 Hz mono it lists the 14 MPEG-2 bit
// rates from 8 to 160 kBit/s.
TEST(CodecCatalogue, LameAt22050MonoListsTheMpeg2BitRates) {
    const TACM catalogue;
    CatalogueView acm(catalogue, 22050, 1);
    ASSERT_EQ(driverNames(acm), (QStringList{kLame, kCopy}));
    ASSERT_TRUE(acm.SelectDriver(kLame));
    const QList<int> expected = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    ASSERT_EQ(acm.FormatCount(), expected.size());
    for (int i = 0; i < acm.FormatCount(); ++i) {
        SCOPED_TRACE(i);
        const AcmFormatEntry* f = acm.FormatAt(i);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Description, QStringLiteral("%1 kBit/s, 22050 Hz, Mono").arg(expected[i]));
        EXPECT_EQ(acm.FormatName(i), f->Description);
        const WAVEFORMATEX head = FormatHead(f->Format);
        EXPECT_EQ(head.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
        EXPECT_EQ(head.nSamplesPerSec, 22050u);
        EXPECT_EQ(head.nChannels, 1);
        // kBit/s times 1000 / 8, e.g. 64 kBit/s gives 8000 bytes a second.
        EXPECT_EQ(head.nAvgBytesPerSec, quint32(expected[i] * 125));
    }
    // Positions outside 0 to FormatCount()-1 give null rather than failing.
    EXPECT_EQ(acm.FormatAt(-1), nullptr);
    EXPECT_EQ(acm.FormatAt(acm.FormatCount()), nullptr);

    const AcmFormatEntry* found =
        acm.FindFormat(kLame, QStringLiteral("64 kBit/s, 22050 Hz, Mono"));
    ASSERT_NE(found, nullptr);
    // The 22050 Hz mono formats start at table index 60, so the stored index 67 is the 8th entry,
    // position 7.
    EXPECT_EQ(acm.IndexOfFormat(WAVE_FORMAT_MPEGLAYER3, found->FormatIndex), 7);
    // FindFormat needs both the driver and the description to match. The same text at another
    // rate, or under another driver, finds nothing.
    EXPECT_EQ(acm.FindFormat(kLame, QStringLiteral("64 kBit/s, 44100 Hz, Mono")), nullptr);
    EXPECT_EQ(acm.FindFormat(kPcm, QStringLiteral("64 kBit/s, 22050 Hz, Mono")), nullptr);
}

// Stations store these indices: the values follow from the table's order (rates
// ascending, mono before stereo, bit rates ascending) and must never change.
TEST(CodecCatalogue, StoredFormatIndicesNeverMove) {
    struct Pinned {
        quint32 index;
        int rate;
        int channels;
        int kbps;
    };
    // The 8000 Hz rows cover indices 0 to 15, mono then stereo, so 11025 Hz starts at 16. At 44100
    // Hz stereo, 130 is 32 kBit/s and eight MPEG-1 steps on, 138 is 128. Index 171, at 48000 Hz
    // stereo and 320 kBit/s, is the last one pinned, hence the minimum of 172 entries.
    const Pinned pinned[] = {{0, 8000, 1, 8},     {15, 8000, 2, 64},   {16, 11025, 1, 8},
                             {60, 22050, 1, 8},   {67, 22050, 1, 64},  {74, 22050, 2, 8},
                             {88, 32000, 1, 32},  {130, 44100, 2, 32}, {138, 44100, 2, 128},
                             {171, 48000, 2, 320}};
    const QList<Mp3Format>& table = Mp3Formats();
    ASSERT_GE(table.size(), 172);
    // Each entry's index equals its position, so a stored index can be looked up directly in the
    // table.
    for (qsizetype i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].index, quint32(i));
    for (const Pinned& p : pinned) {
        SCOPED_TRACE(p.index);
        const Mp3Format& f = table[p.index];
        EXPECT_EQ(f.rate, p.rate);
        EXPECT_EQ(f.channels, p.channels);
        EXPECT_EQ(f.kbps, p.kbps);
    }

    // The catalogue hands the same indices out.
    const TACM catalogue;
    CatalogueView mono(catalogue, 22050, 1);
    ASSERT_TRUE(mono.SelectDriver(kLame));
    const int at64 = mono.IndexOfFormat(WAVE_FORMAT_MPEGLAYER3, 67);
    EXPECT_EQ(mono.FormatName(at64), QStringLiteral("64 kBit/s, 22050 Hz, Mono"));
    CatalogueView stereo(catalogue, 44100, 2);
    ASSERT_TRUE(stereo.SelectDriver(kLame));
    // The 44100 Hz stereo formats begin at 130, so index 138 is at position 8.
    const int at128 = stereo.IndexOfFormat(WAVE_FORMAT_MPEGLAYER3, 138);
    EXPECT_EQ(at128, 8);
    EXPECT_EQ(stereo.FormatName(at128), QStringLiteral("128 kBit/s, 44100 Hz, Stereo"));
}

TEST(CodecCatalogue, EveryTableFormatIsListedAndOpensALameStream) {
    // Each rate and channel count lists exactly the table's formats of that shape, in
    // order, and the encoder opens each of them through its driver.
    const TACM catalogue;
    for (const int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000})
        for (const int channels : {1, 2}) {
            // Rate and channels packed into one number, e.g. 220501 for 22050 Hz mono.
            SCOPED_TRACE(rate * 10 + channels);
            CatalogueView acm(catalogue, rate, channels);
            ASSERT_TRUE(acm.SelectDriver(kLame));
            const QList<Mp3Format> expected = tableFor(rate, channels);
            ASSERT_EQ(acm.FormatCount(), expected.size());
            AcmEncoder encoder(rate, channels);
            for (int i = 0; i < acm.FormatCount(); ++i) {
                EXPECT_EQ(acm.FormatAt(i)->FormatIndex, expected[i].index);
                EXPECT_EQ(acm.FormatAt(i)->Format, Mp3FormatBlock(expected[i]));
                // Each format is closed before the next Open, because the encoder refuses to open
                // while already open.
                ASSERT_EQ(encoder.Open(*acm.FormatAt(i)), MMSYSERR_NOERROR);
                EXPECT_GT(encoder.OutputSize, 0);
                encoder.Close();
            }
        }
}

TEST(CodecCatalogue, TagFilterChoosesTheDrivers) {
    const QString adpcm = QStringLiteral("Test ADPCM Codec");
    const ScopedDriver fake =
        installFake(adpcm, {{3, kAdpcmTag, 22050, 1, QStringLiteral("ADPCM 22050 Hz Mono")},
                            {4, kAdpcmTag, 22050, 2, QStringLiteral("ADPCM 22050 Hz Stereo")}});

    // The default catalogue filters to MPEG drivers, so neither the PCM converter nor the fake
    // appears.
    const TACM mp3Catalogue;
    EXPECT_EQ(driverNames(CatalogueView(mp3Catalogue, 22050, 1)), (QStringList{kLame, kCopy}));

    // Tag 0 lists every driver, with the fake after the built-in three.
    const TACM anyCatalogue(ACM_ENCODE, 0, false);
    const CatalogueView any(anyCatalogue, 22050, 1);
    EXPECT_EQ(driverNames(any), (QStringList{kLame, kPcm, kCopy, adpcm}));
    const AcmDriverEntry* pcm = driverNamed(any, kPcm);
    ASSERT_NE(pcm, nullptr);
    // The PCM converter offers one format only, 16-bit PCM at the view's own shape.
    ASSERT_EQ(pcm->Formats.size(), 1);
    EXPECT_EQ(pcm->Formats[0].Description, QStringLiteral("22050 Hz, 16 Bit, Mono"));
    EXPECT_EQ(FormatHead(pcm->Formats[0].Format).wFormatTag, WAVE_FORMAT_PCM);
    const AcmDriverEntry* test = driverNamed(any, adpcm);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->DriverId, fake.id());
    // Of the fake's two formats, only index 3 (22050 Hz mono) fits this view.
    ASSERT_EQ(test->Formats.size(), 1);
    EXPECT_EQ(test->Formats[0].FormatIndex, 3u);
    EXPECT_EQ(test->Formats[0].DriverId, fake.id());
    EXPECT_EQ(driverNamed(any, kLame)->Formats.size(), 14);

    // Filtering on the fake's tag leaves the fake alone. At stereo it keeps the stereo format, not
    // the mono one its Suggest returns.
    const TACM adpcmCatalogue(ACM_ENCODE, kAdpcmTag, false);
    const CatalogueView adpcmOnly(adpcmCatalogue, 22050, 2);
    EXPECT_EQ(driverNames(adpcmOnly), QStringList{adpcm});
    EXPECT_EQ(adpcmOnly.Drivers()[0].Formats[0].Description,
              QStringLiteral("ADPCM 22050 Hz Stereo"));
}

TEST(CodecCatalogue, FormatsOfAnotherShapeAreLeftOut) {
    const QString other = QStringLiteral("Test Other Shapes");
    const QString mixed = QStringLiteral("Test Mixed Rates");
    const ScopedDriver a =
        installFake(other, {{0, kAdpcmTag, 44100, 1, QStringLiteral("44k mono")},
                            {1, kAdpcmTag, 22050, 2, QStringLiteral("22k st")},
                            {2, kAdpcmTag, 11025, 1, QStringLiteral("11k mono")}});
    const ScopedDriver b =
        installFake(mixed, {{0, kAdpcmTag, 32000, 1, QStringLiteral("32k mono")},
                            {1, kAdpcmTag, 22050, 1, QStringLiteral("22k mono")},
                            {2, kAdpcmTag, 16000, 1, QStringLiteral("16k mono")}});
    // With or without the rate flag the result is the same, since formats of another shape are
    // dropped either way.
    for (const bool rateFilter : {false, true}) {
        SCOPED_TRACE(rateFilter);
        const TACM catalogue(ACM_ENCODE, kAdpcmTag, rateFilter);
        CatalogueView acm(catalogue, 22050, 1);
        // "other" has no 22050 Hz mono format, so it is missing from the list and can't be
        // selected. "mixed" keeps only its index 1.
        EXPECT_EQ(driverNames(acm), QStringList{mixed});
        ASSERT_TRUE(acm.SelectDriver(mixed));
        ASSERT_EQ(acm.FormatCount(), 1);
        EXPECT_EQ(acm.FormatName(0), QStringLiteral("22k mono"));
        EXPECT_EQ(acm.FormatAt(0)->FormatIndex, 1u);
        EXPECT_FALSE(acm.SelectDriver(other));
    }
}

TEST(CodecCatalogue, DriversThatFailToOpenOrSuggestContributeNothing) {
    const QList<FakeFormat> formats = {{0, kAdpcmTag, 22050, 1, QStringLiteral("22k mono")}};
    const ScopedDriver closed = installFake(QStringLiteral("Test Closed"), formats, false, true);
    const ScopedDriver mute = installFake(QStringLiteral("Test Mute"), formats, true, false);
    const ScopedDriver good = installFake(QStringLiteral("Test Good"), formats);
    const TACM catalogue(ACM_ENCODE, 0, false);
    const CatalogueView acm(catalogue, 22050, 1);
    // The fakes that fail to open or to suggest are missing, even though they offer the same
    // format as the good one.
    EXPECT_EQ(driverNames(acm), (QStringList{kLame, kPcm, kCopy, QStringLiteral("Test Good")}));
    EXPECT_EQ(acm.FindFormat(QStringLiteral("Test Closed"), QStringLiteral("22k mono")), nullptr);
    EXPECT_EQ(acm.FindFormat(QStringLiteral("Test Mute"), QStringLiteral("22k mono")), nullptr);
    EXPECT_NE(acm.FindFormat(QStringLiteral("Test Good"), QStringLiteral("22k mono")), nullptr);
}

TEST(CodecCatalogue, LongNamesAndDescriptionsAreCutTo128Characters) {
    // 16 characters repeated 10 times, 160 in all.
    const QString longName = QStringLiteral("Test Twin Codec ").repeated(10); // 160
    const QString cutName = longName.left(128);
    // A character outside the 16-bit range counts once and is never split.
    const QString longText = QString(127, u'd') + QStringLiteral("\U0001F3B5") + QString(40, u'e');
    // 127 plain characters plus one character outside the 16-bit range make 128 characters, or 129
    // UTF-16 units.
    const QString cutText = QString(127, u'd') + QStringLiteral("\U0001F3B5");
    const ScopedDriver first = installFake(longName, {{5, kAdpcmTag, 22050, 1, longText}});
    const ScopedDriver second =
        installFake(longName, {{9, kAdpcmTag, 22050, 1, QStringLiteral("second's")}});
    const TACM catalogue(ACM_ENCODE, kAdpcmTag, false);
    CatalogueView acm(catalogue, 22050, 1);
    // Both fakes share the cut name and stay two separate entries. A position past the end gives
    // an empty name.
    ASSERT_EQ(acm.DriverCount(), 2);
    EXPECT_EQ(acm.DriverName(0), cutName);
    EXPECT_EQ(acm.DriverName(1), cutName);
    EXPECT_EQ(acm.DriverName(2), QString());

    // Only the cut name matches. Selecting it picks the first driver of that name, even when the
    // second was current.
    EXPECT_FALSE(acm.SelectDriver(longName));
    acm.CurrentDriver = 1;
    ASSERT_TRUE(acm.SelectDriver(cutName));
    EXPECT_EQ(acm.CurrentDriver, 0);
    ASSERT_EQ(acm.FormatCount(), 1);
    EXPECT_EQ(acm.FormatAt(0)->DriverId, first.id());
    EXPECT_EQ(acm.FormatName(0), cutText);
    EXPECT_EQ(acm.FormatName(0).size(), 129); // 128 characters, one of them two units long

    const AcmFormatEntry* found = acm.FindFormat(cutName, cutText);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->DriverId, first.id());
    // The uncut text no longer matches.
    EXPECT_EQ(acm.FindFormat(cutName, longText), nullptr);
    // A description the first driver lacks is found under the second driver of the same name.
    const AcmFormatEntry* other = acm.FindFormat(cutName, QStringLiteral("second's"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->DriverId, second.id());
}

TEST(CodecCatalogue, StoredCodecsThatNameNoMp3Format) {
    const ScopedDriver fake =
        installFake(QStringLiteral("Test ADPCM Codec"),
                    {{67, kAdpcmTag, 22050, 1, QStringLiteral("ADPCM 22050 Hz Mono")}});
    const TACM catalogue(ACM_ENCODE, 0, false);
    CatalogueView acm(catalogue, 22050, 1);

    ASSERT_TRUE(acm.SelectDriver(kLame));
    // An unknown index, a non-MPEG tag, or an MPEG index of another shape all give -1.
    EXPECT_EQ(acm.IndexOfFormat(WAVE_FORMAT_MPEGLAYER3, quint32(-1)), -1);
    EXPECT_EQ(acm.IndexOfFormat(WAVE_FORMAT_PCM, 67), -1);
    EXPECT_EQ(acm.IndexOfFormat(WAVE_FORMAT_MPEGLAYER3, 138), -1); // 44100 Hz stereo only
    EXPECT_EQ(acm.IndexOfFormat(WAVE_FORMAT_MPEGLAYER3, 67), 7);

    // The same index under the test driver is another tag's format.
    ASSERT_TRUE(acm.SelectDriver(QStringLiteral("Test ADPCM Codec")));
    EXPECT_EQ(acm.IndexOfFormat(WAVE_FORMAT_MPEGLAYER3, 67), -1);
    EXPECT_EQ(acm.IndexOfFormat(kAdpcmTag, 67), 0);
    // A -1 position passed on to FormatAt gives null.
    EXPECT_EQ(acm.FormatAt(acm.IndexOfFormat(WAVE_FORMAT_MPEGLAYER3, 67)), nullptr);
}

TEST(CodecCatalogue, SelectingAnUnknownDriverKeepsTheCurrentOne) {
    const TACM catalogue(ACM_ENCODE, 0, false);
    CatalogueView acm(catalogue, 22050, 1);
    ASSERT_TRUE(acm.SelectDriver(kPcm));
    // The PCM converter is at position 1 in the unfiltered list.
    EXPECT_EQ(acm.CurrentDriver, 1);
    EXPECT_FALSE(acm.SelectDriver(QStringLiteral("No Such Codec")));
    EXPECT_FALSE(acm.SelectDriver(QString()));
    EXPECT_EQ(acm.CurrentDriver, 1);
    EXPECT_EQ(acm.FormatName(0), QStringLiteral("22050 Hz, 16 Bit, Mono"));
    // Another shape keeps the position too.
    acm.SetSampleRate(44100);
    acm.SetChannels(2);
    // Changing the shape keeps the selected position and lists that driver's formats for the new
    // shape.
    EXPECT_EQ(acm.CurrentDriver, 1);
    EXPECT_EQ(acm.FormatName(0), QStringLiteral("44100 Hz, 16 Bit, Stereo"));
}

// Built once for every station rate, mono and stereo; any other shape lists nothing. The
// stream copy is offered at every one, with its one format at the index stations store.
TEST(CodecCatalogue, ShapesNoStationRecordsAtListNothing) {
    const TACM catalogue;
    EXPECT_EQ(catalogue.MaxFormatSize, 30u); // the MPEG format block
    // At every station rate and channel count the stream copy has its single format, stored as
    // index 0.
    for (int i = 0; i < kSampleRateCount; ++i)
        for (const int channels : {1, 2}) {
            CatalogueView view(catalogue, SampleRateFromIndex(i), channels);
            EXPECT_EQ(driverNames(view), (QStringList{kLame, kCopy}));
            ASSERT_TRUE(view.SelectDriver(kCopy));
            EXPECT_EQ(view.FormatCount(), 1);
            EXPECT_EQ(view.FormatName(0), QStringLiteral("As broadcast"));
            EXPECT_EQ(view.IndexOfFormat(WAVE_FORMAT_MPEGLAYER3, 0), 0);
        }
    CatalogueView acm(catalogue, 22050, 1);
    ASSERT_TRUE(acm.SelectDriver(kLame));
    // A negative or unlisted rate, and zero, three or out-of-range channel counts. Each must give
    // empty lists and null, empty or -1 lookups rather than failing.
    const QList<std::pair<int, int>> shapes = {{-1, 2},    {12345, 1}, {96000, 2},
                                               {22050, 0}, {22050, 3}, {22050, 70000}};
    for (const auto& [rate, channels] : shapes) {
        SCOPED_TRACE(rate * 10 + channels);
        acm.SetSampleRate(rate);
        acm.SetChannels(channels);
        EXPECT_EQ(acm.DriverCount(), 0);
        EXPECT_EQ(acm.FormatCount(), 0);
        EXPECT_EQ(acm.FormatAt(0), nullptr);
        EXPECT_EQ(acm.FormatName(0), QString());
        EXPECT_EQ(acm.DriverName(0), QString());
        EXPECT_EQ(acm.IndexOfFormat(WAVE_FORMAT_MPEGLAYER3, 67), -1);
        EXPECT_EQ(acm.FindFormat(kLame, QStringLiteral("64 kBit/s, 22050 Hz, Mono")), nullptr);
    }
}
