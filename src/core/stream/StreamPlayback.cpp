#include "stream/StreamPlayback.h"

#include "base/ThreadName.h"
#include "stream/AudioOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Playback runs at most kPacingSlack (and half the buffer) ahead of the wall clock,
// then waits until it is only kPacingLead ahead.
constexpr auto kPacingSlack = std::chrono::milliseconds(500);
constexpr auto kPacingLead = std::chrono::milliseconds(20);

quint64 packFormat(int rate, int channels) {
    return quint64(rate) << 8 | quint64(channels);
}

} // namespace

StreamPlayback::StreamPlayback(PacketQueue& queue, AVCodecContext* decoder, int rate, int channels,
                               BlockSink sink, PacketSink packets)
    : queue_(queue), decoder_(decoder), sink_(std::move(sink)), packets_(std::move(packets)),
      format_(packFormat(rate, channels)), follower_(queue.BufferMs()) {}

StreamPlayback::~StreamPlayback() {
    av_frame_free(&frame_);
}

void StreamPlayback::Run() {
    NameThread("tw-playback");
    if (!queue_.WaitForPlay())
        return;
    frame_ = av_frame_alloc();
    clockStart_ = Clock::now();
    while (!queue_.Stopped()) {
        PacketQueue::Packet packet;
        if (!queue_.Take(&packet, &queuedMs_)) {
            if (!queue_.Connected() && !queue_.Stopped())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            underrun_ = true; // the clock restarts when data comes again
            continue;
        }
        decode(packet);
    }
    output_.reset();
}

void StreamPlayback::decode(const PacketQueue::Packet& packet) {
    AVPacket* compressed = packet.packet;
    packets_(*compressed);
    avcodec_send_packet(decoder_, compressed);
    av_packet_free(&compressed);
    while (!queue_.Stopped() && avcodec_receive_frame(decoder_, frame_) == 0) {
        // FFmpeg's MP3 decoder labels a frame with the rate before it reads the frame's
        // header; its own figure is the frame's by now.
        if (decoder_->sample_rate > 0)
            frame_->sample_rate = decoder_->sample_rate;
        if (!converter_.Convert(frame_, &pcm_))
            continue;
        const int rate = converter_.Rate();
        const int channels = converter_.Channels();
        // Set before the block is handed on, so that its receivers can ask for its format.
        format_ = packFormat(rate, channels);
        sink_(pcm_, rate, channels);
        play(pcm_, qint64(pcm_.size()) / channels, rate, channels);
    }
}

void StreamPlayback::play(const std::vector<qint16>& pcm, qint64 frames, int rate, int channels) {
    const float volume = volume_;
    const int device = outputDevice_;
    const bool audible = volume > 0.0f && device > 0;
    const quint64 format = format_;
    if (!audible || device != outputOpenedFor_ || format != outputFormat_) {
        if (output_)
            underrun_ = true;
        output_.reset();
        outputOpenedFor_ = audible ? device : 0;
        outputFormat_ = format;
        if (audible)
            output_ = AudioOutput::OpenStream(device, rate, channels);
    }
    if (output_) {
        std::vector<qint16> scaled(pcm);
        for (qint16& s : scaled)
            s = qint16(std::lround(s * std::min(volume, 1.0f)));
        if (output_->Write(scaled.data(), frames))
            return;
        output_.reset(); // the device went away: go on in real time without sound
        underrun_ = true;
    }
    pace(frames, rate);
}

void StreamPlayback::pace(qint64 frames, int rate) {
    const auto now = Clock::now();
    if (underrun_) {
        clockStart_ = now - std::chrono::microseconds(playedUs_);
        underrun_ = false;
    }
    // Counted in time rather than frames, since the rate may change on the way.
    const qint64 blockUs = frames * 1000000 / rate;
    playedUs_ += qint64(double(blockUs) / follower_.Follow(queuedMs_, blockUs));
    const auto due = clockStart_ + std::chrono::microseconds(playedUs_);
    // Blocks are handed over a little ahead of time and in bunches: one wake-up per
    // several blocks keeps many streams cheap, and over time the pace is exact.
    const auto slack =
        std::min<Clock::duration>(kPacingSlack, std::chrono::milliseconds(queue_.BufferMs() / 2));
    if (due - now < slack)
        return;
    // One sleep: freeing the stream joins this thread in the background.
    std::this_thread::sleep_until(due - kPacingLead);
}
