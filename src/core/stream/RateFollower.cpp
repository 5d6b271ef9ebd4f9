#include "stream/RateFollower.h"

#include <algorithm>

namespace {

// Over how long the fill is averaged (microseconds of audio): data comes in bunches.
constexpr double kFillAverageUs = 3e6;
// Rate change per second of audio the fill is off its mark, at once and learned per
// second: a critically damped follower that settles in about a minute.
constexpr double kGain = 0.1;
constexpr double kLearnGain = 0.0025;
// A long buffer far from its mark (it starts full) is steered as if it were only this
// far off, so that the pace never swings wide.
constexpr double kMaxErrorSeconds = 0.25;

} // namespace

double RateFollower::Follow(qint64 queuedMs, qint64 blockUs) {
    const double fill = double(queuedMs) / bufferMs_;
    fillAverage_ += (fill - fillAverage_) * std::min(1.0, double(blockUs) / kFillAverageUs);
    const double error = std::clamp((fillAverage_ - kFillTarget) * bufferMs_ / 1000.0,
                                    -kMaxErrorSeconds, kMaxErrorSeconds);
    learned_ =
        std::clamp(learned_ + kLearnGain * error * double(blockUs) / 1e6, -kMaxFollow, kMaxFollow);
    return std::clamp(1.0 + kGain * error + learned_, 1.0 - kMaxFollow, 1.0 + kMaxFollow);
}
