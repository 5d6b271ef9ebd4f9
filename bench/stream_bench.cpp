// Keeps N streams from the local test server online (not recording, not listened to)
// for a fixed time and prints what they cost: CPU seconds per stream-hour and peak
// memory per stream.
//
//   stream_bench [streams=64] [seconds=60]

#include "StreamServer.h"
#include "base/TickCount.h"
#include "program/SoundDevices.h"
#include "settings/TSettings.h"
#include "station/StreamDisplay.h"
#include "station/StreamWorker.h"
#include "station/TStation.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// User plus system CPU time of the whole process, across all its threads; the microsecond fields
// are summed before dividing, so a sum above one million still comes out right.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ru_maxrss is a high-water mark in KiB on Linux and never goes down, so per-stream memory must be
// read against a baseline taken before any station exists.
long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 64;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    StreamServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the test stream server did not start\n");
        return 1;
    }
    TSettings settings;
    SoundDevices devices(settings);
    devices.UpdateSoundCards(GetTickCount64Ex());
    devices.BassInit();

    const long baseKiB = peakKiB();
    std::vector<std::unique_ptr<TStation>> stations;
    for (int i = 0; i < count; ++i) {
        auto st = std::make_unique<TStation>();
        StationConfig config;
        config.URL = server.url(QStringLiteral("/stream.mp3"));
        st->SetConfig(config);
        st->Shared.BufferTimeout = settings.Buffer;
        // Each worker gets its station's Shared block; setting LinkState to Connect and then
        // waking the worker is what starts the connection.
        st->WorkerThread = std::thread(StreamWorker, &st->Shared);
        st->Shared.LinkState = Link::Connect;
        st->Shared.WakeWorker();
        stations.push_back(std::move(st));
    }
    // Wait until all are online, then measure a steady period, consuming the blocks
    // as the station ticks do.
    qint64 pcmBytes = 0;
    // Stands in for the station ticks: it drains every queued PcmBlock, so the queues cannot grow
    // during the measurement, counts the PCM bytes and returns how many stations are Online.
    auto tick = [&] {
        int online = 0;
        PcmBlock block;
        for (auto& st : stations) {
            Show_Buffer(*st);
            while (st->Shared.BlockQueue.TakeOldest(&block))
                pcmBytes += block.Data.size();
            online += st->Shared.LinkState == Link::Online ? 1 : 0;
        }
        return online;
    };
    QElapsedTimer timer;
    timer.start();
    // Waits at most 60 s for all streams; if some never come online the measurement still runs,
    // and the exit code becomes 2.
    while (tick() < count && timer.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double cpuStart = cpuSeconds();
    timer.restart();
    // Bytes drained while the streams connected are dropped, so pacing covers only the measured
    // period.
    pcmBytes = 0;
    int minOnline = count;
    while (timer.elapsed() < seconds * 1000LL) {
        minOnline = std::min(minOnline, tick());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double cpu = cpuSeconds() - cpuStart;
    const double wall = timer.elapsed() / 1000.0;
    const long peak = peakKiB();
    // Every worker is asked to stop before any join, so they wind down together instead of one
    // after another.
    for (auto& st : stations) {
        st->Shared.StopWorker = true;
        st->Shared.WakeWorker();
    }
    for (auto& st : stations)
        st->WorkerThread.join();

    std::printf("streams: %d, measured: %.1f s, fewest online: %d\n", count, wall, minOnline);
    // Example: 64 streams over 60 s using 6 CPU s give 6 / 64 / (60 / 3600) = 5.6 CPU s per
    // stream-hour.
    std::printf("CPU: %.3f s in all = %.1f %% of one core; %.1f CPU s per stream-hour\n", cpu,
                100.0 * cpu / wall, cpu / count / (wall / 3600.0));
    // The test stream is 44100 Hz stereo: 176400 bytes of PCM a second.
    const double pcmSeconds = double(pcmBytes) / 176400.0 / count;
    // With 64 streams over 60 s, 64 x 60 x 176400 bytes give 60 s per stream, which is +0.00 %; a
    // positive figure means more audio arrived than time passed.
    std::printf("pacing: %.2f s of PCM per stream in %.2f s (%+.2f %%)\n", pcmSeconds, wall,
                100.0 * (pcmSeconds - wall) / wall);
    std::printf("memory: peak %ld KiB, %.2f MiB per stream above the %ld KiB baseline\n", peak,
                double(peak - baseKiB) / count / 1024.0, baseKiB);
    // 2 when any tick found fewer than all streams online.
    return minOnline == count ? 0 : 2;
}
