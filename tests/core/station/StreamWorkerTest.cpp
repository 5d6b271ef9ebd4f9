/*
 * Tests the stream worker end to end against a local test server. Each Station starts the worker
 * thread on its TStation's shared state, sets the link to Connect and wakes it. It then polls
 * every 10 ms the way the station's tick does, recording the link states seen, the buffer fill,
 * the PCM bytes, the block formats and the sign changes of the sound. The suite starts one server
 * and sets up the sound devices once. SetUp puts the BASS net buffer, HLS availability and the
 * server's title, silence, stall and refusal back before every test, so a test that changes them
 * leaves nothing behind for the next.
 */
#include "station/StreamWorker.h"
#include "StreamServer.h"
#include "TestSupport.h"
#include "base/TickCount.h"
#include "program/SoundDevices.h"
#include "settings/TSettings.h"
#include "station/StreamDisplay.h"
#include "station/TStation.h"
#include "stream/StreamTags.h"
#include "stream/http/HostGate.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// One station with its worker, driven the way the station's tick drives it: the
// block queue is emptied and the buffer looked at every 10 ms.
class Station {
public:
    // The config and buffer time are set before the thread starts; the worker only acts on Connect
    // after WakeWorker. `connect` goes into StationConfig::Connect: the failure test shows a value
    // of 5 putting the retry at least 4 s ahead.
    explicit Station(const QString& url, double bufferSeconds = 1.0, int connect = 30) {
        StationConfig config;
        config.URL = url;
        config.Connect = connect;
        st.SetConfig(config);
        st.Shared.BufferTimeout = bufferSeconds;
        st.WorkerThread = std::thread(StreamWorker, &st.Shared);
        st.Shared.LinkState = Link::Connect;
        st.Shared.WakeWorker();
    }
    // Stopping in the destructor joins the worker, so a Station that leaves scope, even through a
    // failed ASSERT, never leaves its thread running.
    ~Station() { stop(); }

