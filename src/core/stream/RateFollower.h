#pragma once

#include <QtGlobal>

// Playback follows a source whose clock runs slow or fast: a buffer that shrinks or
// grows steadily is brought back to its mark by playing a little faster or slower.
// Only the timing changes, never the audio. The proportional part answers at once;
// the learned part converges on the source's own rate, so the fill settles at its mark
// for any drift up to kMaxFollow. Beyond that a slow source still drains the buffer and
// a fast one still fills the socket, only later.
class RateFollower {
public:
    static constexpr double kMaxFollow = 0.03;
    // Where the fill is steered to: below the network thread's refill mark, so that data
    // is read as it comes rather than left in the socket.
    static constexpr double kFillTarget = 0.8;

    explicit RateFollower(int bufferMs) : bufferMs_(bufferMs) {}

    // The rate to play the next block at (1: the wall clock), from the audio left
    // queued after taking a block of that length.
    double Follow(qint64 queuedMs, qint64 blockUs);

private:
    int bufferMs_;
    double fillAverage_ = kFillTarget; // as if the buffer were where playback steers it
    double learned_ = 0.0;
};
