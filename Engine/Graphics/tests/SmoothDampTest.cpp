#include <gtest/gtest.h>

#include <cmath>

#include "Graphics/cameras/SmoothDamp.h"

namespace {
// The critically damped spring the step follows, from x0 with the step's own
// velocity v0 (position units per k), toward g.
double closedForm(double x0, double v0, double g, double omega, double t) {
    return g + (x0 - g + omega * (v0 + x0 - g) * t) * std::exp(-omega * t);
}
}  // namespace

TEST(SmoothDampTest, SmallStepsTrackTheCriticallyDampedSpring) {
    const struct {
        float x0, v0, goal, smoothTime, dt;
    } cases[] = {
        {0.0f, 0.0f, 10.0f, 1000.0f, 1.0f},   // k = 0.00375, from rest
        {5.0f, 2.0f, -3.0f, 400.0f, 1.0f},    // k = 0.009375, moving away first
        {-2.0f, -1.0f, 4.0f, 2000.0f, 5.0f},  // k = 0.009375 at 5 ms frames
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.smoothTime);
        const double omega = 3.75 / c.smoothTime;
        const double gap = std::fabs(c.x0 - c.goal);
        float x = c.x0, v = c.v0;
        Point3D p(c.x0, -c.x0, 2.0f * c.x0), pv(c.v0, -c.v0, 2.0f * c.v0);
        const Point3D goal(c.goal, -c.goal, 2.0f * c.goal);
        double worst = 0.0;
        for (int i = 1; i * c.dt <= 4.0f * c.smoothTime; ++i) {
            smoothDampFloat(x, c.goal, v, c.smoothTime, c.dt);
            smoothDampPoint3D(p, goal, pv, c.smoothTime, c.dt);
            const double t = i * double(c.dt);
            const double expected = closedForm(c.x0, c.v0, c.goal, omega, t);
            worst = std::fmax(worst, std::fabs(x - expected));
            // Each component runs the same step on its own values.
            EXPECT_NEAR(p.x, x, 1e-4f * gap);
            EXPECT_NEAR(p.y, -x, 1e-4f * gap);
            EXPECT_NEAR(p.z, 2.0f * x, 2e-4f * gap);
        }
        EXPECT_LT(worst, 0.01 * gap);
    }
}

TEST(SmoothDampTest, AStepOfOneOrMoreLandsOnTheGoalAtRest) {
    const struct { float smoothTime, dt; } cases[] = {{3.75f, 1.0f}, {100.0f, 40.0f}, {0.0f, 16.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.smoothTime);
        float x = 1.0f, v = 3.0f;
        smoothDampFloat(x, 7.0f, v, c.smoothTime, c.dt);
        EXPECT_EQ(x, 7.0f);
        EXPECT_EQ(v, 0.0f);
        Point3D p(1, 2, 3), pv(4, 5, 6);
        smoothDampPoint3D(p, Point3D(-1, -2, -3), pv, c.smoothTime, c.dt);
        EXPECT_EQ(p.x, -1.0f);
        EXPECT_EQ(p.z, -3.0f);
        EXPECT_EQ(pv.y, 0.0f);
    }
    // Just below one the step still eases: position from the old velocity,
    // velocity from the old position.
    float x = 0.0f, v = 1.0f;
    smoothDampFloat(x, 10.0f, v, 4.0f, 1.0f);  // k = 0.9375
    EXPECT_FLOAT_EQ(x, 0.9375f);
    EXPECT_FLOAT_EQ(v, 1.0f + (10.0f - 0.0f - 2.0f) * 0.9375f);
}
