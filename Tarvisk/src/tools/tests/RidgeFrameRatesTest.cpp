// An AI driver's lap of the ridge circuit takes the same race time at 10, 30 and 60 frames a second. It judges the
// race's timing, so it runs in the optimised build; the ridge's other tests drive the same world under the
// sanitizers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../AiRaceWorld.h"
#include "RidgeRaceRun.h"

namespace {

using ridge_race::ridgeFiles;
using ridge_race::Scratch;

// The same race of one lap by one AI car at 60, 30 and 10 frames a second, each frame stepped as the game steps
// a frame of that length: the lap from the grid takes the same game time at every rate.
TEST(RidgeRaceFrameRates, AnAiDriversLapsTakeTheSameRaceTimeAtSixtyThirtyAndTenFramesASecond) {
    const float rates[] = {60.0f, 30.0f, 10.0f};
    std::vector<double> laps;
    for (const float rate : rates) {
        Scratch scratch;
        ai_race::World world(ridgeFiles());
        world.setFrameMs(1000.0f / rate);
        const std::string failure = world.start(scratch.path, TARVISK_SOURCE_DIR, 1, 64, 64);
        if (failure.rfind("no GL device", 0) == 0) GTEST_SKIP() << failure;
        ASSERT_EQ(failure, "") << rate << " frames a second";
        world.race().setNumLaps(1);
        while (!world.allFinished() && world.seconds() < 90.0) world.step();
        const ai_race::Racer& r = world.racers()[0];
        ASSERT_TRUE(r.finished) << rate << " frames a second";
        EXPECT_EQ(r.resets, 0) << rate << " frames a second";
        ASSERT_EQ(r.lap_times.size(), 1u) << rate << " frames a second";
        laps.push_back(r.lap_times[0]);
    }
    for (size_t i = 1; i < laps.size(); ++i)
        EXPECT_NEAR(laps[i], laps[0], 0.05 * laps[0])
            << "the lap at " << rates[i] << " frames a second against " << rates[0] << " (" << laps[0] << " s)";
}

}  // namespace
