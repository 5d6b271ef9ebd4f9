#pragma once

#include "station/CopyQueue.h"
#include "station/SharedText.h"
#include "station/TBlockQueue.h"
#include "stream/Bass.h"

#include <atomic>
#include <semaphore>

// A station's link to its stream.
enum class Link : quint8 { Stop, Connect, Buffering, Online, Error };
// Its recording: off, recording, or wanted but blocked by a file or codec error.
enum class Rec : quint8 { Off, Recording, Blocked };

// What a station's tick (main thread) shares with its stream worker and the audio
// layer's playback thread. Every field is an atomic, a locked text or a queue with a
// lock of its own; the worker touches nothing of the station beyond this.
struct StationShared {
    explicit StationShared(int number) : Number(number) {}

    const int Number; // for log lines

    // The link's state: the tick starts and stops it, the worker moves it on only from
    // the state it expects (compare and exchange), so a stop is never overwritten.
    std::atomic<Link> LinkState{Link::Stop};
    // The tick's; the worker only looks at it to choose its message.
    std::atomic<Rec> RecState{Rec::Off};
    std::atomic<bool> StopWorker{false};
    // The tick's detector says the connection is lost: the worker retries more slowly.
    std::atomic<bool> ConnectionLost{false};
    // The worker's; the tick shows Message when MessagePending.
    std::atomic<bool> MessagePending{false};
    SharedText Message{255};
    std::atomic<quint64> RetryTick{0};
    // What the worker reads of the station's settings; the tick sets them with the
    // settings (TStation::SetConfig).
    SharedText URL{4096};
    std::atomic<int> Connect{30};
    std::atomic<double> BufferTimeout{0.0}; // seconds
    std::atomic<double> ListenVolume{0.0};  // percent: 0 or 100
    SharedText OpeningURL{4096};            // the address the worker is opening

    // The open stream and what the worker read of it.
    std::atomic<HSTREAM> StreamHandle{0};
    std::atomic<HDSP> DSPHandle{0};
    std::atomic<HDSP> TapHandle{0}; // the packet tap, beside the DSP
    std::atomic<bool> DSPBusy{false};
    std::atomic<bool> IsWMA{false};
    std::atomic<bool> TagsChanged{false};
    SharedText StreamName{255};
    SharedText StreamTitle{255};
    std::atomic<qint32> StreamRate{0};
    std::atomic<qint32> StreamBitRate{0};
    std::atomic<quint8> StreamChannels{0};
    std::atomic<bool> StreamInfoChanged{false};

    // The decoded audio, from the playback thread to the tick.
    TBlockQueue BlockQueue;
    // The tick's: whether it records as broadcast. While set, the playback thread also
    // hands the stream's packets on through Packets.
    std::atomic<bool> CopyWanted{false};
    CopyQueue Packets;

    // The idle worker sleeps until woken: whoever sets the link state to Connect or
    // sets StopWorker wakes it, so an idle station costs no wake-ups at all.
    void WakeWorker();
    void WaitForWork();

private:
    std::counting_semaphore<1> workerBell_{0};
    std::atomic<bool> workerWoken_{false};
};