    // Runs the tick until the condition holds or the time is up.
    bool runUntil(const std::function<bool()>& done, int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            tick();
            if (done())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    void tick() {
        // States are only sampled once per tick, so one lasting under 10 ms can be missed; the
        // tests therefore accept either of two early states.
        states.insert(st.Shared.LinkState);
        // The fill is kept as the last value only; tests compare it with percentages such as 60 or
        // 20.
        fill = Show_Buffer(st);
        PcmBlock block;
        // The queue is emptied completely each tick, so every block is counted exactly once.
        while (st.Shared.BlockQueue.TakeOldest(&block)) {
            pcmBytes += block.Data.size();
            // Starting from rate 0 and 0 channels, the first block always adds an entry, so a
            // stream that never changes format yields exactly one.
            if (block.Rate != rate || block.Channels != channels)
                formats.push_back({block.Rate, block.Channels});
            rate = block.Rate;
            channels = block.Channels;
            countCrossings(block);
        }
    }
    // Sign changes of the first channel, and the seconds they were counted over.
    void countCrossings(const PcmBlock& block) {
        // Blocks are read as interleaved 16-bit samples: 4096 bytes of stereo give 4096 / 2 / 2 =
        // 1024 frames.
        const auto* pcm = reinterpret_cast<const qint16*>(block.Data.constData());
        const qsizetype frames = block.Data.size() / 2 / block.Channels;
        for (qsizetype i = 0; i < frames; ++i) {
            // Only the first channel of each frame is looked at, and zero counts as positive.
            const bool positive = pcm[i * block.Channels] >= 0;
            // wasPositive carries over from the previous block, so a sign change at a block edge
            // is counted once. A tone of f Hz gives about 2f changes a second.
            crossings += positive != wasPositive ? 1 : 0;
            wasPositive = positive;
        }
        // Seconds come from each block's own rate, so the time stays right across a rate change.
        crossingSeconds += double(frames) / block.Rate;
    }
    // Copies the current config so only the address changes; the worker is not woken here.
    void setUrl(const QString& url) {
        StationConfig config = st.Config;
        config.URL = url;
        st.SetConfig(config);
    }
    // Returns how long the worker took to end.
    qint64 stop() {
        if (!st.WorkerThread.joinable())
            return 0;
        QElapsedTimer timer;
        timer.start();
        st.Shared.StopWorker = true;
        st.Shared.WakeWorker();
        st.WorkerThread.join();
        EXPECT_FALSE(st.Shared.StopWorker) << "the worker acknowledges by clearing the flag";
        return timer.elapsed();
    }
    // Waits up to 15 s by default for the link to come online.
    bool online(int ms = 15000) {
        return runUntil([&] { return st.Shared.LinkState == Link::Online; }, ms);
    }
    // Waits up to 15 s by default for the link to reach Error.
    bool failed(int ms = 15000) {
        return runUntil([&] { return st.Shared.LinkState == Link::Error; }, ms);
    }

    TStation st;
    std::set<Link> states;
    int fill = 0;
    qint64 pcmBytes = 0;
    qint32 rate = 0;
    quint8 channels = 0;
    // Starts empty; tick appends a pair whenever a block's rate or channels differ from the one
    // before.
    std::vector<std::pair<qint32, quint8>> formats; // each format the blocks came in
    qint64 crossings = 0;
    double crossingSeconds = 0.0;
    bool wasPositive = false;
};

// BASS takes the net buffer in milliseconds: 1.0 s becomes 1000. The setting is global, which is
// why SetUp sets it back before each test.
void setBuffer(double seconds) {
    BASS_SetConfig(BASS_CONFIG_NET_BUFFER, quint32(seconds * 1000));
}

class StreamWorkerTest : public ::testing::Test {
protected:
    // The sound cards are listed before BASS is initialised. The settings and devices are static,
    // so they outlive the suite.
    static void SetUpTestSuite() {
        server = new StreamServer;
        ASSERT_TRUE(
            server->start({"--name", "Test Radio", "--title", "First Song", "--metaint", "4000"}));
        static TSettings settings;
        static SoundDevices devices(settings);
        devices.UpdateSoundCards(GetTickCount64Ex());
        devices.BassInit();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        setBuffer(1.0);
        SetHlsAvailable(true);
        server->setTitle("First Song");
        server->setSilence(false);
        server->stall(0);
        server->refuse(false);
    }
    static StreamServer* server;
};

StreamServer* StreamWorkerTest::server = nullptr;

} // namespace

// Either early state is accepted because the 10 ms sampling may miss one of them.
TEST_F(StreamWorkerTest, ConnectsBuffersAndReadsTheStreamsTags) {
    Station s(server->url("/stream.mp3"));
    ASSERT_TRUE(s.online());
    EXPECT_TRUE(s.states.count(Link::Buffering) || s.states.count(Link::Connect));
    EXPECT_EQ(s.st.Shared.Message.get(), "Online");
    EXPECT_EQ(s.st.Shared.StreamName.get(), "Test Radio");
    EXPECT_EQ(s.st.Shared.StreamBitRate, 128);
    EXPECT_EQ(s.st.Shared.StreamRate, 44100);
    EXPECT_EQ(s.st.Shared.StreamChannels, 2);
    EXPECT_TRUE(s.runUntil([&] { return s.st.Shared.StreamTitle.get() == "First Song"; }, 5000));
    // A new title arrives through the meta sync.
    ASSERT_TRUE(server->setTitle(QStringLiteral("Второй – Song")));
    // The flag is cleared first so only the new title's notice can satisfy the wait.
    s.st.Shared.TagsChanged = false;
    EXPECT_TRUE(s.runUntil([&] { return s.st.Shared.TagsChanged.load(); }, 5000));
    StreamLabels labels;
    EXPECT_TRUE(s.runUntil(
        [&] {
            HintFormer(s.st, labels);
            return labels.Title == QStringLiteral("Второй – Song");
        },
        5000));
    EXPECT_EQ(labels.Station, "Test Radio");
    // A stop after playing must end within a second.
    EXPECT_LT(s.stop(), 1000);
}

