#pragma once

#include "stream/Bass.h"
#include "stream/PacketQueue.h"
#include "stream/StreamMedia.h"
#include "stream/StreamPlayback.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One open network stream, as the audio layer's calls see it: its media (opened from
// the address), the packet queue, a network thread that fills it and a playback thread
// that empties it, and what callers attach: tags, the title sync, the DSP procedures.
class BassStream {
public:
    struct Settings {
        StreamMedia::Settings open;
        int bufferMs = 5000;
        int outputDevice = 0; // PortAudio output index + 1; 0: no sound
    };

    // Connects, resolves play lists and finds the audio format. On failure returns
    // nullptr with *error set to an audio-layer error code.
    static std::unique_ptr<BassStream> Open(const QString& url, bool hls, const Settings& settings,
                                            int* error);
    ~BassStream();

    // Stops the callbacks at once (a running one is waited for) and tells the threads
    // to end; Close then waits for them. Close must not run on the stream's own threads.
    void Detach();
    void Close();

    void SetHandle(HSTREAM handle) { handle_ = handle; }
    QByteArray Tags(int type) const;
    // Why the network thread ended; empty while it reads.
    QString EndReason() const;
    quint64 FilePosition(int mode) const;
    // The format of the PCM handed out last: it follows the stream's changes.
    BASS_CHANNELINFO Info() const;
    HSYNC AddSync(int type, SYNCPROC proc, void* user);
    HDSP AddDSP(DSPPROC proc, void* user);
    HDSP AddPacketTap(PACKETPROC proc, void* user);
    // Removes a DSP or a packet tap.
    bool RemoveDSP(HDSP dsp);
    void Play() { queue_.Play(); }
    void SetVolume(float volume) { playback_.SetVolume(volume); }
    quint32 Level() const { return level_; }
    void SetOutputDevice(int device) { playback_.SetOutputDevice(device); }

private:
    struct Dsp {
        HDSP handle;
        DSPPROC proc;
        void* user;
    };
    struct Tap {
        HDSP handle;
        PACKETPROC proc;
        void* user;
    };
    struct Sync {
        HSYNC handle;
        SYNCPROC proc;
        void* user;
    };

    BassStream(std::unique_ptr<StreamMedia> media, const Settings& settings);
    void readHeaders();
    bool takeMeta();
    void networkLoop();
    void deliver(std::vector<qint16>& pcm, int channels);
    void tapPacket(const AVPacket& packet);

    std::atomic<HSTREAM> handle_{0};
    const std::unique_ptr<StreamMedia> media_;
    PacketQueue queue_;
    StreamPlayback playback_;
    std::atomic<int> endError_{0}; // the read that ended the network thread
    std::atomic<quint32> level_{0};

    mutable std::mutex tagMutex_;
    QByteArray httpTags_;
    QByteArray icyTags_;
    QByteArray metaText_;

    std::mutex callbackMutex_;
    std::vector<Dsp> dsps_;
    std::vector<Tap> taps_;
    std::vector<Sync> syncs_;
    quint32 nextCallbackHandle_ = 1;

    std::thread network_;
    std::thread playbackThread_;
};
