/*
 * Checks PerlinNoise by its properties, not by stored values: zeros at integer points, limited
 * size and steps, octave sums equal to ones built by hand, and equal noise from equal seeds. Each
 * test calls crt_srand before it makes an instance, because the tables are drawn from that
 * generator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <windows.h>

#include "Kernel/PerlinNoise.h"

namespace {

TEST(PerlinNoiseTest, ZeroAtLatticePoints) {
    crt_srand(1);
    PerlinNoise n;
    // At an integer the offset to the lattice point is zero and so is the noise, on both sides of
    // 0.
    for (int x = -20; x <= 20; ++x) {
        EXPECT_EQ(n.noise1(x), 0.0) << x;
        EXPECT_EQ(n.noise2(x, 3), 0.0);
        EXPECT_EQ(n.noise3(x, -2, 7), 0.0);
    }
}

TEST(PerlinNoiseTest, SmoothBoundedAndNotFlat) {
    crt_srand(7);
    PerlinNoise n;
    double maxAbs = 0.0, maxStep = 0.0;
    double prev = n.noise2(0.0, 0.5);
    for (int i = 1; i < 4000; ++i) {
        const double x = i * 0.01;
        const double v = n.noise2(x, 0.5);
        maxAbs = std::max(maxAbs, std::fabs(v));
        maxStep = std::max(maxStep, std::fabs(v - prev));
        prev = v;
        EXPECT_LE(std::fabs(n.noise3(x, 0.3, 1.7)), 1.0);
        EXPECT_LE(std::fabs(n.noise1(x)), 0.5);
    }
    EXPECT_GT(maxAbs, 0.1);    // there is signal
    EXPECT_LT(maxStep, 0.05);  // and it is continuous at this step size
}

TEST(PerlinNoiseTest, OctaveSums) {
    crt_srand(3);
    PerlinNoise n;
    EXPECT_EQ(n.octaves1(0.37, 2.0, 2.0, 1), n.noise1(0.37));
    EXPECT_EQ(n.octaves1(0.37, 2.0, 2.0, 2), n.noise1(0.37) + n.noise1(0.74) / 2.0);
    // Unequal factors tell the two apart: 2.0 divides the weight, while 3.0 multiplies the
    // coordinates, 0.3 to 0.9 and 0.6 to 1.8.
    EXPECT_EQ(n.octaves2(0.3, 0.6, 2.0, 3.0, 2), n.noise2(0.3, 0.6) + n.noise2(0.9, 1.8) / 2.0);
    EXPECT_DOUBLE_EQ(n.octaves3(0.3, 0.6, 0.2, 2.0, 2.0, 3),
                     n.noise3(0.3, 0.6, 0.2) + n.noise3(0.6, 1.2, 0.4) / 2.0 + n.noise3(1.2, 2.4, 0.8) / 4.0);
    EXPECT_EQ(n.octaves1(0.5, 2.0, 2.0, 0), 0.0);
}

TEST(PerlinNoiseTest, TablesFollowTheRuntimeSeed) {
    crt_srand(11);
    PerlinNoise a;
    const double va = a.noise3(0.4, 0.5, 0.6);
    crt_srand(11);
    PerlinNoise b;
    EXPECT_EQ(b.noise3(0.4, 0.5, 0.6), va);
    crt_srand(12);
    PerlinNoise c;
    EXPECT_NE(c.noise3(0.4, 0.5, 0.6), va);
    // Built once: later runtime draws do not change an instance's noise.
    crt_srand(99);
    EXPECT_EQ(a.noise3(0.4, 0.5, 0.6), va);
}

}  // namespace
