#pragma once

#include <QtGlobal>

// Playback follows a source whose clock runs slow or fast: a queue that shrinks or
// grows steadily is brought back to its level by playing a little faster or slower.
// Only the timing changes, never the audio. The level is what the queue settled at
// after the start (the server's burst included), so the delay a stream started with
// is kept, as players keep it, rather than played off into the recording. The
// proportional part answers at once; the learned part converges on the source's own
// rate, so the level holds for any drift up to kMaxFollow. Beyond that a slow source
// still runs the queue dry and a fast one fills it, only later.
class RateFollower {
public:
    static constexpr double kMaxFollow = 0.03;
    // Audio played at the wall clock's rate while the level is found.
    static constexpr qint64 kSettleUs = 5000000;

    explicit RateFollower(int bufferMs) : bufferMs_(bufferMs) {}

    // The rate to play the next block at (1: the wall clock), from the audio left
    // queued after taking a block of that length.
    double Follow(qint64 queuedMs, qint64 blockUs);

private:
    int bufferMs_;
    qint64 playedUs_ = 0;
    double averageMs_ = -1.0; // the queue, averaged over a few seconds: data comes in bunches
    double levelMs_ = -1.0;   // where the queue is held; found after kSettleUs
    double learned_ = 0.0;
};
