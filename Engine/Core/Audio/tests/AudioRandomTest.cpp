/*
 * Checks that AudioEngine::randomRange scales one crt_rand draw into the given range and returns
 * zero for an empty or reversed one.
 */
#include <gtest/gtest.h>

#include "Core/Audio/AudioEngine.h"
#include "win32/win32_crt.h"

TEST(AudioRandomRange, FollowsTheRuntimeSequenceWithinTheRange) {
    crt_srand(1);
    const int first = crt_rand();
    // Seeding again makes randomRange use the same draw as first. The largest draw, 32767, would
    // give 1 * 2 + 2 = 4, the upper bound.
    crt_srand(1);
    EXPECT_FLOAT_EQ(AudioEngine::randomRange(2.0f, 4.0f), static_cast<float>(first) / 32767.0f * 2.0f + 2.0f);
    for (int i = 0; i < 100; ++i) {
        const float v = AudioEngine::randomRange(-1.0f, 1.0f);
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST(AudioRandomRange, AnEmptyOrReversedRangeGivesZero) {
    EXPECT_EQ(AudioEngine::randomRange(3.0f, 3.0f), 0.0f);
    EXPECT_EQ(AudioEngine::randomRange(5.0f, 1.0f), 0.0f);
}
