/*
 * Checks StationConfigStore, which keeps each station's settings in its own ChannelN section of an
 * ini file. The tests cover defaults for a missing section, a round trip of every field,
 * correction of out-of-range numbers, and cutting of texts to their capacity in characters. They
 * also cover the stored window position and the sample-rate table. kFull sets every field away
 * from its default, and kTexts lets one loop check all nine text fields alike.
 */
#include "settings/StationConfig.h"
#include "TestSupport.h"
#include "base/TextCut.h"
#include "settings/IniDocument.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Every field away from its default; the URL holds a "=" of its own.
const StationConfig kFull = {.Name = "Радио Jazz",
                             .FileDir = "RR\\jazz",
                             .URL = "http://radio.example/listen?id=5&fmt=mp3",
                             .BCCMail = "a@x.org;b@y.org",
                             .Mode = StartMode::Record,
                             .SaveFiles = 14,
                             .Driver = "MPEG Layer-3",
                             .Codec = -1,
                             .Bitrate = 22050,
                             .Channels = 2,
                             .Silence = 12,
                             .NoSilence = 3,
                             .Level = -40,
                             .Connect = 0,
                             .EBreak = "/usr/bin/notify break",
                             .ERestore = "restore.sh",
                             .ESilence = "silence.sh",
                             .ENoSilence = "sound.sh"};

// One text field: its key in the file, a pointer to the member so loops can read and set it, and
// the most characters it may hold.
struct Text {
    const char* key;
    QString StationConfig::*field;
    int cap;
};
const Text kTexts[] = {{"Name", &StationConfig::Name, 192},
                       {"FileDir", &StationConfig::FileDir, 192},
                       {"URL", &StationConfig::URL, 255},
                       {"BCCMail", &StationConfig::BCCMail, 255},
                       {"Driver", &StationConfig::Driver, 192},
                       {"EBreak", &StationConfig::EBreak, 192},
                       {"ERestore", &StationConfig::ERestore, 192},
                       {"ESilence", &StationConfig::ESilence, 192},
                       {"ENoSilence", &StationConfig::ENoSilence, 192}};

} // namespace

TEST(StationConfig, MissingSectionGivesTheDefaults) {
    TestFolder folder;
    const StationConfigStore store(folder.path("t.ini"));
    ASSERT_TRUE(store.WriteStationConfig(1, kFull));
    StationConfig cfg = kFull;
    // cfg holds kFull and another station has been written, so each field coming back at its
    // default shows that a missing section resets the record rather than leaving it.
    store.ReadStationConfig(4, cfg);
    // The numeric defaults are Mode Manual, rate 44100, one channel, Level -32 and Connect 30,
    // with the other counts at 0.
    EXPECT_EQ(std::tuple(cfg.Mode, cfg.SaveFiles, cfg.Codec, cfg.Bitrate, cfg.Channels, cfg.Silence,
                         cfg.NoSilence, cfg.Level, cfg.Connect),
              std::tuple(StartMode::Manual, 0, 0, 44100, 1, 0, 0, -32, 30));
    for (const Text& t : kTexts)
        EXPECT_TRUE((cfg.*t.field).isEmpty()) << t.key;
    EXPECT_EQ(StationSection(0), "Channel0");
    EXPECT_EQ(StationSection(17), "Channel17");
}

TEST(StationConfig, EveryFieldSurvivesARoundTrip) {
    TestFolder folder;
    const StationConfigStore store(folder.path("t.ini"));
    const StationConfig cfg = kFull;
    ASSERT_TRUE(store.WriteStationConfig(255, cfg));
    StationConfig back;
    store.ReadStationConfig(255, back);
    EXPECT_EQ(back, cfg);
    EXPECT_TRUE(folder.read("t.ini").startsWith("[Channel255]\n"));
    // Rewriting one station leaves its neighbours alone.
    ASSERT_TRUE(store.WriteStationConfig(3, cfg));
    // Writing defaults to station 255 replaces only its section, so station 3 still reads back
    // whole.
    ASSERT_TRUE(store.WriteStationConfig(255, StationConfig()));
    store.ReadStationConfig(3, back);
    EXPECT_EQ(back, cfg);
    // The path lies under a regular file, so the write returns false.
    EXPECT_FALSE(StationConfigStore(folder.path("t.ini/x.ini")).WriteStationConfig(1, cfg));
}