TEST_F(StreamWorkerTest, PcmIsHandedOverInRealTime) {
    Station s(server->url("/stream.mp3"));
    ASSERT_TRUE(s.online());
    // Waits for the first sound and then starts counting afresh, so the start-up burst doesn't
    // inflate the rate.
    s.runUntil([&] { return s.pcmBytes > 0; }, 2000);
    s.pcmBytes = 0;
    QElapsedTimer timer;
    timer.start();
    s.runUntil([] { return false; }, 8000);
    // 16-bit stereo at 44.1 kHz is 44100 × 2 × 2 = 176400 bytes a second, so 8 s is about 1 411
    // 200 bytes. The tolerance is 2 %, about 0.16 s.
    const double seconds = double(s.pcmBytes) / (44100 * 2 * 2);
    EXPECT_NEAR(seconds, timer.elapsed() / 1000.0, 0.02 * timer.elapsed() / 1000.0);
    // The queue is refilled in bunches, so the fill moves between about 70 and 100 %.
    EXPECT_GE(s.fill, 60);
    // BASS_ChannelGetLevel packs the left level in the low 16 bits and the right level in the high
    // ones, so both must show sound.
    const quint32 level = BASS_ChannelGetLevel(s.st.Shared.StreamHandle);
    EXPECT_GT(level & 0xFFFF, 1000u);
    EXPECT_GT(level >> 16, 1000u);
}

TEST_F(StreamWorkerTest, OldServersChunkedBodiesAndPlayLists) {
    // Play lists are known by their address after redirects, their type or their content.
    for (const char* path :
         {"/icy.mp3", "/chunked.mp3", "/continue.mp3", "/redirect", "/list.pls", "/list.m3u",
          "/redirect-to-list", "/listen", "/list-xml", "/tunein.php?id=1", "/urls"}) {
        // Each Station ends with its iteration, so each worker is joined before the next path
        // opens.
        Station s(server->url(path));
        ASSERT_TRUE(s.online()) << path << " " << s.st.Shared.Message.get().toStdString();
        EXPECT_TRUE(s.runUntil([&] { return s.st.Shared.StreamTitle.get() == "First Song"; }, 5000))
            << path;
    }
}

TEST_F(StreamWorkerTest, HttpsStreamsPlayWithTheirTitles) {
    StreamServer tls;
    ASSERT_TRUE(tls.start({"--tls", "--title", "Secure Song", "--metaint", "3000"}));
    // A TLS server of the test's own; the address only gets its scheme swapped.
    Station s(tls.url("/chunked.mp3").replace("http://", "https://"));
    ASSERT_TRUE(s.online()) << s.st.Shared.Message.get().toStdString();
    EXPECT_EQ(s.st.Shared.StreamName.get(), "Tidewell Test Radio");
    EXPECT_TRUE(s.runUntil([&] { return s.st.Shared.StreamTitle.get() == "Secure Song"; }, 5000));
}

TEST_F(StreamWorkerTest, HlsOpensThroughItsOwnCallOnly) {
    for (const char* path : {"/hls/index.m3u8", "/hls/INDEX.M3U8", "/hls/ranges.m3u8"}) {
        Station s(server->url(path));
        ASSERT_TRUE(s.online(20000)) << path << " " << s.st.Shared.Message.get().toStdString();
        EXPECT_GT(s.st.Shared.StreamRate, 0);
    }
    // Without the HLS plug-in, HLS is a format no stream plays.
    SetHlsAvailable(false);
    ASSERT_TRUE(BASS_PluginFree(2));
    Station s(server->url("/hls/index.m3u8"));
    const bool failed = s.failed();
    // The plug-in is loaded again before the ASSERT, so a failing check doesn't leave later tests
    // without HLS.
    BASS_PluginLoad("BASSHLS", 0);
    ASSERT_TRUE(failed);
    EXPECT_EQ(s.st.Shared.Message.get(), "Error code 41. Server down or unsupported file format");
}

