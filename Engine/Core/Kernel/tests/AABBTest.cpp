#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Kernel/AABB.h"
#include "Kernel/matrix_t.h"

namespace {

TEST(AABBTest, EmptyBoxBecomesThePointOnFirstExpand) {
    AABB b;
    EXPECT_FALSE(b.IsValid());
    uint32_t bits;
    std::memcpy(&bits, &b.GetMin().x, 4);
    EXPECT_EQ(bits, 0x7F7FFFFFu);
    std::memcpy(&bits, &b.GetMax().z, 4);
    EXPECT_EQ(bits, 0xFF7FFFFFu);
    b.ExpandBy(Point3D(1, 2, 3));
    EXPECT_TRUE(b.IsValid());
    EXPECT_TRUE(b.GetMin().compare(Point3D(1, 2, 3)));
    EXPECT_TRUE(b.GetMax().compare(Point3D(1, 2, 3)));
    EXPECT_EQ(b.Volume(), 0.0f);
    AABB c(Point3D(0, 0, 0), Point3D(1, 1, 1));
    c.ExpandBy(AABB());
    EXPECT_TRUE(c == AABB(Point3D(0, 0, 0), Point3D(1, 1, 1)));
    c.Reset();
    EXPECT_FALSE(c.IsValid());
}

TEST(AABBTest, CentreSizeAndMeasures) {
    AABB b(Point3D(1, 2, 3), 2, 4, 6);
    EXPECT_TRUE(b.GetMin().compare(Point3D(0, 0, 0)));
    EXPECT_TRUE(b.GetMax().compare(Point3D(2, 4, 6)));
    EXPECT_TRUE(b.GetCenter().compare(Point3D(1, 2, 3)));
    EXPECT_EQ(b.GetExtentY(), 4.0f);
    EXPECT_EQ(b.Volume(), 48.0f);
    EXPECT_FLOAT_EQ(b.Radius2(), 0.25f * 56.0f);
    EXPECT_NEAR(b.Radius(), std::sqrt(14.0f), std::sqrt(14.0f) * 0.016f);
    EXPECT_NE(b.Radius(), std::sqrt(14.0f));
    b.SetCenter(Point3D(10, 10, 10));
    EXPECT_TRUE(b.GetMin().compare(Point3D(9, 8, 7)));
    EXPECT_EQ(b.GetExtentZ(), 6.0f);
}

TEST(AABBTest, EqualityToleranceIsOneHundredth) {
    const AABB a(Point3D(0, 0, 0), Point3D(1, 1, 1));
    EXPECT_TRUE(a == AABB(Point3D(0.009f, 0, 0), Point3D(1, 1, 1)));
    EXPECT_FALSE(a == AABB(Point3D(0, 0, 0), Point3D(1, 1, 1.011f)));
}

TEST(AABBTest, ContainmentAndOverlap) {
    const AABB a(Point3D(0, 0, 0), Point3D(2, 2, 2));
    EXPECT_TRUE(a.Contains(Point3D(2, 0, 1)));
    EXPECT_FALSE(a.Contains(Point3D(2.01f, 0, 1)));
    EXPECT_TRUE(a.Contains(1.0f, 2.0f));
    EXPECT_FALSE(a.Contains(1.0f, 2.5f));
    EXPECT_TRUE(a.Contains(AABB(Point3D(0, 1, 1), Point3D(2, 2, 2))));
    EXPECT_FALSE(a.Contains(AABB(Point3D(0, 1, 1), Point3D(2, 2, 3))));
    EXPECT_TRUE(a.Overlap(AABB(Point3D(2, 2, 2), Point3D(3, 3, 3))));  // touching
    EXPECT_FALSE(a.Overlap(AABB(Point3D(2.1f, 0, 0), Point3D(3, 1, 1))));
    EXPECT_TRUE(a.Corner(0).compare(Point3D(0, 0, 0)));
    EXPECT_TRUE(a.Corner(5).compare(Point3D(2, 0, 2)));
    EXPECT_TRUE(a.Corner(7).compare(Point3D(2, 2, 2)));
}

TEST(AABBTest, ClosestFarthestAndBoxDistances) {
    const AABB a(Point3D(0, 0, 0), Point3D(2, 2, 2));
    EXPECT_TRUE(a.ClosestPointOnAABB(Point3D(3, 1, -1)).compare(Point3D(2, 1, 0)));
    EXPECT_FLOAT_EQ(a.Distance2ToPoint(Point3D(3, 1, -1)), 2.0f);
    EXPECT_FLOAT_EQ(a.DistanceToPoint(Point3D(5, 1, 1)), 3.0f);
    EXPECT_TRUE(a.FarthestPointOnAABB(Point3D(3, 1, -1)).compare(Point3D(0, 1, 2)));
    EXPECT_FLOAT_EQ(a.Distance2ToPointMax(Point3D(3, 1, -1)), 9.0f + 9.0f);
    EXPECT_EQ(a.DistanceToPointMax(Point3D(1, 1, 1)), 0.0f);
    EXPECT_FLOAT_EQ(a.distanceToAABB(AABB(Point3D(5, 6, 1), Point3D(6, 7, 3))), 5.0f);
    EXPECT_EQ(a.distanceToAABB(AABB(Point3D(1, 1, 1), Point3D(6, 7, 3))), 0.0f);
}

TEST(AABBTest, TransformOfAUnitBoxTurnedAboutY) {
    AABB b(Point3D(-0.5f, -0.5f, -0.5f), Point3D(0.5f, 0.5f, 0.5f));
    matrix_t m = MatrixRotateY(0.78539819f);
    m.setTrans(10, 0, 0);
    b.Transform(m);
    EXPECT_NEAR(b.GetExtentX(), std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(b.GetExtentZ(), std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(b.GetExtentY(), 1.0f, 1e-6f);
    EXPECT_TRUE(b.GetCenter().compare(Point3D(10, 0, 0), 1e-5f));
}

}  // namespace
