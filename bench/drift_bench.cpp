// Streams from sources whose clocks run slow or fast, for a long time, to show that
// playback follows them: no reconnect, a delay that stays bounded, and every second of
// audio the server sent handed on once (nothing dropped, nothing repeated).
//
//   drift_bench [minutes=30] [buffer seconds=1] [speeds=0.98,0.995,1.005,1.02]

#include "StreamServer.h"
#include "base/TickCount.h"
#include "program/SoundDevices.h"
#include "settings/TSettings.h"
#include "station/StreamDisplay.h"
#include "station/StreamWorker.h"
#include "station/TStation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The state of one drifting source: its station, whose worker thread runs on st->Shared, and what
// the main loop has measured from it.
struct Source {
    double speed = 1.0;
    QString target; // the path and query the server knows it by
    std::unique_ptr<TStation> st;
    // Seconds of PCM taken out of the station's block queue.
    double receivedSeconds = 0.0; // of PCM handed on
    // Counted each time the link leaves Online.
    int reconnects = 0;
    Link lastState = Link::Stop;
    // Lowest buffer fill in percent, only lowered while Online and after the first minute.
    int minFill = 100;
    // Delay is sampled once a minute; min and max start at the extremes so that the first sample
    // sets both.
    double minDelay = 1e9, maxDelay = -1e9, delay = 0.0;
};

// Seconds sent on the source's connections, and how many connections it had.
std::pair<double, int> sentTo(const QList<QPair<QString, double>>& sent, const QString& target) {
    double seconds = 0.0;
    int connections = 0;
    for (const auto& [t, s] : sent)
        if (t == target) {
            seconds += s;
            ++connections;
        }
    return {seconds, connections};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 30;
    const double buffer = argc > 2 ? std::atof(argv[2]) : 1.0;
    // Each speed becomes a query on the same path, so the server serves every source at its own
    // rate.
    const QStringList speeds =
        QString::fromLocal8Bit(argc > 3 ? argv[3] : "0.98,0.995,1.005,1.02").split(',');
    StreamServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the test stream server did not start\n");
        return 1;
    }
    TSettings settings;
    settings.Buffer = buffer;
    SoundDevices devices(settings);
    devices.UpdateSoundCards(GetTickCount64Ex());
    devices.BassInit();

    // Sized once and never resized; each station is held by unique_ptr, so the Shared pointer
    // given to its thread stays where it is.
    std::vector<Source> sources(size_t(speeds.size()));
    for (qsizetype i = 0; i < speeds.size(); ++i) {
        Source& s = sources[size_t(i)];
        s.speed = speeds[i].toDouble();
        s.target = QStringLiteral("/drift.mp3?speed=") + speeds[i];
        s.st = std::make_unique<TStation>();
        StationConfig config;
        config.URL = server.url(s.target);
        config.Name = QStringLiteral("speed ") + speeds[i];
        s.st->SetConfig(config);
        s.st->Shared.BufferTimeout = settings.Buffer;
        s.st->WorkerThread = std::thread(StreamWorker, &s.st->Shared);
        // LinkState is set before the worker is woken, so it finds the request to connect.
        s.st->Shared.LinkState = Link::Connect;
        s.st->Shared.WakeWorker();
    }
    std::printf("buffer %.1f s, %d minutes; per source: speed, fill now and lowest, "
                "delay (sent - handed on) now, reconnects\n",
                buffer, minutes);
    QElapsedTimer timer;
    timer.start();
    qint64 nextReport = 60000;
    // Polls every 50 ms until the run time has passed.
    while (timer.elapsed() < minutes * 60000LL) {
        PcmBlock block;
        for (Source& s : sources) {
            const int fill = Show_Buffer(*s.st);
            while (s.st->Shared.BlockQueue.TakeOldest(&block))
                s.receivedSeconds += double(block.Data.size()) / 2 / block.Channels / block.Rate;
            const Link state = s.st->Shared.LinkState;
            // A reconnect is any move away from Online; Connect before the first Online is not
            // counted.
            if (s.lastState == Link::Online && state != Link::Online)
                ++s.reconnects;
            s.lastState = state;
            // The first minute is left out while buffers fill.
            if (state == Link::Online && timer.elapsed() > 60000)
                s.minFill = std::min(s.minFill, fill);
        }
        if (timer.elapsed() >= nextReport) {
            // Advancing by a fixed minute keeps reports on the minute marks even when a poll runs
            // late.
            nextReport += 60000;
            const auto sent = server.sentSeconds();
            std::printf("%3lld min", timer.elapsed() / 60000);
            for (Source& s : sources) {
                // Seconds the server sent minus seconds handed on; if playback follows the source
                // clock it stays bounded for every speed.
                s.delay = sentTo(sent, s.target).first - s.receivedSeconds;
                s.minDelay = std::min(s.minDelay, s.delay);
                s.maxDelay = std::max(s.maxDelay, s.delay);
                std::printf(" | %.3f: %3d%% (%3d%%) %5.2f s %d", s.speed,
                            Stream_BufferFill(s.st->Shared, 0), s.minFill, s.delay, s.reconnects);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto sent = server.sentSeconds();
    bool good = true;
    std::printf("\nspeed   connections  sent s    handed on s  delay min..max s  lowest fill\n");
    for (Source& s : sources) {
        const auto [seconds, connections] = sentTo(sent, s.target);
        std::printf("%.3f   %d            %.1f   %.1f       %.2f..%.2f       %d %%\n", s.speed,
                    connections, seconds, s.receivedSeconds, s.minDelay, s.maxDelay, s.minFill);
        // A source passes only with exactly one connection and no reconnects; any failure makes
        // the exit code 2.
        good = good && connections == 1 && s.reconnects == 0;
        // Stop is flagged and the worker woken so it sees the flag; each thread must be joined
        // before its std::thread is destroyed.
        s.st->Shared.StopWorker = true;
        s.st->Shared.WakeWorker();
        s.st->WorkerThread.join();
    }
    return good ? 0 : 2;
}
