#pragma once

#include "stream/PacketQueue.h"
#include "stream/PcmConverter.h"
#include "stream/RateFollower.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class AudioOutputStream;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// A stream's playback thread: takes packets from the queue, decodes them into
// interleaved 16-bit PCM at the stream's own rate and channels, hands every block on,
// and plays it on the output device while the stream is listened to; otherwise paced
// by the wall clock, following a source whose clock drifts.
class StreamPlayback {
public:
    // Each decoded block, before it is played; its format is already the current one.
    using BlockSink = std::function<void(std::vector<qint16>& pcm, int rate, int channels)>;
    // Each packet as it is taken, before it is decoded: copies of the stream follow the
    // same order and pace as its PCM.
    using PacketSink = std::function<void(const AVPacket& packet)>;

    StreamPlayback(PacketQueue& queue, AVCodecContext* decoder, int rate, int channels,
                   BlockSink sink, PacketSink packets);
    ~StreamPlayback();

    // The thread's work; returns once the queue is stopped.
    void Run();

    // The format of the PCM handed out last: it follows the stream's changes.
    int Rate() const { return int(format_.load() >> 8); }
    int Channels() const { return int(format_.load() & 0xFF); }
    void SetVolume(float volume) { volume_ = volume; }
    // PortAudio output index + 1; 0: no sound.
    void SetOutputDevice(int device) { outputDevice_ = device; }

private:
    void decode(const PacketQueue::Packet& packet);
    void play(const std::vector<qint16>& pcm, qint64 frames, int rate, int channels);
    void pace(qint64 frames, int rate);

    PacketQueue& queue_;
    AVCodecContext* decoder_;
    BlockSink sink_;
    PacketSink packets_;
    // Rate << 8 | channels, in one word so that readers never see half a change.
    std::atomic<quint64> format_;
    std::atomic<float> volume_{1.0f};
    std::atomic<int> outputDevice_{0};

    // The thread's own.
    PcmConverter converter_;
    AVFrame* frame_ = nullptr;
    std::vector<qint16> pcm_;
    std::unique_ptr<AudioOutputStream> output_;
    int outputOpenedFor_ = 0;
    quint64 outputFormat_ = 0;
    RateFollower follower_;
    std::chrono::steady_clock::time_point clockStart_;
    qint64 playedUs_ = 0;
    qint64 queuedMs_ = 0; // what was left queued after the last packet was taken
    bool underrun_ = false;
};