TEST(StationConfig, ReadingCorrectsOutOfRangeValues) {
    TestFolder folder;
    // Station 1 holds values that are too high, station 2 values that are too low, and station 3
    // text where a number belongs and a rate outside the table.
    folder.write("t.ini", "[Channel1]\nChannels=5\nConnect=500\nLevel=-200\n"
                          "[Channel2]\nChannels=0\nConnect=-3\nLevel=200\n"
                          "[Channel3]\nChannels=abc\nBitrate=12345\n");
    const StationConfigStore store(folder.path("t.ini"));
    StationConfig a, b, c;
    store.ReadStationConfig(1, a);
    store.ReadStationConfig(2, b);
    store.ReadStationConfig(3, c);
    // Levels are clamped, never wrapped round to a level of the other sign.
    EXPECT_EQ(std::tuple(a.Channels, a.Connect, a.Level), std::tuple(2, 120, -128));
    // Channels stay within 1 to 2, Connect within 0 to 120 and Level within -128 to 127, so 0
    // channels becomes 1, a Connect of -3 becomes 0 and a Level of 200 becomes 127.
    EXPECT_EQ(std::tuple(b.Channels, b.Connect, b.Level), std::tuple(1, 0, 127));
    EXPECT_EQ(c.Channels, 1);
    EXPECT_EQ(c.Bitrate, 12345); // kept; the dialog shows it as 44100
    // An unknown rate maps to index 1, and index 1 gives 44100.
    EXPECT_EQ(SampleRateFromIndex(SampleRateIndex(c.Bitrate)), 44100);
}

TEST(StationConfig, TextsAreCutToTheirCapacityInCharacters) {
    TestFolder folder;
    const StationConfigStore store(folder.path("t.ini"));
    // Two bytes each in UTF-8: a cut counting bytes would keep half.
    StationConfig cfg;
    for (const Text& t : kTexts)
        cfg.*t.field = QString(300, u'ж');
    ASSERT_TRUE(store.WriteStationConfig(1, cfg));
    StationConfig back;
    store.ReadStationConfig(1, back);
    const IniDocument raw = IniDocument::parse(folder.read("t.ini"));
    for (const Text& t : kTexts) {
        // Both the value read back and the raw file hold exactly the capacity.
        EXPECT_EQ(back.*t.field, QString(t.cap, u'ж')) << t.key;
        EXPECT_EQ(raw.readString("Channel1", t.key, ""), QString(t.cap, u'ж')) << t.key;
    }

    // U+1F3B5 is one character in two UTF-16 units; a cut never splits it.
    const QString note = QString::fromUtf8("\xF0\x9F\x8E\xB5");
    // Counting the note as one character, 191 letters plus the note reach the Name capacity of 192
    // and the tail is dropped; 254 letters plus one note fill the URL's 255, and the second note
    // is dropped whole.
    cfg.Name = QString(191, u'ж') + note + "tail";
    cfg.URL = QString(254, u'u') + note + note;
    ASSERT_TRUE(store.WriteStationConfig(1, cfg));
    store.ReadStationConfig(1, back);
    EXPECT_EQ(back.Name, QString(191, u'ж') + note);
    EXPECT_EQ(back.URL, QString(254, u'u') + note);
    EXPECT_EQ(CutText(note + note, 1), note);
    // A capacity of 0 keeps nothing.
    EXPECT_EQ(CutText(note, 0), "");

    // Hand-written files are cut when read as well.
    folder.write("u.ini", "[Channel0]\nFileDir=" + QByteArray(250, 'd') + "\n");
    StationConfigStore(folder.path("u.ini")).ReadStationConfig(0, back);
    // 250 characters read from the file come back as 192.
    EXPECT_EQ(back.FileDir, QString(192, u'd'));
}

TEST(StationConfig, WindowPositionAndRateTable) {
    TestFolder folder;
    const StationConfigStore store(folder.path("t.ini"));
    ASSERT_TRUE(store.WriteStationConfig(3, kFull));
    ASSERT_TRUE(store.WriteStationPos(3, 40, 70));
    const QByteArray raw = folder.read("t.ini");
    // The first argument is stored as Schedule and the second as Left, and ReadStationPos returns
    // them in that order.
    EXPECT_TRUE(raw.contains("\nSchedule=40\nLeft=70\n")) << raw.toStdString();
    EXPECT_EQ(raw.count("["), 1); // inside the station's own section
    EXPECT_EQ(store.ReadStationPos(3), QPoint(40, 70));
    // A station with no stored position reads as 0,0.
    EXPECT_EQ(store.ReadStationPos(4), QPoint(0, 0));
    const int rates[] = {48000, 44100, 32000, 22050, 16000, 11025, 8000};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(SampleRateFromIndex(i), rates[i]);
        EXPECT_EQ(SampleRateIndex(rates[i]), i);
    }
    // An index outside 0 to 6 gives 44100, and an unknown rate gives index 1.
    EXPECT_EQ(SampleRateFromIndex(7), 44100);
    EXPECT_EQ(SampleRateFromIndex(-1), 44100);
    EXPECT_EQ(SampleRateIndex(12345), 1);
}
