/*
 * Checks the plane, circle and basis helpers of Kernel/Intersection.h, plus some Util vector
 * functions, on small inputs whose answers can be worked out by hand. Results mostly come back
 * through reference arguments, so one output variable often serves several calls and each check
 * reads what the call before it wrote. Degenerate inputs such as parallel lines, a zero vector and
 * a line of no length are covered too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Kernel/Intersection.h"

namespace {

TEST(IntersectionTest, RayAndSegmentAgainstPlane) {
    // The normal comes first, then a point on the plane, so this is the plane y = 2.
    const Plane3D ground{Point3D(0, 1, 0), Point3D(0, 2, 0)};
    Point3D hit;
    EXPECT_TRUE(intersectPlane(Ray{Point3D(1, 5, 1), Point3D(0, -1, 0)}, ground, hit));
    EXPECT_TRUE(hit.compare(Point3D(1, 2, 1)));
    // Behind the origin counts.
    EXPECT_TRUE(intersectPlane(Ray{Point3D(1, 5, 1), Point3D(0, 1, 0)}, ground, hit));
    EXPECT_TRUE(hit.compare(Point3D(1, 2, 1)));
    EXPECT_FALSE(intersectPlane(Ray{Point3D(1, 5, 1), Point3D(1, 0, 0)}, ground, hit));

    // A segment whose end just touches the plane counts as a hit; the next one stops at y = 3 and
    // is not extended.
    EXPECT_TRUE(intersectLine3DWithPlane3D(Line3D{Point3D(0, 5, 0), Point3D(0, 2, 0)}, ground, hit));
    EXPECT_TRUE(hit.compare(Point3D(0, 2, 0)));
    EXPECT_FALSE(intersectLine3DWithPlane3D(Line3D{Point3D(0, 5, 0), Point3D(0, 3, 0)}, ground, hit));
    EXPECT_FALSE(intersectLine3DWithPlane3D(Line3D{Point3D(0, 5, 0), Point3D(3, 5, 0)}, ground, hit));
}

TEST(IntersectionTest, CircleFit) {
    Point3D pts[12];
    for (int i = 0; i < 12; ++i) {
        const float a = static_cast<float>(i) * 0.5235988f;
        pts[i] = Point3D(100 + 40 * std::cos(a), 7, -50 + 40 * std::sin(a));
    }
    Point3D c;
    float r = -1;
    EXPECT_TRUE(ApproxCircle(12, pts, 20, c, r));
    EXPECT_NEAR(c.x, 100, 1.0f);
    EXPECT_NEAR(c.z, -50, 1.0f);
    EXPECT_NEAR(r, 40, 1.0f);
    // The fit flattens the caller's array: these points went in with y = 7.
    EXPECT_EQ(pts[3].y, 0.0f);
    // A zero limit writes the centroid, keeps the radius and reports no convergence.
    Point3D arc[3] = {Point3D(0, 1, 0), Point3D(10, 1, 0), Point3D(5, 1, 6)};
    float keep = 123.0f;
    EXPECT_FALSE(ApproxCircle(3, arc, 0, c, keep));
    EXPECT_EQ(keep, 123.0f);
    // The centroid is x = (0 + 10 + 5) / 3 = 5 and z = 6 / 3 = 2, with y flattened from 1 to 0.
    EXPECT_TRUE(c.compare(Point3D(5, 0, 2), 1e-6f));
}

TEST(IntersectionTest, PlaneBases) {
    Point3D p;
    PlanePointOnAxis(Point4D(0, 0, 2, 6), p);
    EXPECT_TRUE(p.compare(Point3D(0, 0, 3)));
    // The axis with the largest component by magnitude is chosen: 8 / -4 gives y = -2.
    PlanePointOnAxis(Point4D(1, -4, 2, 8), p);
    EXPECT_TRUE(p.compare(Point3D(0, -2, 0)));
    // The last two normals are not of unit length, yet the results must be.
    const Point3D normals[] = {Point3D(0, 1, 0), Point3D(1, 2, 3).getNormalized(), Point3D(-5, 0.1f, 0.2f),
                               Point3D(1, 1, 1)};
    for (const Point3D& n : normals) {
        Point3D perp;
        PerpendicularVector(n, perp);
        EXPECT_NEAR(perp.mag(), 1.0f, 1e-6f);
        EXPECT_NEAR(perp.dot(n), 0.0f, 1e-5f);
        matrix_t m;
        BasisFromNormal(n, m);
        EXPECT_TRUE(m.getUpwardFast().compare(n.getNormalized(), 1e-6f));
        EXPECT_NEAR(m.getForwardFast().dot(m.getSidewaysFast()), 0.0f, 1e-5f);
        EXPECT_NEAR(m.getForwardFast().mag(), 1.0f, 1e-5f);
    }
    matrix_t m;
    PlaneToMatrix(Point4D(0, 1, 0, 4), m);
    EXPECT_TRUE(m.getTrans().compare(Point3D(0, 4, 0)));
}

TEST(IntersectionTest, UtilFunctions) {
    Point3D v(3, 0, 4);
    Util::trimVector(v, 1, 10);
    EXPECT_TRUE(v.compare(Point3D(3, 0, 4)));
    Util::trimVector(v, 10, 20);
    EXPECT_NEAR(v.mag(), 10.0f, 1e-5f);
    Util::trimVector(v, 1, 2);
    EXPECT_NEAR(v.mag(), 2.0f, 1e-5f);
    // A zero vector has no direction to stretch, so the minimum of 1 leaves it zero.
    Point3D z;
    Util::trimVector(z, 1, 2);
    EXPECT_TRUE(z.isZero());

    EXPECT_FLOAT_EQ(Util::abstandPunktGerade(Point3D(0, 0, 0), Point3D(2, 0, 0), Point3D(1, 3, 0)), 3.0f);
    // Equal distances from a: the foot is the projection.
    EXPECT_TRUE(Util::fusspunktPunktGerade(Point3D(0, 0, 0), Point3D(4, 0, 0), Point3D(0, 4, 0))
                    .compare(Point3D(0, 0, 0), 1e-6f));
    EXPECT_TRUE(
        Util::fusspunktPunktGerade(Point3D(0, 0, 0), Point3D(2, 0, 0), Point3D(2, 0, 0)).compare(Point3D(2, 0, 0)));

    float t = -1;
    // The projection falls at t = 5 / 2 = 2.5; the flag clamps it to the end at 1.
    EXPECT_TRUE(Util::getLineIntersecPointDot(Point3D(5, 1, 0), Point3D(0, 0, 0), Point3D(2, 0, 0), true, &t)
                    .compare(Point3D(2, 0, 0)));
    EXPECT_EQ(t, 1.0f);
    EXPECT_TRUE(Util::getLineIntersecPointDot(Point3D(5, 1, 0), Point3D(0, 0, 0), Point3D(2, 0, 0), false, &t)
                    .compare(Point3D(5, 0, 0)));
    EXPECT_EQ(t, 2.5f);
    // With both ends equal, that point and t = 0 come back.
    EXPECT_TRUE(Util::getLineIntersecPointDot(Point3D(5, 1, 0), Point3D(1, 1, 1), Point3D(1, 1, 1), true, &t)
                    .compare(Point3D(1, 1, 1)));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(Util::getLineIntersecPointDot(Point3D(1, 1, 0), Point3D(0, 0, 0), Point3D(2, 0, 0), true)
                    .compare(Point3D(1, 0, 0)));
}

}  // namespace
