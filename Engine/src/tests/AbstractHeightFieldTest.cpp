// The plain height field: mapping, interpolated heights, vertex normals and
// the three shadow marches.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/AbstractHeightField.h"

namespace {

class HeightFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        field_.setVertexSpacing(2.0f);
        field_.setCenter(Point3D(100.0f, 0.0f, -50.0f));
    }
    // A plane rising 0.5 per world unit along x.
    void slope() {
        for (uint32_t j = 0; j < 9; ++j) {
            for (uint32_t i = 0; i < 9; ++i) field_.setHeightAt(i, j, 0.5f * 2.0f * static_cast<float>(i));
        }
    }
    HeightFieldT<float*> field_{9, 9};
};

TEST_F(HeightFieldTest, MapsBetweenWorldAndGrid) {
    float x, z;
    field_.mapToWorld(0, 0, x, z);
    EXPECT_FLOAT_EQ(x, 100.0f - 8.0f);
    EXPECT_FLOAT_EQ(z, -50.0f - 8.0f);
    field_.mapToWorldF(4.5f, 8.0f, x, z);
    EXPECT_FLOAT_EQ(x, 101.0f);
    EXPECT_FLOAT_EQ(z, -42.0f);
    float cx, cz;
    field_.worldToMapF(101.0f, -42.0f, cx, cz);
    EXPECT_FLOAT_EQ(cx, 4.5f);
    EXPECT_FLOAT_EQ(cz, 8.0f);
    int c, r;
    field_.worldToMap(101.0f, -42.0f, c, r);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(r, 8);
    EXPECT_FLOAT_EQ(field_.getHeightAt(9, 0), 0.0f);
    EXPECT_FLOAT_EQ(field_.getHeightAt(static_cast<uint32_t>(-1), 0), 0.0f);
}

TEST_F(HeightFieldTest, InterpolatesThePlaneOfTheCellTriangle) {
    slope();
    field_.setHeightAt(8, 8, 3.0f);
    EXPECT_FLOAT_EQ(field_.getHeight(3.0f, 5.0f), 1.5f);
    EXPECT_FLOAT_EQ(field_.getHeight(7.3f, 1.1f), 3.65f);
    // A position on the last column reads the last cell, mirrored, and gives the vertex height.
    EXPECT_FLOAT_EQ(field_.getHeight(16.0f, 8.0f), 8.0f);
    float h = -1.0f;
    EXPECT_TRUE(field_.getHeight(100.0f, -50.0f, h));
    EXPECT_FLOAT_EQ(h, 4.0f);
    EXPECT_FALSE(field_.getHeight(200.0f, -50.0f, h));
    EXPECT_FLOAT_EQ(h, 0.0f);
}

TEST_F(HeightFieldTest, VertexNormalsLeanAwayFromTheSlope) {
    slope();
    Point3D n;
    field_.getDiscreteNormal(4, 4, n);
    // normalise(hL - hR, 2s, hD - hU) = normalise(-2, 4, 0).
    EXPECT_NEAR(n.x, -2.0f / std::sqrt(20.0f), 1e-6f);
    EXPECT_NEAR(n.y, 4.0f / std::sqrt(20.0f), 1e-6f);
    EXPECT_NEAR(n.z, 0.0f, 1e-6f);
    HeightFieldT<float*> flat(4, 4);
    flat.getDiscreteNormal(0, 0, n);
    EXPECT_FLOAT_EQ(n.y, 1.0f);
}

TEST_F(HeightFieldTest, MarchesFindTheRidgeAndTheOpenSky) {
    for (uint32_t j = 0; j < 9; ++j) field_.setHeightAt(5, j, 6.0f);
    field_.calcMaxHeight();
    EXPECT_FLOAT_EQ(field_.getMaxHeight(), 6.0f);
    const Point3D towardRidge(1.0f, 0.5f, 0.0f), away(-1.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(field_.getShadowValueFast(2.5f, 4.5f, towardRidge, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(field_.getShadowValueFast(2.5f, 4.5f, away, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(field_.getShadowValueLinearHeight(2.0f, 0.0f, 4.0f, towardRidge, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(field_.getShadowValueLinearHeight(2.0f, 0.0f, 4.0f, away, 0.5f), 1.0f);
    // High above the ridge the light is open.
    EXPECT_FLOAT_EQ(field_.getShadowValueLinearHeight(2.0f, 5.9f, 4.0f, Point3D(1.0f, 2.0f, 0.0f), 0.5f), 1.0f);
    const float aa = field_.getShadowValueAA(4.0f, 4.0f, towardRidge, 0.5f);
    EXPECT_GE(aa, 0.0f);
    EXPECT_LE(aa, 1.0f);
    // Below the ground is dark; outside the grid is lit.
    EXPECT_FLOAT_EQ(field_.getShadowValueLinearHeight(5.0f, 1.0f, 4.0f, away, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(field_.getShadow(500.0f, 0.0f, towardRidge, 0.5f), 1.0f);
    float x, z;
    field_.mapToWorld(2, 4, x, z);
    EXPECT_FLOAT_EQ(field_.getShadow(x, z, Point3D(4.0f, 2.0f, 0.0f), 0.5f), 0.0f);
}

TEST_F(HeightFieldTest, APenumbraFadesNearTheEdgeOfTheShadow) {
    for (uint32_t j = 0; j < 9; ++j) field_.setHeightAt(5, j, 1.0f);
    // A peak off the path, so that the march does not end above the ridge.
    field_.setHeightAt(0, 0, 10.0f);
    field_.calcMaxHeight();
    // Passing just over the ridge gives a partial value.
    const float v = field_.getShadowValueLinearHeight(1.0f, 0.5f, 4.0f, Point3D(1.0f, 0.1f, 0.0f), 0.5f);
    EXPECT_GT(v, 0.0f);
    EXPECT_LT(v, 1.0f);
}

TEST_F(HeightFieldTest, VerticalDirectionsMarchInPlace) {
    field_.calcMaxHeight();
    EXPECT_FLOAT_EQ(field_.getShadow(100.0f, -50.0f, Point3D(0.0f, 1.0f, 0.0f), 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(field_.getShadow(100.0f, -50.0f, Point3D(0.0f, -1.0f, 0.0f), 0.5f), 0.0f);
}

TEST_F(HeightFieldTest, BoundSpansTheGridAndItsHeights) {
    slope();
    field_.update();
    EXPECT_FLOAT_EQ(field_.getBound().GetMin().x, 92.0f);
    EXPECT_FLOAT_EQ(field_.getBound().GetMax().z, -42.0f);
    EXPECT_FLOAT_EQ(field_.getBound().GetMax().y, 8.0f);
    EXPECT_FLOAT_EQ(field_.getBound().GetMin().y, 0.0f);
}

}  // namespace