TEST_F(StreamWorkerTest, FailuresGiveTheirTextsAndRetryTimes) {
    {
        Station s(server->url("/missing"));
        const quint64 before = GetTickCount64Ex();
        ASSERT_TRUE(s.failed());
        EXPECT_EQ(s.st.Shared.Message.get(), "Error code 2. Can't open the stream");
        EXPECT_TRUE(s.st.Shared.MessagePending);
        // The retry time must lie about two seconds past the failure: no earlier than two seconds
        // after the start, and no later than two seconds after the check.
        EXPECT_GE(s.st.Shared.RetryTick, before + 2000);
        EXPECT_LE(s.st.Shared.RetryTick, GetTickCount64Ex() + 2000);
    }
    {
        // Nothing listens on port 1; a short Connect time retries after 5 s.
        Station s("http://127.0.0.1:1/stream.mp3", 1.0, 5);
        ASSERT_TRUE(s.failed());
        EXPECT_EQ(s.st.Shared.Message.get(), "Error code 2. Can't open the stream");
        EXPECT_GE(s.st.Shared.RetryTick, GetTickCount64Ex() + 4000);
    }
    {
        // A header without end is refused once it passes 16 KiB, long before the time-out.
        Station s(server->url("/endless-header"));
        ASSERT_TRUE(s.failed());
        EXPECT_EQ(s.st.Shared.Message.get(),
                  "Error code 41. Server down or unsupported file format");
    }
    {
        Station s(server->url("/redirect-loop"));
        ASSERT_TRUE(s.failed());
        EXPECT_EQ(s.st.Shared.Message.get(), "Error code 2. Can't open the stream");
    }
    {
        Station s(server->url("/garbage"));
        ASSERT_TRUE(s.failed());
        EXPECT_EQ(s.st.Shared.Message.get(),
                  "Error code 41. Server down or unsupported file format");
    }
    {
        ASSERT_TRUE(server->refuse(true));
        Station s(server->url("/stream.mp3"));
        // A stream marked as lost before it fails must also put its retry at least 4 s ahead.
        s.st.Shared.ConnectionLost = true;
        ASSERT_TRUE(s.failed());
        EXPECT_TRUE(s.st.Shared.Message.get().startsWith("Error code "))
            << s.st.Shared.Message.get().toStdString();
        EXPECT_GE(s.st.Shared.RetryTick, GetTickCount64Ex() + 4000);
    }
    {
        // A server that accepts but never answers: the open gives up in bounded time.
        ASSERT_TRUE(server->refuse(false));
        ASSERT_TRUE(server->stall(30));
        Station s(server->url("/stream.mp3"));
        ASSERT_TRUE(s.failed(20000));
        EXPECT_EQ(s.st.Shared.Message.get(), "Error code 40. Connection timed out");
        // The stall is lifted at once; SetUp lifts it before the next test as well.
        server->stall(0);
    }
    // An empty address simply stops.
    Station s("   ");
    // An address of only blanks ends in Stop, not in Error.
    EXPECT_TRUE(s.runUntil([&] { return s.st.Shared.LinkState == Link::Stop; }, 2000));
}

TEST_F(StreamWorkerTest, AStalledOrDroppedStreamIsNoticedByItsBuffer) {
    // The capture starts before the station so every reconnect line is caught.
    LogCapture log;
    Station s(server->url("/stream.mp3"));
    // The name prefixes the worker's log lines, which the filter below relies on.
    s.st.Config.Name = "Jazz";
    ASSERT_TRUE(s.online());
    // Sending stops, so the buffer empties and the worker goes back to Connect.
    ASSERT_TRUE(server->stall(10));
    EXPECT_TRUE(s.runUntil([&] { return s.st.Shared.LinkState == Link::Connect; }, 5000));
    server->stall(0);
    ASSERT_TRUE(s.online());
    // The connection is cut, which gives a reconnect for another reason than an empty buffer.
    ASSERT_TRUE(server->drop());
    EXPECT_TRUE(s.runUntil([&] { return s.st.Shared.LinkState != Link::Online; }, 5000));
    EXPECT_TRUE(s.online());
    // Each reconnect says why, in one line.
    const QStringList reconnects = log.Lines("Jazz: reconnecting, ");
    // Exactly two reconnect lines: one for the stall and one for the drop.
    ASSERT_EQ(reconnects.size(), 2) << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(reconnects[0].contains("the buffer ran dry"));
    EXPECT_FALSE(reconnects[1].contains("the buffer ran dry"));
}

