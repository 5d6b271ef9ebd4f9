#include "stream/RateFollower.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Half an hour of a stream in 5 ms steps: a source whose clock runs at `speed` fills
// the socket; the network thread moves 26 ms packets into its queue, which holds up to
// twice the buffer, waits while it is full until it is down to the refill mark, and naps
// at the live edge; the playback takes packets at the pace the follower sets.
struct DriftRun {
    double lateFill = 0.0; // the buffer's average fill over the last ten minutes
    double leastQueuedMs = 1e9;
    double mostBacklogMs = 0.0; // in the socket and beyond the buffer: the delay to bound
};

DriftRun Simulate(double speed, int bufferMs) {
    constexpr double kStepMs = 5.0;
    constexpr double kPacketMs = 26.0;
    RateFollower follower(bufferMs);
    const double capMs = bufferMs + std::min(bufferMs, 2000);
    const double refillMs = capMs - std::min(250, bufferMs / 5);
    double socketMs = 300.0, queuedMs = bufferMs, playedMs = 0.0, rate = 1.0;
    double napUntil = 0.0;
    bool waiting = false;
    DriftRun run;
    double lateSum = 0.0;
    int lateSteps = 0;
    for (double now = 0.0; now < 30 * 60 * 1000.0; now += kStepMs) {
        socketMs += kStepMs * speed;
        waiting = waiting ? queuedMs > refillMs : queuedMs >= capMs;
        if (!waiting && now >= napUntil) {
            while (socketMs >= kPacketMs && queuedMs < capMs) {
                socketMs -= kPacketMs;
                queuedMs += kPacketMs;
            }
            if (socketMs < kPacketMs)
                napUntil = now + std::min(500.0, queuedMs / 4);
        }
        playedMs += kStepMs * rate;
        while (playedMs >= kPacketMs && queuedMs >= kPacketMs) {
            playedMs -= kPacketMs;
            queuedMs -= kPacketMs;
            rate = follower.Follow(qint64(queuedMs), qint64(kPacketMs * 1000));
        }
        if (now > 60 * 1000.0) { // after the start's own swing
            run.leastQueuedMs = std::min(run.leastQueuedMs, queuedMs);
            run.mostBacklogMs =
                std::max(run.mostBacklogMs, socketMs + std::max(0.0, queuedMs - bufferMs));
        }
        if (now > 20 * 60 * 1000.0) {
            lateSum += queuedMs / bufferMs;
            ++lateSteps;
        }
    }
    run.lateFill = lateSum / lateSteps;
    return run;
}

} // namespace

TEST(RateFollower, SourcesUpToTwoPercentOffAreFollowedWithoutRunningDryOrOver) {
    for (const int bufferMs : {500, 1000, 5000}) {
        for (const double speed : {0.98, 0.995, 1.0, 1.005, 1.02}) {
            SCOPED_TRACE(testing::Message() << bufferMs << " ms, speed " << speed);
            const DriftRun run = Simulate(speed, bufferMs);
            // Settled at its mark, whatever the drift: the margin stays whole both ways.
            EXPECT_NEAR(run.lateFill, RateFollower::kFillTarget, 0.05);
            EXPECT_GT(run.leastQueuedMs, 0.2 * bufferMs);
            EXPECT_LT(run.mostBacklogMs, 600.0);
        }
    }
}
