#include <gtest/gtest.h>

#include <chrono>

#include "Physic/FetchWait.h"

namespace {
using std::chrono::microseconds;

struct FetchWaitCase {
    const char* name;
    int lastRunUs;
    int sinceAskedUs;
    int sleepUs;
    int spinUs;
};

// Short steps are spun for throughout (half as long again as the last, within
// 50 us and 2 ms); longer ones are slept through until an eighth of the last
// (within 0.2 and 1 ms) before they are due, then spun for that and a quarter
// of the last, within 2 ms.
const FetchWaitCase kCases[] = {
    {"short step", 300, 0, 0, 450},
    {"tiny step spins the floor", 10, 0, 0, 50},
    {"step near the ceiling spins the ceiling", 1900, 0, 0, 2000},
    {"long step sleeps, then spins its end", 4000, 0, 3500, 1500},
    {"a little over the ceiling", 2400, 0, 2100, 900},
    {"asked a while ago sleeps the rest", 4000, 1000, 2500, 1500},
    {"almost due spins at once", 4000, 3900, 0, 1100},
    {"overdue spins a quarter of the last", 4000, 10000, 0, 1000},
    {"very long step spins at most the ceiling", 20000, 0, 19000, 2000},
};

TEST(FetchWaitTest, SleepsThroughLongStepsAndSpinsTheirEnd) {
    for (const FetchWaitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const FetchWait wait = fetchWaitFor(microseconds(c.lastRunUs), microseconds(c.sinceAskedUs));
        EXPECT_EQ(wait.sleep, microseconds(c.sleepUs));
        EXPECT_EQ(wait.spin, microseconds(c.spinUs));
    }
}
}  // namespace
