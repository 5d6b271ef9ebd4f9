/*
 * Runs a full ProgramCore against a local StreamServer and checks what ReloadSettings does to
 * running stations. It checks which engines survive as the same objects, which take new values in
 * place, which are added or removed, and what is logged. The fixture starts the server first and
 * points every station section at it, and stations are looked up by number through the registry.
 * Stations must be online before the reload, so that their stream handles can be compared across
 * it.
 */
#include "StreamServer.h"
#include "TestSupport.h"
#include "lang/DialogRequest.h"
#include "program/ProgramCore.h"
#include "station/StationEngine.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SettingsReloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server must run before any section is built, since section() puts its URL into every
        // station.
        ASSERT_TRUE(server.start());
        folder.copyShippedLanguages();
    }
    // Name and FileDir share one value, so every station gets its own name and folder. rest is
    // appended as it is and must end in a newline.
    QByteArray section(int number, const QByteArray& name, const QByteArray& rest) const {
        return "[Channel" + QByteArray::number(number) + "]\nName=" + name + "\nFileDir=" + name +
               "\nURL=" + server.url("/stream.mp3").toUtf8() + "\n" + rest;
    }
    // Null when the registry holds no station with that number.
    StationEngine* station(int number) const {
        const int index = core->Stations().GetStation_Index(number);
        return index < 0 ? nullptr : core->Stations().At(index);
    }
    QList<int> numbers() const {
        QList<int> list;
        for (const StationEngine* s : core->StationList())
            list << s->Number();
        return list;
    }

    StreamServer server;
    TestFolder folder;
    LogDialogPresenter presenter;
    // Stays empty until the test has written the settings file the core is made from.
    std::unique_ptr<ProgramCore> core;
};

} // namespace

// The running program takes its settings file again: an unchanged station is not
// touched, a changed one follows its section as after its dialog, a new one starts by
// its Mode, a gone one stops; one log line each. A file the program cannot take as it
// stands, or none at all, changes nothing.
TEST_F(SettingsReloadTest, StationsFollowTheirSectionsAndABadFileChangesNothing) {
    // Kept byte for byte in every later version of the file, so Channel0 is the unchanged station.
    const QByteArray same = section(0, "Same", "Mode=1\n");
    folder.write("tidewell.ini", "[Settings]\nHTTPPort=0\nBuffer=2\n" + same +
                                     section(1, "Quiet", "Mode=1\nSilence=5\n") +
                                     section(2, "Moving", "Mode=0\n") +
                                     section(3, "Gone", "Mode=1\n"));
    // With no settings file given, the core uses tidewell.ini beside the program path, the file
    // the refusal messages below name.
    core = std::make_unique<ProgramCore>(ProgramPaths::Resolve(folder.path("tidewell"), {}),
                                         &presenter);
    ASSERT_TRUE(core->Create());
    core->InitProgram();
    // Channel0 and Channel1 have Mode=1 and must be online before their stream handles are taken;
    // Channel2 has Mode=0 and is not waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return station(0)->StatusWord() == "Online"; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return station(1)->StatusWord() == "Online"; }, 20000));
    StationEngine* const kept = station(0);
    const quint32 keptStream = kept->Station().Shared.StreamHandle;
    const quint32 quietStream = station(1)->Station().Shared.StreamHandle;

    // Captures from here on, so start-up lines are not counted.
    LogCapture log;
    // Against the first file: Buffer goes from 2 to 3, Channel1's Silence from 5 to 7, and
    // Channel2's address from /stream.mp3 to /other.mp3. The name "Moving" holds no "stream" to
    // replace. Channel3 is gone and Channel5 is new.
    folder.write("tidewell.ini", "[Settings]\nHTTPPort=0\nBuffer=3\n" + same +
                                     section(1, "Quiet", "Mode=1\nSilence=7\n") +
                                     section(2, "Moving", "Mode=0\n").replace("stream", "other") +
                                     section(5, "New", "Mode=1\n"));
    core->ReloadSettings();
    QTest::qWait(250); // two ticks of the program
    EXPECT_EQ(numbers(), QList<int>({0, 1, 2, 5}));
    EXPECT_EQ(station(0), kept);
    EXPECT_EQ(kept->Station().Shared.StreamHandle, keptStream);
    EXPECT_EQ(kept->StatusWord(), "Online");
    EXPECT_EQ(station(1)->Config().Silence, 7);
    EXPECT_EQ(station(1)->Station().Shared.StreamHandle, quietStream); // no reconnect
    EXPECT_EQ(station(2)->Config().URL, server.url("/other.mp3"));
    // Mode=0, so the new address does not start Channel2.
    EXPECT_EQ(station(2)->Station().Shared.LinkState, Link::Stop);
    EXPECT_NE(station(5)->Station().Shared.LinkState, Link::Stop);
    EXPECT_EQ(core->Settings().Buffer, 3.0);
    // One line each for Channel1, 2, 3 and 5. The unchanged Channel0 logs none, and the summary
    // counts it as 1 unchanged.
    EXPECT_EQ(log.Lines("[Channel").size(), 4);
    for (const QString line :
         {"[Channel1] Quiet: settings changed: applied without a restart",
          "[Channel2] Moving: URL changed: a running connection starts anew",
          "[Channel3] Gone: section gone: stopped and removed, its recordings stay",
          "[Channel5] New: new section: added, starts by Mode=1",
          "[Settings] changed: applied as after the settings dialog",
          "Settings reloaded, stations: 1 added, 2 changed, 1 removed, 1 unchanged"})
        EXPECT_EQ(log.Lines(line).size(), 1) << line.toStdString();

    const QString file = folder.path("tidewell.ini");
    // "[Channel1" is the eighth line: the Settings header, HTTPPort, the five lines of same, then
    // the broken header.
    const QByteArray broken = "[Settings]\nHTTPPort=0\n" + same + "[Channel1\nName=Typo\n";
    folder.write("tidewell.ini", broken);
    core->ReloadSettings();
    // Second refusal: the file is removed and a reload is asked for again.
    ASSERT_TRUE(QFile::remove(file));
    core->ReloadSettings();
    QTest::qWait(250);
    EXPECT_EQ(numbers(), QList<int>({0, 1, 2, 5}));
    EXPECT_EQ(station(0), kept);
    EXPECT_EQ(kept->StatusWord(), "Online");
    EXPECT_EQ(core->Settings().Buffer, 3.0);
    // The refusal lines read "Settings not reloaded", which does not contain "Settings reloaded",
    // so only the first reload's summary is counted.
    EXPECT_EQ(log.Lines("Settings reloaded").size(), 1);
    EXPECT_EQ(log.Lines("Settings not reloaded, nothing changed: " + file +
                        " line 8 \"[Channel1\" is no [Section]")
                  .size(),
              1);
    EXPECT_EQ(
        log.Lines("Settings not reloaded, nothing changed: " + file + " does not exist").size(), 1);
    EXPECT_FALSE(QFile::exists(file)); // a refused file is not written either
}
