/*
 * Checks clampFrameTimeMs against a table of inputs: 0 to 128 ms passes unchanged, anything longer
 * or infinite becomes 128, and negative or NaN input becomes 0.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Kernel/FrameTime.h"

TEST(FrameTimeTest, ClampsTheFrameToTheLongestStep) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in;
        float out;
    } cases[] = {
        {16.5f, 16.5f},
        {0.0f, 0.0f},
        {kMaxFrameTimeMs, kMaxFrameTimeMs},
        {128.5f, kMaxFrameTimeMs},
        {5000.0f, kMaxFrameTimeMs},
        {inf, kMaxFrameTimeMs},
        {-3.0f, 0.0f},
        {-inf, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    // Exact equality works because each result is the input itself or a bound.
    for (const auto& c : cases) EXPECT_EQ(clampFrameTimeMs(c.in), c.out) << c.in;
    EXPECT_EQ(kMaxFrameTimeMs, 128.0f);
    static_assert(clampFrameTimeMs(200.0f) == kMaxFrameTimeMs, "usable in constant expressions");
}
