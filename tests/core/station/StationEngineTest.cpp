/*
 * Drives one StationEngine against a local StreamServer through a RecordingHost that captures the
 * scripts run, the log lines and the mail notices. The test runs in a fixed order: start the link,
 * make the stream silent and then audible, refuse and drop the connection, let it back in, listen,
 * and stop. Each step is awaited through the event loop before the next one begins, so the
 * commands the host receives come in a known sequence. The test then reads back the status words
 * that were signalled, the event tallies and the phase history, and checks that the engine is
 * destroyed promptly.
 */
#include "station/StationEngine.h"
#include "RecordingHost.h"
#include "StreamServer.h"
#include "TestSupport.h"
#include "base/TickCount.h"
#include "lang/TLanguage.h"
#include "program/SoundDevices.h"
#include "settings/TSettings.h"
#include "station/StationHost.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the Qt event loop until the predicate holds or the time runs out, so signals and timers in
// the engine keep firing while the test waits; the default of 20 s covers reconnection rounds.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    return QTest::qWaitFor(done, ms);
}

} // namespace

TEST(StationEngine, ReportsLossRestorationSilenceAndSound) {
    TestFolder folder;
    folder.copyShippedLanguages();
    RecordingHost host(folder);
    StreamServer server;
    ASSERT_TRUE(server.start({"--name", "Engine Radio"}));
    TSettings settings;
    SoundDevices devices(settings);
    devices.BassInit();
    BASS_SetConfig(BASS_CONFIG_NET_BUFFER, 1000);

    StationConfig cfg;
    cfg.Name = "Jazz";
    cfg.URL = server.url("/stream.mp3");
    cfg.BCCMail = "ops@example.org";
    cfg.Connect = 2;
    cfg.Silence = 2;
    cfg.NoSilence = 1;
    cfg.Level = -32;
    cfg.EBreak = "break.sh";
    cfg.ERestore = "restore.sh";
    cfg.ESilence = "silence.sh";
    cfg.ENoSilence = "sound.sh";
    // The channel number 7 given here is the value that SBListenClick later hands to the host as
    // listenChannel.
    auto engine = std::make_unique<StationEngine>(host, 0, 7, cfg, 1.0);
    // The spy is attached before anything is started, so the first recorded word is the engine's
    // initial one.
    QSignalSpy words(engine.get(), &StationEngine::statusWordChanged);
    EXPECT_TRUE(waitFor([&] { return engine->StatusWord() == "Stopped"; }, 2000));

    engine->Link_Start();
    ASSERT_TRUE(waitFor([&] { return engine->StatusWord() == "Online"; }));
    EXPECT_TRUE(waitFor([&] { return engine->Labels().Station == "Engine Radio"; }, 3000));
    EXPECT_EQ(engine->Formats().InFreq, "44 KHz");
    EXPECT_EQ(engine->Formats().InCh, "Stereo");
    EXPECT_EQ(engine->StatusLine(), "Online");
    EXPECT_TRUE(engine->LinkEnabled() && engine->LinkShowsStop());
    EXPECT_FALSE(engine->RecordEnabled()); // no encoder chosen
    EXPECT_EQ(engine->BufferColorNow(), 0xC0C0C0u);

    // Each silence script must be run once and paired with its log line and its notice, which
    // carries the BCC address and the station name.
    ASSERT_TRUE(server.setSilence(true));
    ASSERT_TRUE(waitFor([&] { return host.commands.contains("silence.sh"); }, 10000));
    EXPECT_TRUE(host.logs.contains("Jazz: Silence detected"));
    EXPECT_TRUE(host.notices.contains("ops@example.org|Jazz|Silence detected\rТишина в канале!"));
    EXPECT_TRUE(waitFor([&] { return engine->StatusWord() == "Silence"; }, 1000));
    ASSERT_TRUE(server.setSilence(false));
    ASSERT_TRUE(waitFor([&] { return host.commands.contains("sound.sh"); }, 10000));
    EXPECT_TRUE(host.logs.contains("Jazz: Sound restored"));

    // Refusing before the drop makes every reconnection fail, so errors pile up (at least three)
    // and the loss is reported with a BASS error text before restore.sh can run.
    ASSERT_TRUE(server.refuse(true));
    ASSERT_TRUE(server.drop());
    ASSERT_TRUE(waitFor([&] { return host.commands.contains("break.sh"); }));
    EXPECT_TRUE(engine->Station().Shared.ConnectionLost);
    const QString lostLog = host.logs.last();
    EXPECT_TRUE(lostLog.startsWith("Jazz: Error code ")) << lostLog.toStdString();
    EXPECT_TRUE(
        host.notices.last().startsWith("ops@example.org|Jazz|Connection lost: Error code "));
    EXPECT_GE(engine->Station().Status.ErrorCount, 3);
    ASSERT_TRUE(server.refuse(false));
    ASSERT_TRUE(waitFor([&] { return host.commands.contains("restore.sh"); }));
    EXPECT_EQ(host.logs.last(), "Jazz: Connection restored");
    // Each event runs its script exactly once and in the order it happened; a repeated report
    // would add an entry here.
    EXPECT_EQ(host.commands, QStringList({"silence.sh", "sound.sh", "break.sh", "restore.sh"}));

    engine->SBListenClick();
    EXPECT_EQ(host.listenChannel, 7);
    EXPECT_EQ(engine->Station().Shared.ListenVolume, 100.0);

    engine->Link_Stop();
    EXPECT_EQ(engine->StatusLine(), "Stopped");
    EXPECT_FALSE(engine->LinkShowsStop());
    EXPECT_TRUE(waitFor([&] { return engine->StatusWord() == "Stopped"; }, 1000));
    QStringList seen;
    for (const QList<QVariant>& args : words)
        seen << args.first().toString();
    // Each change of the word is signalled once, the refused reconnections among them.
    EXPECT_EQ(seen.first(), "Stopped");
    EXPECT_TRUE(seen.contains("Error")) << seen.join(",").toStdString();
    EXPECT_EQ(seen.last(), "Stopped");
    // Monitoring counts each event and keeps the phases in order.
    EXPECT_EQ(engine->Station().Tally.Silences, 1u);
    EXPECT_EQ(engine->Station().Tally.ConnectionLosses, 1u);
    // Collapses runs of the same link phase, since the history may record several changes that
    // keep the link phase unchanged.
    QList<LinkPhase> phases;
    for (const PhaseChange& c : engine->Station().History.Changes())
        if (phases.isEmpty() || phases.last() != c.phase.link)
            phases << c.phase.link;
    const QList<LinkPhase> expected = {LinkPhase::Stopped, LinkPhase::Online, LinkPhase::Silent,
                                       LinkPhase::Online,  LinkPhase::Lost,   LinkPhase::Online,
                                       LinkPhase::Stopped};
    EXPECT_EQ(phases.first(), LinkPhase::Stopped);
    // Checks that the expected phases occur as a subsequence, so extra phases in between (such as
    // reconnect attempts) are allowed; at must reach all seven entries.
    qsizetype at = 0;
    for (const LinkPhase p : phases)
        if (at < expected.size() && p == expected[at])
            ++at;
    EXPECT_EQ(at, expected.size()) << "phases seen: " << phases.size();
    // Destroying the engine right after a stop must take less than a second, even though it had
    // been reconnecting shortly before.
    QElapsedTimer timer;
    timer.start();
    engine.reset();
    EXPECT_LT(timer.elapsed(), 1000);
}
