/*
 * Checks conversion between 32-bit and 16-bit floats: chosen values at the edges of the half
 * range, then every half bit pattern through float and back, then the array versions. Results are
 * compared bit for bit, except for NaN, which is only required to stay NaN.
 */
#include <d3dximage/HalfFloat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace d3dximage {
namespace {

TEST(HalfFloat, KnownValues) {
    struct Case {
        float value;
        uint16_t half;
    } cases[] = {{0.0f, 0x0000},
                 {-0.0f, 0x8000},
                 {1.0f, 0x3C00},
                 {-2.0f, 0xC000},
                 {0.5f, 0x3800},
                 {65504.0f, 0x7BFF},
                 {1e6f, 0x7C00},
                 {-1e6f, 0xFC00},
                 {6.1035156e-05f, 0x0400},
                 {5.9604645e-08f, 0x0001},
                 {1e-9f, 0x0000},
                 {std::numeric_limits<float>::infinity(), 0x7C00},
                 // Halfway between 1 and the next half rounds to even (1); just above rounds up.
                 {1.0f + 1.0f / 2048.0f, 0x3C00},
                 {1.0f + 3.0f / 2048.0f, 0x3C02},
                 // Halfway between 65504 and infinity rounds to infinity.
                 {65520.0f, 0x7C00}};
    for (const Case& c : cases) {
        EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
    }
    // NaN compares unequal to itself, so it cannot stand in the table.
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(std::numeric_limits<float>::quiet_NaN()))));
    // Exponent field 13 and mantissa 341 give 2^-2 * (1 + 341/1024).
    EXPECT_EQ(halfToFloat(0x3555), 0.333251953125f);
    EXPECT_EQ(halfToFloat(0x0001), 5.9604645e-08f);
    EXPECT_EQ(halfToFloat(0x8400), -6.1035156e-05f);
}

TEST(HalfFloat, EveryHalfSurvivesTheFloatRoundTrip) {
    // The counter is wider than a half, because a 16-bit one would wrap at 0xFFFF and never end
    // the loop.
    for (uint32_t h = 0; h <= 0xFFFF; ++h) {
        const float f = halfToFloat(uint16_t(h));
        if (std::isnan(f)) {
            EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(f)))) << std::hex << h;
            continue;
        }
        // Comparing bits rather than floats also tells 0x8000 from 0x0000.
        ASSERT_EQ(floatToHalf(f), h) << std::hex << h;
    }
}

TEST(HalfFloat, Arrays) {
    const float in[3] = {1.0f, -0.5f, 2.0f};
    uint16_t halves[3];
    float out[3];
    floatToHalfArray(halves, in, 3);
    halfToFloatArray(out, halves, 3);
    EXPECT_EQ(halves[0], 0x3C00);
    EXPECT_EQ(halves[1], 0xB800);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], in[i]);
}

}  // namespace
}  // namespace d3dximage