TEST_F(StreamWorkerTest, BufferingWaitsWhileItGainsAndFailsWhenItStops) {
    // A buffer longer than the server's burst fills only as fast as the stream plays.
    setBuffer(30.0);
    Station s(server->url("/stream.mp3"), 3.0);
    ASSERT_TRUE(s.runUntil([&] { return s.st.Shared.LinkState == Link::Buffering; }, 10000));
    // The link must still be buffering 7 s later, since the buffer grows no faster than the stream
    // plays.
    EXPECT_FALSE(s.runUntil([&] { return s.st.Shared.LinkState != Link::Buffering; }, 7000));
    EXPECT_GT(s.fill, 10);
    ASSERT_TRUE(server->stall(20));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(s.failed(10000));
    // With sending stalled, the failure takes at least 2 s to come.
    EXPECT_GE(timer.elapsed(), 2000);
    EXPECT_EQ(s.st.Shared.Message.get(), "Error buffering");
    // Stopping while buffering ends at once.
    server->stall(0);
    // Setting Connect and waking the worker restarts it, the same way the constructor does.
    s.st.Shared.LinkState = Link::Connect;
    s.st.Shared.WakeWorker();
    ASSERT_TRUE(s.runUntil([&] { return s.st.Shared.LinkState == Link::Buffering; }, 10000));
    EXPECT_LT(s.stop(), 1000);
}

TEST_F(StreamWorkerTest, StoppingTheLinkFreesTheStream) {
    Station s(server->url("/stream.mp3"));
    ASSERT_TRUE(s.online());
    // What the station's tick does when the operator stops the link.
    s.st.Shared.LinkState = Link::Stop;
    // Releasing zeroes the handle and rate at once. The checks that follow show the server
    // connection closing and the link staying in Stop.
    Stream_Release(s.st.Shared);
    EXPECT_EQ(s.st.Shared.StreamHandle, 0u);
    EXPECT_EQ(s.st.Shared.StreamRate, 0);
    EXPECT_TRUE(s.runUntil([&] { return server->connectedClients() == 0; }, 3000));
    EXPECT_FALSE(s.runUntil([&] { return s.st.Shared.LinkState != Link::Stop; }, 500));
}

TEST(SoundDevices, TheFirstDeviceIsNoSound) {
    TSettings settings;
    SoundDevices devices(settings);
    devices.RefreshDeviceList();
    ASSERT_FALSE(devices.DeviceList().isEmpty());
    EXPECT_EQ(devices.DeviceList().first(), "--- No sound ---");
    settings.DeviceName = "A device that is not there";
    // NextDevicePoll is checked against 5000 after a call at tick 0, that is 5 s after the update;
    // a missing device name falls back to index 0.
    bool told = true;
    devices.OnSoundAvailable = [&](bool present) { told = present; };
    devices.UpdateSoundCards(0);
    EXPECT_EQ(settings.DeviceIndex, 0);
    EXPECT_EQ(devices.NextDevicePoll, 5000u);
}

