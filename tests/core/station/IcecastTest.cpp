/*
 * Runs stations against a local Icecast server. The first test drives a TStation's StreamWorker
 * thread as the program's tick would, and waits for it to go online, take the stream's name and
 * rate, and follow a changed title. The second test opens twenty BASS connections to a 48 kHz
 * mount and checks that each one opens at that rate.
 */
#include "Icecast.h"
#include "TestSupport.h"
#include "base/TickCount.h"
#include "program/SoundDevices.h"
#include "settings/TSettings.h"
#include "station/StreamDisplay.h"
#include "station/StreamWorker.h"
#include "station/TStation.h"
#include "stream/StreamTags.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

TEST(Icecast, AStationPlaysAnIcecastMountAndFollowsItsTitles) {
    TSettings settings;
    SoundDevices devices(settings);
    // BASS is set up before any stream is created.
    devices.BassInit();
    Icecast icecast;
    ASSERT_TRUE(icecast.start());

    TStation st;
    StationConfig config;
    config.URL = icecast.url("/live.mp3");
    st.SetConfig(config);
    st.Shared.BufferTimeout = 1.0;
    st.WorkerThread = std::thread(StreamWorker, &st.Shared);
    // Each pass retries an errored link once RetryTick is due, updates the buffer display,
    // discards the queued PCM blocks and then sleeps briefly.
    auto runUntil = [&](const std::function<bool()>& done, int ms) {
        QElapsedTimer timer;
        timer.start();
        PcmBlock block;
        while (timer.elapsed() < ms && !done()) {
            // The mount appears once the source has connected; retry as the tick does.
            if (st.Shared.LinkState == Link::Error && GetTickCount64Ex() >= st.Shared.RetryTick) {
                st.Shared.LinkState = Link::Connect;
                st.Shared.WakeWorker();
            }
            Show_Buffer(st);
            while (st.Shared.BlockQueue.TakeOldest(&block)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    // A connect is requested by setting the state and then waking the worker; stopping below sets
    // its flag and wakes the worker before the join.
    st.Shared.LinkState = Link::Connect;
    st.Shared.WakeWorker();
    EXPECT_TRUE(runUntil([&] { return st.Shared.LinkState == Link::Online; }, 30000))
        << st.Shared.Message.get().toStdString();
    EXPECT_EQ(st.Shared.StreamName.get(), "Icecast Test");
    EXPECT_EQ(st.Shared.StreamRate, 44100);
    ASSERT_TRUE(icecast.setTitle(QStringLiteral("Artist – Tïtle")));
    EXPECT_TRUE(runUntil([&] { return st.Shared.StreamTitle.get() == "Artist – Tïtle"; }, 15000))
        << st.Shared.StreamTitle.get().toStdString();
    st.Shared.StopWorker = true;
    st.Shared.WakeWorker();
    st.WorkerThread.join();
}

TEST(Icecast, EveryConnectToA48kHz320kMountOpens) {
    TSettings settings;
    SoundDevices devices(settings);
    devices.BassInit();
    Icecast icecast(100, 48000, 320);
    ASSERT_TRUE(icecast.start());
    // Icecast's burst on connect starts wherever its queue stands, mostly mid-frame.
    int opened = 0;
    QElapsedTimer since;
    since.start();
    while (opened < 20 && since.elapsed() < 60000) {
        const HSTREAM h = BASS_StreamCreateURL(icecast.url("/live.mp3"), 0, 0, nullptr, nullptr);
        const int error = BASS_ErrorGetCode();
        // A file-open error is taken as a mount still coming up only before the first connection
        // opens; any later failure ends the test.
        if (h == 0 && opened == 0 && error == BASS_ERROR_FILEOPEN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // mount not up yet
            continue;
        }
        ASSERT_NE(h, 0u) << "connect " << opened << ": error " << error;
        BASS_CHANNELINFO info;
        ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
        // Every connection has to report 48000 Hz.
        EXPECT_EQ(info.freq, 48000u);
        BASS_StreamFree(h);
        ++opened;
    }
    EXPECT_EQ(opened, 20);
}
