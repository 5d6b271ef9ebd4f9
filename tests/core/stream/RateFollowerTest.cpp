#include "stream/RateFollower.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// How the queue went over half an hour, after the start.
struct DriftRun {
    double settledMs = 0.0; // the queue's average in the first seconds after the burst
    double lateMs = 0.0;    // ... and over the last ten minutes
    double leastMs = 1e9, mostMs = 0.0;
    double mostInSocketMs = 0.0; // left where playback cannot see it
};

// Half an hour of a stream in 5 ms steps: a source whose clock runs at `speed` fills
// the socket, after a burst; the network thread moves 26 ms packets into its queue,
// which holds ten seconds more than the buffer, and naps at the live edge; the playback
// takes packets at the pace the follower sets.
DriftRun Simulate(double speed, int bufferMs) {
    constexpr double kStepMs = 5.0;
    constexpr double kPacketMs = 26.0;
    RateFollower follower(bufferMs);
    const double capMs = bufferMs + 10000.0;
    double socketMs = 2000.0, queuedMs = 0.0, playedMs = 0.0, rate = 1.0, napUntil = 0.0;
    DriftRun run;
    double settledSum = 0.0, lateSum = 0.0;
    int settledSteps = 0, lateSteps = 0;
    for (double now = 0.0; now < 30 * 60 * 1000.0; now += kStepMs) {
        socketMs += kStepMs * speed;
        if (now >= napUntil) {
            while (socketMs >= kPacketMs && queuedMs < capMs) {
                socketMs -= kPacketMs;
                queuedMs += kPacketMs;
            }
            if (socketMs < kPacketMs)
                napUntil = now + std::min(500.0, queuedMs / 4);
        }
        if (now > bufferMs) { // playing once the buffer has filled
            playedMs += kStepMs * rate;
            while (playedMs >= kPacketMs && queuedMs >= kPacketMs) {
                playedMs -= kPacketMs;
                queuedMs -= kPacketMs;
                rate = follower.Follow(qint64(queuedMs), qint64(kPacketMs * 1000));
            }
        }
        // The start's delay: the queue while the follower finds its level.
        const double played = now - bufferMs;
        if (played > 2000 && played < RateFollower::kSettleUs / 1000) {
            settledSum += queuedMs;
            ++settledSteps;
        }
        if (played > 10000) {
            run.leastMs = std::min(run.leastMs, queuedMs);
            run.mostMs = std::max(run.mostMs, queuedMs);
            run.mostInSocketMs = std::max(run.mostInSocketMs, socketMs);
        }
        if (now > 20 * 60 * 1000.0) {
            lateSum += queuedMs;
            ++lateSteps;
        }
    }
    run.settledMs = settledSum / settledSteps;
    run.lateMs = lateSum / lateSteps;
    return run;
}

} // namespace

TEST(RateFollower, SourcesUpToTwoPercentOffAreFollowedWithoutRunningDryOrOver) {
    for (const int bufferMs : {500, 1000, 5000}) {
        for (const double speed : {0.98, 0.995, 1.0, 1.005, 1.02}) {
            SCOPED_TRACE(testing::Message() << bufferMs << " ms, speed " << speed);
            const DriftRun run = Simulate(speed, bufferMs);
            // The delay the stream started with is kept, whatever the drift, and the
            // queue never nears empty nor grows far beyond it.
            EXPECT_NEAR(run.lateMs, run.settledMs, 100.0);
            EXPECT_GT(run.leastMs, run.settledMs - 500.0);
            EXPECT_LT(run.mostMs, run.settledMs + 500.0);
            EXPECT_LT(run.mostInSocketMs, 600.0); // what comes during a nap
        }
    }
}