TEST(SoundDevices, NetworkOptionsAreAppliedEvenWhenTheOutputWasStarted) {
    TSettings settings;
    SoundDevices devices(settings);
    settings.Buffer = 0.2;
    // A buffer of 0.2 s is raised to 0.5 s, and the net buffer takes the raised value in
    // milliseconds.
    devices.BassInit();
    EXPECT_DOUBLE_EQ(settings.Buffer, 0.5);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_NET_BUFFER), 500u);
    settings.Buffer = 1.5;
    devices.BassInit(); // the output is already running: options still apply
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_NET_BUFFER), 1500u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_WMA_PREBUF), 1500u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_NET_PREBUF), 0u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_NET_PLAYLIST), 2u);
    EXPECT_TRUE(HlsAvailable());
}

TEST_F(StreamWorkerTest, OnlyOneStationIsHeardAtATime) {
    Station a(server->url("/stream.mp3"));
    Station b(server->url("/stream.mp3"));
    ASSERT_TRUE(a.online());
    ASSERT_TRUE(b.online());
    a.st.Listening = b.st.Listening = true;
    a.st.Shared.ListenVolume = b.st.Shared.ListenVolume = 100.0;
    // Both stations are silenced: Listening is cleared and the volume set to 0.
    Listen_Shutup({&a.st, &b.st});
    EXPECT_FALSE(a.st.Listening || b.st.Listening);
    EXPECT_EQ(a.st.Shared.ListenVolume, 0.0);
    EXPECT_EQ(b.st.Shared.ListenVolume, 0.0);
}

TEST_F(StreamWorkerTest, AChangeOfRateAndChannelsMidStreamIsFollowedAtTheRightPitch) {
    // 44.1 kHz stereo for three seconds, then 48 kHz mono, both a 440 Hz tone.
    Station s(server->url("/switch.mp3"));
    ASSERT_TRUE(s.online());
    // Waits for the switch to 48 kHz, then clears the counters so the 2 s measured are all 48 kHz
    // mono.
    ASSERT_TRUE(s.runUntil([&] { return s.rate == 48000; }, 10000));
    s.crossings = 0;
    s.crossingSeconds = 0.0;
    s.runUntil([] { return false; }, 2000);
    const std::vector<std::pair<qint32, quint8>> expected = {{44100, 2}, {48000, 1}};
    EXPECT_EQ(s.formats, expected);
    BASS_CHANNELINFO info;
    ASSERT_TRUE(BASS_ChannelGetInfo(s.st.Shared.StreamHandle, &info));
    EXPECT_EQ(info.freq, 48000u);
    EXPECT_EQ(info.chans, 1u);
    ASSERT_GT(s.crossingSeconds, 1.0);
    // Changes per second halved is the tone's pitch: 880 changes a second give 440 Hz, within 5
    // Hz.
    EXPECT_NEAR(s.crossings / s.crossingSeconds / 2, 440.0, 5.0);
}

TEST_F(StreamWorkerTest, StoppingNeverWaitsForAConnectThatHangs) {
    for (const char* path : {"/never", "/dead-mirror.pls"}) {
        Station s(server->url(path));
        // Both paths are still connecting after a second, so the stop below falls on a hanging
        // open.
        s.runUntil([] { return false; }, 1000);
        ASSERT_EQ(s.st.Shared.LinkState, Link::Connect) << path;
        // What the station's tick does when the operator stops the link, then quits.
        QElapsedTimer timer;
        timer.start();
        s.st.Shared.LinkState = Link::Stop;
        Stream_Release(s.st.Shared);
        // Releasing plus joining must take under half a second in total.
        EXPECT_LT(s.stop() + timer.elapsed(), 500) << path;
    }
}

