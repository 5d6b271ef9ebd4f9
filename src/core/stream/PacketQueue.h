#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>

struct AVPacket;

// The compressed packets between a stream's network thread and its playback thread,
// counted in milliseconds of audio. It holds well more than the buffer: the server's
// burst at the start and a source running ahead show as a fuller queue, which playback
// follows, rather than as data left in the socket, which it cannot see. The network
// thread refills only once there is room for a bunch of packets, so it wakes a few
// times a second only.
class PacketQueue {
public:
    struct Packet {
        AVPacket* packet = nullptr;
        qint64 ms = 0;
    };

    explicit PacketQueue(int bufferMs) : bufferMs_(bufferMs) {}
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    int BufferMs() const { return bufferMs_; }
    // What the buffer gauge shows: the queue, at most the buffer.
    qint64 BufferedMs() const;
    // False once the network thread has ended.
    bool Connected() const;
    bool Stopped() const;

    // Network thread: waits while the queue is full; false once stopped.
    bool WaitForRoom();
    // Takes the packet; returns the milliseconds queued.
    qint64 Push(AVPacket* packet, qint64 ms);
    void EndOfInput();

    // Playback thread: waits until playing is asked for; false once stopped.
    bool WaitForPlay();
    // Waits for a packet; false when there is none because the queue is stopped or the
    // input ended. *queuedMs is what is left queued.
    bool Take(Packet* out, qint64* queuedMs);

    void Play();
    // Ends every wait at once.
    void Stop();

private:
    qint64 capMs() const;
    qint64 refillBelow() const;

    const int bufferMs_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Packet> packets_;
    qint64 queuedMs_ = 0;
    bool connected_ = true;
    bool playing_ = false;
    bool stopped_ = false;
};
