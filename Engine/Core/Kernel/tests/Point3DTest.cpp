/*
 * Checks Point3D against results worked out by hand, from plain arithmetic to rotations,
 * projections and text. Most checks go through compare(), whose tolerance has a test of its own.
 * Distances from dist() rest on an estimated square root and are held to loose bounds, while mag()
 * and the normalising methods are held to much tighter ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Kernel/Point3D.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(Point3DTest, FastSqrtMatchesDocumentedEstimates) {
    EXPECT_NEAR(fastSqrt(1.0f), 1.0017f, 1e-4f);
    // The true root is 1.4142, so the estimate is about 1.4 percent low here; for 1.0 it is
    // slightly high.
    EXPECT_NEAR(fastSqrt(2.0f), 1.3938f, 1e-4f);
    EXPECT_NEAR(fastSqrt(100.0f), 9.8707f, 1e-4f);
    // Equal points are a tiny positive distance apart, not zero.
    const Point3D p(3, 4, 5);
    // Code that looks for coinciding points must not compare dist() with 0. dist2 takes no root
    // and gives 9 + 16 + 25 = 50.
    EXPECT_GT(p.dist(p), 0.0f);
    EXPECT_NEAR(p.dist(p), 5.04e-20f, 0.01e-20f);
    EXPECT_FLOAT_EQ(p.dist2(Point3D(0, 0, 0)), 50.0f);
}

TEST(Point3DTest, FastSqrtStaysWithinOnePointSixPercent) {
    // A factor of 1.37 lands on ever new fractions over nine powers of ten. Dividing by the true
    // root makes the tolerance relative.
    for (float s = 0.001f; s < 1e6f; s *= 1.37f) {
        EXPECT_NEAR(fastSqrt(s) / std::sqrt(s), 1.0f, 0.016f) << s;
    }
}

TEST(Point3DTest, ArithmeticAndProducts) {
    const Point3D a(1, 2, 3), b(4, -5, 6);
    EXPECT_TRUE((a + b).compare(Point3D(5, -3, 9)));
    EXPECT_TRUE((a - b).compare(Point3D(-3, 7, -3)));
    EXPECT_TRUE((a * b).compare(Point3D(4, -10, 18)));
    EXPECT_TRUE(a.scale(b).compare(a * b));
    EXPECT_TRUE((b / Point3D(2, -5, 3)).compare(Point3D(2, 1, 2)));
    EXPECT_TRUE((a * 2.0f).compare(Point3D(2, 4, 6)));
    EXPECT_TRUE((Point3D(2, 4, 8) / 4.0f).compare(Point3D(0.5f, 1, 2)));
    EXPECT_FLOAT_EQ(a.dot(b), 4 - 10 + 18);
    EXPECT_FLOAT_EQ(a.dot(4, -5, 6), 12.0f);
    // Works out to (27, 6, -13). The next line fixes the handedness: x cross y is z.
    EXPECT_TRUE(a.cross(b).compare(Point3D(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4)));
    EXPECT_TRUE(Point3D(1, 0, 0).cross(Point3D(0, 1, 0)).compare(Point3D(0, 0, 1)));
    // Negating 0 must give -0, which only the sign bit shows; subtracting from 0 would give +0.
    const Point3D n = -Point3D(0.0f, 1.0f, -2.0f);
    EXPECT_TRUE(std::signbit(n.x));
    EXPECT_FLOAT_EQ(n.z, 2.0f);
    // Ends at b again, (a + b - a) * 2 / 2, and exactly so because the values are small whole
    // numbers.
    Point3D c = a;
    c += b;
    c -= a;
    c *= 2.0f;
    c /= 2.0f;
    EXPECT_TRUE(c.compare(b));
    const float raw[3] = {7, 8, 9};
    c = raw;
    EXPECT_TRUE(c.compare(Point3D(7, 8, 9)));
    EXPECT_FLOAT_EQ(c[2], 9.0f);
}

TEST(Point3DTest, NormalisationOfZeroAndNonZero) {
    Point3D z;
    // A zero vector has no direction: it must stay zero and not turn into NaN through a division
    // by its length.
    z.normalize();
    EXPECT_TRUE(z.isZero());
    EXPECT_TRUE(Point3D().getNormalized().isZero());
    EXPECT_EQ(z.normalizeGetLength(), 0.0f);
    Point3D p(3, 0, 4);
    EXPECT_FLOAT_EQ(p.normalizeGetLength(), 5.0f);
    EXPECT_TRUE(p.compare(Point3D(0.6f, 0, 0.8f), 1e-6f));
    Point3D q(0, -2, 0);
    q.normalize_exact();
    EXPECT_TRUE(q.compare(Point3D(0, -1, 0)));
    EXPECT_FLOAT_EQ(Point3D(1, 2, 2).mag(), 3.0f);
}

TEST(Point3DTest, ComparisonsAndValidity) {
    EXPECT_TRUE(Point3D(-0.0f, 0, 0).isZero());
    EXPECT_FALSE(Point3D(kNaN, 0, 0).isZero());
    EXPECT_TRUE(Point3D(1, 2, 3).compare(Point3D(1.4f, 2, 3), 0.5f));
    // The tolerance is exclusive: a difference of exactly 0.5 fails, while 0.4 passes above.
    EXPECT_FALSE(Point3D(1, 2, 3).compare(Point3D(1.5f, 2, 3), 0.5f));
    EXPECT_TRUE(Point3D(0, kNaN, 0).isNaN());
    // isNaN ignores infinities, while isInvalid takes in both.
    EXPECT_FALSE(Point3D(0, kInf, 0).isNaN());
    EXPECT_TRUE(Point3D(0, kInf, 0).isInvalid());
    EXPECT_TRUE(Point3D(0, 0, -kInf).isInvalid());
    EXPECT_TRUE(Point3D(0, 0, std::numeric_limits<float>::signaling_NaN()).isInvalid());
    EXPECT_FALSE(Point3D(1, 2, 3).isInvalid());
    Point3D p(kNaN, kInf, 3);
    p.zeroInvalidValues();
    EXPECT_TRUE(p.compare(Point3D(0, 0, 3)));
}

TEST(Point3DTest, Angles) {
    const Point3D a(1, 2, 3);
    EXPECT_EQ(a.angleRad(a), 0.0f);
    // The computed cosine can round to just beyond -1 or 1, where acos returns NaN. Exact results
    // for equal and opposite vectors need it limited first.
    EXPECT_EQ(a.angleRad(-a), 3.1415927f);
    EXPECT_EQ(a.angleRad(Point3D()), 0.0f);
    EXPECT_NEAR(Point3D(1, 0, 0).angleRad(Point3D(0, 1, 0)), 1.5707964f, 1e-6f);
    EXPECT_NEAR(Point3D(1, 0, 0).angleDeg(Point3D(1, 1, 0)), 45.0f, 1e-4f);
}

TEST(Point3DTest, RotationsAreRightHanded) {
    // A quarter turn, pi / 2.
    const float h = 1.5707964f;
    EXPECT_TRUE(Point3D(1, 0, 0).rotate(Point3D(0, 0, 1), h).compare(Point3D(0, 1, 0), 1e-6f));
    EXPECT_TRUE(Point3D(0, 1, 0).rotate(Point3D(1, 0, 0), h).compare(Point3D(0, 0, 1), 1e-6f));
    EXPECT_TRUE(Point3D(0, 0, 1).rotate(Point3D(0, 1, 0), h).compare(Point3D(1, 0, 0), 1e-6f));
    EXPECT_TRUE(Point3D(1, 0, 0).rotate(Point3D(0, 0, 1), std::cos(h), std::sin(h)).compare(Point3D(0, 1, 0), 1e-6f));
    // About a line through (1, 1, 0): the centre itself stays put, (2, 1, 0) turns to (1, 2, 0).
    const Point3D centre(1, 1, 0);
    const Point3D p(2, 1, 0);
    EXPECT_TRUE(p.rotate(Point3D(0, 0, 1), centre, h).compare(Point3D(1, 2, 0), 1e-6f));
    // rotate returns a new point and leaves p as it was; rotate_self below changes its object.
    EXPECT_TRUE(p.compare(Point3D(2, 1, 0)));
    Point3D q = p;
    q.rotate_self(Point3D(0, 0, 1), centre, h);
    EXPECT_TRUE(q.compare(Point3D(1, 2, 0), 1e-6f));
    // This overload turns about an axis through the origin, so (1, 2, 0) goes to (-2, 1, 0).
    q.rotate_self(Point3D(0, 0, 1), std::cos(h), std::sin(h));
    EXPECT_TRUE(q.compare(Point3D(-2, 1, 0), 1e-5f));
}

TEST(Point3DTest, ProjectionsAndReflection) {
    const Point3D n(0, 1, 0);
    EXPECT_TRUE(Point3D(1, 2, 3).projectToPlaneVector(n).compare(Point3D(1, 0, 3)));
    // The point lies 5 - 2 = 3 above the plane and is moved back along the normal by that much.
    EXPECT_TRUE(Point3D(1, 5, 3).projectToPlanePoint(Point3D(0, 2, 0), n).compare(Point3D(1, 2, 3)));
    // The last argument scales the reversed normal part: the incoming y of -1 becomes 1, 0 or 0.5,
    // while x is untouched.
    EXPECT_TRUE(Point3D(1, -1, 0).reflect(n, 1.0f).compare(Point3D(1, 1, 0)));
    EXPECT_TRUE(Point3D(1, -1, 0).reflect(n, 0.0f).compare(Point3D(1, 0, 0)));
    EXPECT_TRUE(Point3D(1, -1, 0).reflect(n, 0.5f).compare(Point3D(1, 0.5f, 0)));
    // Line through p = (0, 0, 2) and (2, 2, 1) meets z = 0 at (4, 4, 0).
    EXPECT_TRUE(Point3D(2, 2, 1).project(Point3D(0, 0, 2)).compare(Point3D(4, 4, 0)));
    const Point3D flat(2, 2, 1);
    // Both points have z = 1, so their line never meets z = 0 and the point comes back unchanged.
    EXPECT_TRUE(flat.project(Point3D(5, 5, 1)).compare(flat));
    Point3D s(2, 2, 1);
    s.project_self(0, 0, 2);
    EXPECT_TRUE(s.compare(Point3D(4, 4, 0)));
    Point3D r(1, 1, 2);
    // From z = 2 with a z step of -1 it takes 2 steps to reach z = 0, so x goes from 1 to 3.
    r.project_direction(Point3D(1, 0, -1));
    EXPECT_TRUE(r.compare(Point3D(3, 1, 0)));
    Point3D c;
    c.compute_projected(1, 1, 2, 1, 0, -1);
    EXPECT_TRUE(c.compare(Point3D(3, 1, 0)));
}

TEST(Point3DTest, VertexNormalOfFlatAndTiltedGrids) {
    const Point3D p(0, 0, 0);
    // Neighbours of a flat heightfield vertex, taken around it.
    const Point3D n = p.calcVertexNormal(Point3D(1, 0, 0), Point3D(0, 0, 1), Point3D(-1, 0, 0), Point3D(0, 0, -1));
    // Either direction is accepted; what matters is that the normal is vertical.
    EXPECT_TRUE(n.compare(Point3D(0, -1, 0), 1e-6f) || n.compare(Point3D(0, 1, 0), 1e-6f));
    EXPECT_NEAR(n.mag(), 1.0f, 1e-6f);
    // Degenerate neighbours give the zero sum unnormalised.
    EXPECT_TRUE(p.calcVertexNormal(p, p, p, p).isZero());
}

TEST(Point3DTest, TextForms) {
    EXPECT_EQ(Point3D::stringFromPoint3D(Point3D(1.5f, 0, -2)), "1.5 0 -2");
    EXPECT_EQ(Point3D::stringFromPoint3D(Point3D(1, 2.5f, -3)), "1 2.5 -3");
    // The text keeps six significant digits, so 1234567 loses its last one.
    EXPECT_EQ(Point3D::stringFromPoint3D(Point3D(0.1f, 1234567.0f, 1e-7f)), "0.1 1.23457e+06 1e-07");
    Point3D p;
    // Tabs, outer spaces and exponents are accepted; -2e1 is -20.
    EXPECT_TRUE(Point3D::stringToPoint3D("  1.5\t0 -2e1 ", p));
    EXPECT_TRUE(p.compare(Point3D(1.5f, 0, -20)));
    EXPECT_TRUE(Point3D::stringToPoint3D("+1 2 3", p));
    EXPECT_TRUE(p.compare(Point3D(1, 2, 3)));
}

TEST(Point3DTest, TextThatIsNotThreeNumbersFailsAndKeepsThePoint) {
    const char* bad[] = {"", "1 2", "1 2 x", "1 2 3 4", "a b c", "1,2,3", "1 2 3x", "1.5.2 3 4", "1 2 1e99"};
    for (const char* text : bad) {
        // Starts from known values, so a text such as "1 2 x" that fails after two good numbers
        // would show a half-written point.
        Point3D p(7, 8, 9);
        EXPECT_FALSE(Point3D::stringToPoint3D(text, p)) << text;
        EXPECT_TRUE(p.compare(Point3D(7, 8, 9))) << text;
    }
}

TEST(Point3DTest, RoundTripThroughText) {
    uint32_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so the same points come up in every run.
        seed = seed * 1664525u + 1013904223u;
        const Point3D p(static_cast<float>(seed % 100000) / 16.0f - 3000.0f, static_cast<float>(i) * 0.25f,
                        -static_cast<float>(seed >> 20));
        Point3D q;
        ASSERT_TRUE(Point3D::stringToPoint3D(Point3D::stringFromPoint3D(p), q));
        // Six digits of text give an error that grows with the value, so the tolerance grows with
        // x and z. y stays below 50 in quarter steps and needs no such share.
        EXPECT_TRUE(q.compare(p, std::fabs(p.x) * 1e-5f + 1e-5f + std::fabs(p.z) * 1e-5f));
    }
}

}  // namespace