TEST_F(StreamWorkerTest, DeadMirrorsDoNotHoldUpALiveOne) {
    // Three mirrors accept and never answer; the fourth is fine. One after another they
    // would take their whole time-out each.
    QElapsedTimer timer;
    timer.start();
    Station s(server->url("/dead-mirrors.pls"));
    EXPECT_TRUE(s.online(25000)) << s.st.Shared.Message.get().toStdString();
    // The live mirror must be reached in under 10 s.
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST_F(StreamWorkerTest, ALabelThatLiesDoesNotKeepAStreamFromOpening) {
    // Each query gives a type label; in the first six it doesn't match the file. The numbers are
    // the sample rate each file must open with.
    const std::pair<const char*, int> cases[] = {
        {"/media/sine.aac?type=audio/mpeg", 44100},
        {"/media/sine.mp3?type=audio/aacp", 44100},
        {"/media/sine.mp3?type=audio/ogg", 44100},
        {"/media/sine.opus?type=audio/mpeg", 48000},
        {"/media/sine.ogg?type=audio/mpeg", 44100},
        {"/media/sine.flac?type=audio/aacp", 44100},
        {"/media/sine.aac", 44100},
        {"/media/sine.opus", 48000},
        {"/media/sine.flac", 44100},
    };
    for (const auto& [path, rate] : cases) {
        QElapsedTimer timer;
        timer.start();
        Station s(server->url(path));
        ASSERT_TRUE(s.online(10000)) << path << " " << s.st.Shared.Message.get().toStdString();
        // A wrong label must not cost more than 5 s of opening.
        EXPECT_LT(timer.elapsed(), 5000) << path;
        EXPECT_EQ(s.st.Shared.StreamRate, rate) << path;
        // More PCM bytes than the rate's value, a fraction of a second of sound, shows that
        // decoding goes on.
        EXPECT_TRUE(s.runUntil([&] { return s.pcmBytes > rate; }, 3000)) << path;
    }
}

TEST_F(StreamWorkerTest, CredentialsInTheAddressReachOnlyTheirServer) {
    LogCapture log;
    // The credentials are percent-encoded; the same address without them must fail.
    const QString withPassword =
        server->url("/protected.mp3").replace("http://", "http://listener:p%40ss%20w%3Ard@");
    {
        Station s(withPassword);
        EXPECT_TRUE(s.online()) << s.st.Shared.Message.get().toStdString();
    }
    {
        Station s(server->url("/protected.mp3"));
        EXPECT_TRUE(s.failed());
    }
    // Over TLS the password goes only to a server whose certificate is trusted: here
    // the second server's, through the store OpenSSL is pointed to.
    TestFolder folder;
    StreamServer untrusted, trusted;
    ASSERT_TRUE(untrusted.start({"--tls"}));
    ASSERT_TRUE(trusted.start({"--tls", "--cert-out", folder.path("trusted.pem")}));
    // The variable is set before the TLS stations open and cleared after them.
    qputenv("SSL_CERT_FILE", folder.path("trusted.pem").toUtf8());
    const auto secure = [](const StreamServer& server, const char* credentials) {
        return server.url("/protected.mp3").replace("http://", QString("https://") + credentials);
    };
    {
        Station s(secure(untrusted, "listener:p%40ss%20w%3Ard@"));
        EXPECT_TRUE(s.failed());
        EXPECT_EQ(s.st.Shared.Message.get(), "Error code 2. Can't open the stream");
    }
    {
        Station s(secure(trusted, "listener:p%40ss%20w%3Ard@"));
        EXPECT_TRUE(s.online()) << s.st.Shared.Message.get().toStdString();
    }
    {
        Station s(untrusted.url("/stream.mp3").replace("http://", "https://"));
        EXPECT_TRUE(s.online()) << s.st.Shared.Message.get().toStdString();
    }
    qunsetenv("SSL_CERT_FILE");
    const QStringList logged = log.Lines();
    // Exactly one line about a certificate that is not trusted, and the password shows up in the
    // log in neither its decoded nor its encoded form.
    EXPECT_TRUE(logged.filter("not trusted").size() == 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.filter("p@ss").isEmpty() && logged.filter("p%40ss").isEmpty());
}

TEST_F(StreamWorkerTest, AStartUpCrowdOnOneServerComesOnlineWithoutErrors) {
    // The server answers each request after half a second; without a limit every
    // station would wait for its answer at once.
    StreamServer slow;
    ASSERT_TRUE(slow.start());
    std::vector<std::unique_ptr<Station>> crowd;
    // kInFlight + 16 stations all open the same slow host at once.
    for (int i = 0; i < HostGate::kInFlight + 16; ++i)
        crowd.push_back(std::make_unique<Station>(slow.url("/slowhead.mp3")));
    QElapsedTimer timer;
    timer.start();
    const auto allOnline = [&] {
        for (auto& s : crowd)
            s->tick();
        return std::all_of(crowd.begin(), crowd.end(),
                           [](auto& s) { return s->st.Shared.LinkState == Link::Online; });
    };
    // qWaitFor handles events while the lambda ticks every station.
    EXPECT_TRUE(QTest::qWaitFor(allOnline, 20000));
    for (auto& s : crowd)
        EXPECT_FALSE(s->states.count(Link::Error)) << s->st.Shared.Message.get().toStdString();
    // The server never had more than kInFlight requests waiting for an answer at once.
    EXPECT_LE(slow.mostUnanswered(), HostGate::kInFlight);
}

TEST_F(StreamWorkerTest, TheAddressAskedForLastIsTheOneThatOpens) {
    Station s(server->url("/never"));
    // Half a second on a path that never answers, then a new address.
    s.runUntil([] { return false; }, 500);
    s.setUrl(server->url("/stream.mp3"));
    // The hanging open is given up for the new address, without an error between.
    ASSERT_TRUE(s.online(5000)) << s.st.Shared.Message.get().toStdString();
    EXPECT_FALSE(s.states.count(Link::Error));
}

TEST_F(StreamWorkerTest, TitlesKeepTheirSemicolonsAndLongOnesAreCutAsCharacters) {
    // 300 copies of one non-ASCII character must be cut to 255 characters, not to 255 bytes.
    const QString cyrillic(300, QChar(0x416));
    const std::pair<QString, QString> cases[] = {
        {"Simon & Garfunkel; Live", "Simon & Garfunkel; Live"},
        {cyrillic, cyrillic.left(255)},
    };
    Station s(server->url("/stream.mp3"));
    ASSERT_TRUE(s.online());
    for (const auto& [sent, shown] : cases) {
        ASSERT_TRUE(server->setTitle(sent));
        StreamLabels labels;
        EXPECT_TRUE(s.runUntil(
            [&] {
                HintFormer(s.st, labels);
                return labels.Title == shown;
            },
            5000))
            << labels.Title.toStdString();
    }
}

TEST_F(StreamWorkerTest, HlsIsKnownByItsContentWhateverTheAddress) {
    for (const char* path : {"/hls/live.m3u", "/hls-entry.m3u", "/stream.mp3?format=.m3u8"}) {
        Station s(server->url(path));
        ASSERT_TRUE(s.online(20000)) << path << " " << s.st.Shared.Message.get().toStdString();
        EXPECT_GT(s.st.Shared.StreamRate, 0) << path;
        // Played as a plain list, only the first two-second segment would come, again
        // and again, each time on a new stream.
        const HSTREAM first = s.st.Shared.StreamHandle;
        s.runUntil([] { return false; }, 5000);
        EXPECT_EQ(s.st.Shared.StreamHandle, first) << path;
    }
}

TEST_F(StreamWorkerTest, ASourceWhoseClockRunsSlowNeverDrainsTheBuffer) {
    // 1.5 % slow: paced by the local clock, 0.6 s of buffer would run dry in under 40 s.
    setBuffer(0.6);
    Station s(server->url("/slow.mp3"));
    ASSERT_TRUE(s.online());
    // States are cleared once online, so any later reconnect would show up.
    s.states.clear();
    int lowest = 100;
    s.runUntil(
        [&] {
            lowest = std::min(lowest, s.fill);
            return false;
        },
        45000);
    // Only Online may be seen during the 45 s, and the fill must stay above 20 %.
    EXPECT_EQ(s.states, std::set<Link>({Link::Online}));
    EXPECT_GT(lowest, 20);
}
