/*
 * Tests StopWatch against a performance counter the fixture drives by hand, so elapsed times are
 * exact and no test has to sleep. SetUp installs a source that returns now_ and counts its reads,
 * advanceMs moves now_ forward, and the watch turns the tick difference into seconds. Time stands
 * still between two advanceMs calls, so each expected value is the sum of the advances the watch
 * has seen.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "Kernel/ProfilingHooks.h"
#include "Kernel/StopWatch.h"

namespace {
// Drives the performance counter by hand: 1e9 ticks a second.
class StopWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setPerformanceCounterSource([this] {
            ++reads_;
            return now_;
        });
    }
    // The source captures the fixture, so it is taken out before the fixture is destroyed.
    void TearDown() override { platform::setPerformanceCounterSource(nullptr); }
    void advanceMs(int64_t ms) { now_ += ms * 1000000; }

    int64_t now_ = 1000000000;
    int reads_ = 0;
};
}  // namespace

TEST_F(StopWatchTest, RunsFromConstruction) {
    StopWatch watch("stop_watch", __FILE__, __LINE__);
    advanceMs(250);
    EXPECT_FLOAT_EQ(watch.getTime(), 0.25f);
    advanceMs(250);
    EXPECT_FLOAT_EQ(watch.getTime(), 0.5f);
}

TEST_F(StopWatchTest, StopFreezesTheTime) {
    StopWatch watch("t", __FILE__, __LINE__);
    advanceMs(100);
    watch.stop();
    advanceMs(900);
    EXPECT_FLOAT_EQ(watch.getTime(), 0.1f);
    EXPECT_FLOAT_EQ(watch.getTime(), 0.1f);
    // A second stop takes a new reading.
    watch.stop();
    // 100 ms + 900 ms: the new reading is still measured from construction, because the first stop
    // did not move the start.
    EXPECT_FLOAT_EQ(watch.getTime(), 1.0f);
}

TEST_F(StopWatchTest, GetTimeAndStopOnStoppedWatchReadsNoCounter) {
    StopWatch watch("t", __FILE__, __LINE__);
    advanceMs(40);
    EXPECT_FLOAT_EQ(watch.getTimeAndStop(), 0.04f);
    advanceMs(1000);
    const int readsBefore = reads_;
    EXPECT_FLOAT_EQ(watch.getTimeAndStop(), 0.04f);
    // An equal read count shows that the frozen value was returned without asking the counter.
    EXPECT_EQ(reads_, readsBefore);
}

TEST_F(StopWatchTest, RestartOnStoppedWatchDoesNothing) {
    StopWatch watch("t", __FILE__, __LINE__);
    advanceMs(10);
    watch.stop();
    advanceMs(10);
    // A stopped watch answers 0 and keeps both its readings, so getTime below still gives the
    // first 10 ms.
    EXPECT_EQ(watch.getTimeAndRestart(), 0.0f);
    advanceMs(10);
    EXPECT_FLOAT_EQ(watch.getTime(), 0.01f);
}

TEST_F(StopWatchTest, ConsecutiveRestartsLeaveNoGap) {
    StopWatch watch("t", __FILE__, __LINE__);
    advanceMs(30);
    const float first = watch.getTimeAndRestart();
    advanceMs(45);
    const float second = watch.getTimeAndRestart();
    EXPECT_FLOAT_EQ(first, 0.03f);
    EXPECT_FLOAT_EQ(second, 0.045f);
    // The reading that ends the first interval also begins the second, so the parts add up to the
    // full 75 ms.
    EXPECT_FLOAT_EQ(first + second, 0.075f);
}

TEST_F(StopWatchTest, StartRestartsAStoppedWatch) {
    StopWatch watch("t", __FILE__, __LINE__);
    watch.stop();
    advanceMs(500);
    watch.start("t");
    advanceMs(20);
    EXPECT_FLOAT_EQ(watch.getTime(), 0.02f);
}

TEST_F(StopWatchTest, StaticConversions) {
    EXPECT_EQ(StopWatch::currentSystemTicks(), now_);
    EXPECT_EQ(StopWatch::currentSystemFrequence(), 1000000000);
    EXPECT_FLOAT_EQ(StopWatch::convertTicksToTime(2500000000LL), 2.5f);
    EXPECT_FLOAT_EQ(StopWatch::currentSystemTime(), 1.0f);
    EXPECT_EQ(StopWatch::generateTimingStats(nullptr), "StopWatch Stats \n");
}

// The profiler's zone record; the hooks never look inside it.
struct Prof_Zone {
    const char* name;
};

TEST(ProfilingHooks, EveryZoneMayBeginAndFinish) {
    Prof_Zone zone{"FrameMove"};
    EXPECT_TRUE(DebugWaitBeforeBeginScope(zone));
    EXPECT_TRUE(DebugWaitBeforeFinishedScope());
}
