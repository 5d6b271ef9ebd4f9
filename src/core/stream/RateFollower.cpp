#include "stream/RateFollower.h"

#include <algorithm>

namespace {

constexpr double kAverageUs = 3e6;
// Rate change per second of audio the queue is off its level, at once and learned per
// second: a critically damped follower that settles in about a minute.
constexpr double kGain = 0.1;
constexpr double kLearnGain = 0.0025;
// A queue far off its level is steered as if it were only this far off, so that the
// pace never swings wide.
constexpr double kMaxErrorSeconds = 0.25;
// The level is never set below this share of the buffer, so a start that found the
// queue low does not leave the stream close to running dry.
constexpr double kLeastLevel = 0.8;

} // namespace

double RateFollower::Follow(qint64 queuedMs, qint64 blockUs) {
    averageMs_ = averageMs_ < 0 ? double(queuedMs)
                                : averageMs_ + (double(queuedMs) - averageMs_) *
                                                   std::min(1.0, double(blockUs) / kAverageUs);
    playedUs_ += blockUs;
    if (levelMs_ < 0) {
        if (playedUs_ < kSettleUs)
            return 1.0;
        levelMs_ = std::max(averageMs_, kLeastLevel * bufferMs_);
    }
    const double error =
        std::clamp((averageMs_ - levelMs_) / 1000.0, -kMaxErrorSeconds, kMaxErrorSeconds);
    learned_ =
        std::clamp(learned_ + kLearnGain * error * double(blockUs) / 1e6, -kMaxFollow, kMaxFollow);
    return std::clamp(1.0 + kGain * error + learned_, 1.0 - kMaxFollow, 1.0 + kMaxFollow);
}
