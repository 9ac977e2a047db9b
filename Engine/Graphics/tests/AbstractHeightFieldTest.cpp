// The plain height field: mapping, interpolated and bicubic heights, vertex
// normals, the shadow and ray marches, and the raw height files; heights and
// normals are also checked against scipy and numpy.
#include <gtest/gtest.h>

#include <malloc.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FileIO/tests/FailedSaves.h"
#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/Intersection.h"
#include "Kernel/ref_ptr.h"
#include "Graphics/AbstractHeightField.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// The 9 x 9 grid has 8 cells of 2 units per side, so it spans 16 units around its centre: x from
// 92 to 108 and z from -58 to -42. Three kinds of coordinates appear below: world, local (world
// units from the grid's first corner) and cell (local divided by the spacing).
class HeightFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        field_.setVertexSpacing(2.0f);
        field_.setCenter(Point3D(100.0f, 0.0f, -50.0f));
    }
    // A plane rising 0.5 per world unit along x.
    void slope() {
        // Index i is the column along x and j the row along z. With a spacing of 2 the height at
        // column i is simply i, so expected values can be read off the column.
        for (uint32_t j = 0; j < 9; ++j) {
            for (uint32_t i = 0; i < 9; ++i) field_.setHeightAt(i, j, 0.5f * 2.0f * static_cast<float>(i));
        }
    }
    // A new grid holds zeros, and several tests raise a few samples and rely on the rest being
    // flat.
    HeightFieldT<float*> field_{9, 9};
};

TEST_F(HeightFieldTest, MapsBetweenWorldAndGrid) {
    float x, z;
    field_.mapToWorld(0, 0, x, z);
    EXPECT_FLOAT_EQ(x, 100.0f - 8.0f);
    EXPECT_FLOAT_EQ(z, -50.0f - 8.0f);
    // 92 + 4.5 * 2 = 101 and -58 + 8 * 2 = -42. Fractions of a cell are allowed here, and the
    // calls below take the same point back.
    field_.mapToWorldF(4.5f, 8.0f, x, z);
    EXPECT_FLOAT_EQ(x, 101.0f);
    EXPECT_FLOAT_EQ(z, -42.0f);
    float cx, cz;
    field_.worldToMapF(101.0f, -42.0f, cx, cz);
    EXPECT_FLOAT_EQ(cx, 4.5f);
    EXPECT_FLOAT_EQ(cz, 8.0f);
    int c, r;
    // The integer version drops the fraction: column 4.5 becomes 4.
    field_.worldToMap(101.0f, -42.0f, c, r);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(r, 8);
    EXPECT_FLOAT_EQ(field_.getHeightAt(9, 0), 0.0f);
    // As an unsigned index -1 becomes the largest 32-bit value. Like column 9, just past the end,
    // it reads as height 0 and not as memory outside the grid.
    EXPECT_FLOAT_EQ(field_.getHeightAt(static_cast<uint32_t>(-1), 0), 0.0f);
}

TEST_F(HeightFieldTest, InterpolatesThePlaneOfTheCellTriangle) {
    slope();
    // This corner belongs to the last cell alone, so the reads below stay on the undisturbed
    // plane.
    field_.setHeightAt(8, 8, 3.0f);
    // This overload takes local coordinates: 3.0 / 2 is column 1.5, and the height equals the
    // column.
    EXPECT_FLOAT_EQ(field_.getHeight(3.0f, 5.0f), 1.5f);
    EXPECT_FLOAT_EQ(field_.getHeight(7.3f, 1.1f), 3.65f);
    // A position on the last column reads the last cell, mirrored, and gives the vertex height.
    EXPECT_FLOAT_EQ(field_.getHeight(16.0f, 8.0f), 8.0f);
    float h = -1.0f;
    // This overload takes world coordinates and reports whether the point is on the grid. The
    // centre is column 4. Outside, the output is set to 0 and does not keep its earlier value.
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
    // Corner vertices lack neighbours on two sides; on flat ground the normal must still point
    // straight up.
    HeightFieldT<float*> flat(4, 4);
    flat.getDiscreteNormal(0, 0, n);
    EXPECT_FLOAT_EQ(n.y, 1.0f);
}

TEST_F(HeightFieldTest, MarchesFindTheRidgeAndTheOpenSky) {
    for (uint32_t j = 0; j < 9; ++j) field_.setHeightAt(5, j, 6.0f);
    // The marches stop once they are above the stored highest sample, so it has to be refreshed
    // after the heights change, or a march could end before it reaches the ridge.
    field_.calcMaxHeight();
    EXPECT_FLOAT_EQ(field_.getMaxHeight(), 6.0f);
    const Point3D towardRidge(1.0f, 0.5f, 0.0f), away(-1.0f, 0.5f, 0.0f);
    // The start is 2.5 cells, or 5 world units, before the ridge. Rising 0.5 per unit, the path
    // gains at most 2.5 and runs into the height of 6. 0 means dark and 1 lit.
    EXPECT_FLOAT_EQ(field_.getShadowValueFast(2.5f, 4.5f, towardRidge, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(field_.getShadowValueFast(2.5f, 4.5f, away, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(field_.getShadowValueLinearHeight(2.0f, 0.0f, 4.0f, towardRidge, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(field_.getShadowValueLinearHeight(2.0f, 0.0f, 4.0f, away, 0.5f), 1.0f);
    // High above the ridge the light is open.
    EXPECT_FLOAT_EQ(field_.getShadowValueLinearHeight(2.0f, 5.9f, 4.0f, Point3D(1.0f, 2.0f, 0.0f), 0.5f), 1.0f);
    // Only the range is pinned down here, since the smoothed value depends on the samples it
    // averages.
    const float aa = field_.getShadowValueAA(4.0f, 4.0f, towardRidge, 0.5f);
    EXPECT_GE(aa, 0.0f);
    EXPECT_LE(aa, 1.0f);
    // Below the ground is dark; outside the grid is lit.
    EXPECT_FLOAT_EQ(field_.getShadowValueLinearHeight(5.0f, 1.0f, 4.0f, away, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(field_.getShadow(500.0f, 0.0f, towardRidge, 0.5f), 1.0f);
    float x, z;
    field_.mapToWorld(2, 4, x, z);
    // The direction is not of unit length, but it has the same slope as towardRidge and must give
    // the same dark result.
    EXPECT_FLOAT_EQ(field_.getShadow(x, z, Point3D(4.0f, 2.0f, 0.0f), 0.5f), 0.0f);
}

TEST_F(HeightFieldTest, APenumbraFadesNearTheEdgeOfTheShadow) {
    for (uint32_t j = 0; j < 9; ++j) field_.setHeightAt(5, j, 1.0f);
    // A peak off the path, so that the march does not end above the ridge.
    field_.setHeightAt(0, 0, 10.0f);
    field_.calcMaxHeight();
    // Passing just over the ridge gives a partial value.
    const float v = field_.getShadowValueLinearHeight(1.0f, 0.5f, 4.0f, Point3D(1.0f, 0.1f, 0.0f), 0.5f);
    // Over four cells, 8 world units, the path climbs from 0.5 to 1.3 and clears the ridge of 1 by
    // little. Strict bounds rule out both a hard shadow and full light.
    EXPECT_GT(v, 0.0f);
    EXPECT_LT(v, 1.0f);
}

TEST_F(HeightFieldTest, VerticalDirectionsMarchInPlace) {
    field_.calcMaxHeight();
    // These directions have no horizontal length to scale a step by, so the march must end without
    // dividing by it. On flat ground at height 0, up is lit and down is dark.
    EXPECT_FLOAT_EQ(field_.getShadow(100.0f, -50.0f, Point3D(0.0f, 1.0f, 0.0f), 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(field_.getShadow(100.0f, -50.0f, Point3D(0.0f, -1.0f, 0.0f), 0.5f), 0.0f);
}

TEST_F(HeightFieldTest, BoundSpansTheGridAndItsHeights) {
    slope();
    // The bound is derived from the samples and the placement, so it is read after update has
    // followed the height changes.
    field_.update();
    EXPECT_FLOAT_EQ(field_.getBound().GetMin().x, 92.0f);
    EXPECT_FLOAT_EQ(field_.getBound().GetMax().z, -42.0f);
    EXPECT_FLOAT_EQ(field_.getBound().GetMax().y, 8.0f);
    EXPECT_FLOAT_EQ(field_.getBound().GetMin().y, 0.0f);
}

TEST_F(HeightFieldTest, BorderNormalsUseOneSidedDifferencesAndNeverWrap) {
    // A wall on the far column must not tilt the normal of the first one.
    for (uint32_t j = 0; j < 9; ++j) {
        // On the left border the slope comes from columns 0 and 1 alone. A read at column -1 that
        // wrapped would pick up the 100 in the last column and tip the normal over.
        field_.setHeightAt(1, j, 1.0f);
        field_.setHeightAt(8, j, 100.0f);
    }
    Point3D n, m;
    field_.getDiscreteNormal(0, 4, n);
    field_.computeDiscreteNormal(0, 4, m);
    // slope (h1 - h0) / s = 0.5: normalise(-0.5, 1, 0).
    const float len = std::sqrt(1.25f);
    // The two ways to get a vertex normal have to agree on the border as well.
    for (const Point3D& v : {n, m}) {
        EXPECT_NEAR(v.x, -0.5f / len, 1e-6f);
        EXPECT_NEAR(v.y, 1.0f / len, 1e-6f);
        EXPECT_NEAR(v.z, 0.0f, 1e-6f);
    }
    // The last column reads only the one before it: (100 - 0) / 2 = 50.
    field_.getDiscreteNormal(8, 0, n);
    EXPECT_NEAR(n.x, -50.0f / std::sqrt(2501.0f), 1e-5f);
    // A grid of one column has no slope along x.
    HeightFieldT<float*> thin(1, 3);
    // Row 2 is higher than row 0, so the normal leans back toward -z. Just the sign is checked,
    // because the amount depends on the default spacing.
    thin.setHeightAt(0, 2, 4.0f);
    thin.getDiscreteNormal(0, 1, n);
    EXPECT_FLOAT_EQ(n.x, 0.0f);
    EXPECT_LT(n.z, 0.0f);
}

TEST_F(HeightFieldTest, NormalsAtLocalPositionsReadTheVertexAtOrBefore) {
    slope();
    // Lowering one neighbour from 4 to 3 gives vertex (4, 4) a z slope of its own; on the bare
    // plane the inner vertices share one normal, and a read of the wrong vertex would go
    // unnoticed.
    field_.setHeightAt(4, 5, 3.0f);
    Point3D a, b;
    // The local position is cell (4.95, 4.25). Rounding to the nearest vertex would pick column 5;
    // the rule is to round down, to (4, 4).
    field_.getNormal(4.0f * 2.0f + 1.9f, 4.0f * 2.0f + 0.5f, a);
    field_.computeDiscreteNormal(4, 4, b);
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
    field_.computeNormal(8.0f, 8.0f, a);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
    // The blend on a vertex is that vertex's normal.
    field_.getNormalPCF(4.0f, 4.0f, a);
    // getNormalPCF takes cell coordinates, so 4 names the same vertex that the local coordinate 8
    // named above.
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
}

TEST_F(HeightFieldTest, HighestCornerOfTheCell) {
    field_.setHeightAt(3, 2, 1.0f);
    field_.setHeightAt(4, 3, 7.0f);
    field_.setHeightAt(5, 3, 9.0f);
    // The point lies in the cell from (3, 2) to (4, 3), whose corners are 1, 0, 0 and 7. The 9
    // belongs to the next cell.
    EXPECT_FLOAT_EQ(field_.getHeightMax(3.5f * 2.0f, 2.5f * 2.0f), 7.0f);
    // A point on a vertex counts to the cell that starts there, here (4, 2) to (5, 3), which
    // includes the 9.
    EXPECT_FLOAT_EQ(field_.getHeightMax(4.0f * 2.0f, 2.0f * 2.0f), 9.0f);
    EXPECT_FLOAT_EQ(field_.getHeightMax(0.5f, 0.5f), 0.0f);
}

TEST_F(HeightFieldTest, BicubicHeights) {
    // On a plane the bicubic read is the plane.
    for (uint32_t j = 0; j < 9; ++j) {
        for (uint32_t i = 0; i < 9; ++i) field_.setHeightAt(i, j, 10.0f + i + 2.0f * j);
    }
    // The position is in cells: column 3.25 adds 3.25 and row 4.5 adds 2 * 4.5 = 9.
    EXPECT_NEAR(field_.getHeightPCF(3.25f, 4.5f), 10.0f + 3.25f + 9.0f, 1e-4f);
    // Near the borders the read stays at the point, and outside it is clamped.
    for (const float c : {0.3f, 7.25f, 7.99f, 8.0f}) {
        EXPECT_NEAR(field_.getHeightPCF(6.5f, c), 10.0f + 6.5f + 2.0f * c, 1e-4f) << c;
        EXPECT_NEAR(field_.getHeightPCF(c, 0.5f), 10.0f + c + 1.0f, 1e-4f) << c;
    }
    // Column -3 is clamped to 0, so 10 + 0 + 2 * 0.2 = 10.4.
    EXPECT_NEAR(field_.getHeightPCF(-3.0f, 0.2f), 10.4f, 1e-4f);
    // NaN is read as column 0 and row 20 is clamped to 8, giving 10 + 0 + 16 = 26. A NaN that got
    // through to the index conversion would have no defined result.
    EXPECT_NEAR(field_.getHeightPCF(std::nanf(""), 20.0f), 26.0f, 1e-4f);
    // On a vertex the stored sample, whatever its neighbours.
    field_.setHeightAt(5, 5, 100.0f);
    EXPECT_FLOAT_EQ(field_.getHeightPCF(5.0f, 5.0f), 100.0f);
    // Positions within a tiny distance of a vertex snap to it, so rounding in the caller does not
    // change the stored height.
    EXPECT_FLOAT_EQ(field_.getHeightPCF(5.0005f, 5.0002f), 100.0f);
    // A negative sample in the window gives the vertex height.
    field_.setHeightAt(6, 4, -1.0f);
    EXPECT_FLOAT_EQ(field_.getHeightPCF(4.5f, 4.5f), field_.getHeightAt(4, 4));
    // A grid smaller than the window reads nothing past it.
    HeightFieldT<float*> small(2, 2);
    small.setHeightAt(1, 1, 2.0f);
    small.setHeightAt(1, 0, 1.0f);
    small.setHeightAt(0, 1, 1.0f);
    // The samples 0, 1, 1, 2 form a plane, whose middle is 1.
    EXPECT_NEAR(small.getHeightPCF(0.5f, 0.5f), 1.0f, 1e-4f);
}

TEST_F(HeightFieldTest, RayMarchMeetsTheGroundOrLeaves) {
    for (uint32_t j = 0; j < 9; ++j) {
        for (uint32_t i = 0; i < 9; ++i) field_.setHeightAt(i, j, 2.0f);
    }
    // The ray starts at height 10. Without this peak off its path the highest sample would be 2,
    // and the march would count as already above the terrain.
    field_.setHeightAt(0, 8, 20.0f);
    field_.calcMaxHeight();
    // Down 2 world units per cell across from 10: the ground (2) at x = 5.
    const Ray down{Point3D(1.0f, 10.0f, 4.5f), Point3D(1.0f, -1.0f, 0.0f)};
    Point3D hit;
    // A fine step pins the hit closely: 4 units along x from 1 lower the ray by 4 * 2 / 2 per unit
    // pair of axes in cells, from 10 to the ground at 2.
    ASSERT_TRUE(field_.raycast(down, hit, 0.1f));
    EXPECT_NEAR(hit.x, 5.0f, 1e-4f);
    EXPECT_NEAR(hit.y, 2.0f, 1e-4f);
    EXPECT_NEAR(hit.z, 4.5f, 1e-4f);
    ASSERT_TRUE(field_.raycast(down, hit, 0.5f));
    // The middle of the last step, which went below the ground.
    EXPECT_LT(hit.y, 10.0f);
    EXPECT_GT(hit.x, 1.0f);
    EXPECT_LT(hit.x, 7.0f);
    // Leaving the grid, or rising above the highest sample, misses.
    EXPECT_FALSE(field_.raycast({Point3D(1.0f, 10.0f, 4.5f), Point3D(-1.0f, -0.1f, 0.0f)}, hit, 0.5f));
    EXPECT_FALSE(field_.raycast({Point3D(1.0f, 10.0f, 4.5f), Point3D(1.0f, 1.0f, 0.0f)}, hit, 0.5f));
    // A ray that starts outside the grid misses even though it heads inward; it is not moved up to
    // the border first.
    EXPECT_FALSE(field_.raycast({Point3D(-5.0f, 10.0f, 4.5f), Point3D(1.0f, -1.0f, 0.0f)}, hit, 0.5f));
}

TEST(HeightFieldCopy, ACopyKeepsItsOwnSamples) {
    // Held by pointer so that the original can be destroyed before the copies are read.
    auto original = std::make_unique<HeightFieldT<float*>>(4, 4);
    original->setHeightAt(1, 1, 8.0f);
    HeightFieldT<float*> copy(*original);
    // The target starts smaller, so assignment has to take over the size as well as the samples.
    HeightFieldT<float*> assigned(2, 2);
    assigned = *original;
    // A copy that shared the buffer would now read -8, or freed memory after the reset below.
    original->setHeightAt(1, 1, -8.0f);
    original.reset();
    for (const HeightFieldT<float*>* field : {&copy, &assigned}) {
        // With the default spacing of 4 the local point (4, 4) is vertex (1, 1).
        EXPECT_FLOAT_EQ(field->getHeight(4.0f, 4.0f), 8.0f);
        Point3D n;
        // Vertex (2, 1) has 8 on its left and 0 on its right: normalise(8 - 0, 2 * 4, 0) gives x =
        // sqrt(0.5).
        field->computeNormal(8.0f, 4.0f, n);
        // The ground falls away from the raised sample: the normal leans to +x.
        EXPECT_NEAR(n.x, std::sqrt(0.5f), 1e-6f);
    }
}

TEST(HeightFieldSize, GridsOfTwoToTheThirtySamplesAreRefused) {
    LogCapture log;
    // 2^15 * 2^15 samples of 4 bytes are 2^32 bytes, one more than a 32-bit size can hold. The
    // constructor cannot return failure, so a refused grid ends up as 0 x 0 with a log entry.
    HeightFieldT<float*> field(1u << 15, 1u << 15);
    EXPECT_EQ(field.getWidth(), 0u);
    EXPECT_EQ(field.getHeight(), 0u);
    EXPECT_TRUE(log.has({"too large"}));
    // A refused grid stays usable: a later resize to a sensible size succeeds.
    EXPECT_TRUE(field.resize(3, 2));
    EXPECT_EQ(field.getWidth(), 3u);
    Point3D n;
    field.getDiscreteNormal(0, 0, n);
    EXPECT_FLOAT_EQ(n.y, 1.0f);
    HeightFieldT<float*> empty(0, 0);
    // With no samples to read, the normal is straight up.
    empty.getDiscreteNormal(0, 0, n);
    EXPECT_FLOAT_EQ(n.y, 1.0f);
}

// A level's grid replacing the large default one holds no more than its own samples, and the samples are zero.
TEST(HeightFieldSize, AGridThatShrinksGivesBackItsSamples) {
    HeightFieldT<float*> field(2049, 2049);
    field.setHeightAt(5, 5, 3.0f);
    ASSERT_TRUE(field.resize(257, 257));
    // The large grid took about 16 MB and the small one needs 264196 bytes. The factor of 2 leaves
    // room for the allocator's rounding while still catching a kept buffer. The call needs the
    // start of a malloc block, hence the address of sample 0.
    EXPECT_LT(malloc_usable_size(field.getDataAt(0)), 2 * 257 * 257 * sizeof(float));
    EXPECT_EQ(field.getHeightAt(5, 5), 0.0f);
    ASSERT_TRUE(field.resize(257, 257));
    EXPECT_EQ(field.getHeightAt(256, 256), 0.0f);
}

// Raw files, read through the IO engine from a temporary media folder.
class HeightFileTest : public ::testing::Test {
protected:
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override { IOEngine::deleteInstance(); }

    // Writes the floats as they lie in memory, with no header, which is the layout the raw loader
    // reads.
    void writeFloats(const std::string& name, const std::vector<float>& values) {
        std::string bytes(values.size() * 4, '\0');
        std::memcpy(bytes.data(), values.data(), bytes.size());
        folder_.write(name, bytes);
    }

    TempFolder folder_{"tarvisk_heights"};
};

TEST_F(HeightFileTest, SavedFloatsLoadBackAndResizeTheGrid) {
    HeightFieldT<float*> field(5, 5);
    // Sample n sits at column n % 5 and row n / 5, so the file order is row by row.
    for (uint32_t n = 0; n < 25; ++n) field.setHeightAt(n % 5, n / 5, 0.25f * n);
    ASSERT_TRUE(field.saveToFile(folder_ / "a.raw", 1.0f));
    // The second argument multiplies the heights on the way out. Sample (3, 4) is number 23, so it
    // comes back as 0.25 * 23 * 2 = 11.5.
    ASSERT_TRUE(field.saveHeightFieldInRawFormat(folder_ / "b.raw", 2.0f));
    EXPECT_EQ(folder_.read("a.raw").size(), 100u);
    HeightFieldT<float*> back(3, 3);
    // The side length comes from the file size: 100 bytes are 25 floats, the square of 5, and the
    // 3 x 3 grid is resized to fit.
    ASSERT_TRUE(back.loadFromFile(folder_ / "b.raw"));
    EXPECT_EQ(back.getWidth(), 5u);
    EXPECT_FLOAT_EQ(back.getHeightAt(3, 4), 0.5f * 23);
    // The first sample comes first, little-endian.
    const std::string raw = folder_.read("a.raw");
    float second;
    std::memcpy(&second, raw.data() + 4, 4);
    EXPECT_FLOAT_EQ(second, 0.25f);
    // 1025 x 1025 floats on a 513 grid make it 1025 x 1025.
    std::vector<float> big(1025u * 1025u, 3.0f);
    // A distinct last sample shows that the file was read to its end and the rows did not shift.
    big[1025u * 1025u - 1] = 9.0f;
    writeFloats("big.raw", big);
    HeightFieldT<float*> grid(513, 513);
    ASSERT_TRUE(grid.loadHeightFieldFromRawFile(folder_ / "big.raw"));
    EXPECT_EQ(grid.getWidth(), 1025u);
    EXPECT_EQ(grid.getHeight(), 1025u);
    EXPECT_FLOAT_EQ(grid.getHeightAt(1024, 1024), 9.0f);
    EXPECT_FALSE(field.saveHeightFieldInRawFormat(folder_ / "missing/folder/c.raw", 1.0f));
}

// A height file whose write fails half way (a full disk, a failed write or rename) is reported and the old file
// stays whole, with no temporary file beside it.
TEST_F(HeightFileTest, AFailedSaveLeavesTheOldFileWhole) {
    const std::vector<FailedSave> cases = failedSaves(40);
    HeightFieldT<float*> field(5, 5);
    for (uint32_t n = 0; n < 25; ++n) field.setHeightAt(n % 5, n / 5, 0.5f * n);
    const std::vector<float> old(16, 2.0f);
    for (const auto& c : cases) {
        writeFloats("kept.raw", old);
        const std::string before = folder_.read("kept.raw");
        LogCapture log;
        // The failure is armed after the old file is written and disarmed before it is read back,
        // so that it hits the save under test and nothing else.
        armFailedSave(c, "kept", 1);
        EXPECT_FALSE(field.saveHeightFieldInRawFormat(folder_ / "kept.raw", 1.0f)) << c.what;
        disarmFailedSaves();
        EXPECT_EQ(folder_.read("kept.raw"), before) << c.what;
        EXPECT_EQ(folder_.names().size(), 1u) << c.what << ": no temporary file stays";
        EXPECT_TRUE(log.has({"kept.raw", "left as it was"})) << c.what;
    }
    // Once disarmed, the same save goes through, which shows that the failures came from the armed
    // cases. The new file has 100 bytes against the old 64.
    ASSERT_TRUE(field.saveHeightFieldInRawFormat(folder_ / "kept.raw", 1.0f));
    EXPECT_EQ(folder_.read("kept.raw").size(), 100u);
}

TEST_F(HeightFileTest, DamagedCutAndOversizedFilesAreRefusedAndLoseNothing) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    std::vector<float> nan(16, 1.0f);
    nan[7] = std::nanf("");
    std::string nanBytes(64, '\0');
    std::memcpy(nanBytes.data(), nan.data(), 64);
    std::string oneFloat(4, '\0');
    // 250 floats fall between 15 * 15 = 225 and 16 * 16 = 256. A single sample is formally a
    // square but has no cell, so it is refused too.
    const Case cases[] = {
        {"250 floats", std::string(1000, '\0'), "not the samples of a square grid"},
        {"empty", std::string(), "empty"},
        {"cut float", std::string(4 * 16 - 1, '\0'), "not a whole grid"},
        {"one sample", oneFloat, "square grid"},
        {"not a number", nanBytes, "not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        folder_.write("bad.raw", c.bytes);
        HeightFieldT<float*> field(3, 3);
        // The marker shows that the loader checks the whole file before it touches the grid;
        // resizing first would already have lost it.
        field.setHeightAt(1, 1, 5.0f);
        EXPECT_FALSE(field.loadHeightFieldFromRawFile(folder_ / "bad.raw"));
        EXPECT_EQ(field.getWidth(), 3u);
        EXPECT_FLOAT_EQ(field.getHeightAt(1, 1), 5.0f);
        EXPECT_TRUE(log.has({"height field", c.message})) << (log.texts().empty() ? "" : log.texts().back());
    }
    LogCapture log;
    HeightFieldT<float*> field(3, 3);
    EXPECT_FALSE(field.loadHeightFieldFromRawFile(folder_ / "absent.raw"));
    // A sparse file past 4 GiB is refused from its size, never read.
    {
        std::ofstream huge(folder_ / "huge.raw", std::ios::binary);
        // The file is 2^32 + 16 bytes long. Cut to 32 bits that size would be 16, a plausible 2 x
        // 2 grid, so the length has to be compared at full width. Seeking past the end keeps the
        // write itself to one byte.
        huge.seekp((int64_t{1} << 32) + 15);
        huge.put('\0');
    }
    EXPECT_FALSE(field.loadHeightFieldFromRawFile(folder_ / "huge.raw"));
    EXPECT_EQ(field.getWidth(), 3u);
}

TEST_F(HeightFileTest, SixteenBitImportScalesAndRefusesShortFiles) {
    HeightFieldT<float*> field(2, 2);
    // Low byte first, the values are 0, 16, 256 and 65535. The import divides by the scale, so 16
    // becomes 4 and 256 becomes 64.
    const uint8_t values[8] = {0x00, 0x00, 0x10, 0x00, 0x00, 0x01, 0xff, 0xff};
    folder_.write("h16.raw", std::string(reinterpret_cast<const char*>(values), 8));
    ASSERT_TRUE(field.importHeightFieldFrom16BitRawFile(folder_ / "h16.raw", 4.0f));
    EXPECT_FLOAT_EQ(field.getHeightAt(1, 0), 4.0f);
    EXPECT_FLOAT_EQ(field.getHeightAt(0, 1), 64.0f);
    EXPECT_FLOAT_EQ(field.getHeightAt(1, 1), 65535.0f / 4.0f);
    EXPECT_FLOAT_EQ(field.getMaxHeight(), 65535.0f / 4.0f);
    // All zero: the highest height stays 1.
    folder_.write("zero.raw", std::string(8, '\0'));
    ASSERT_TRUE(field.importHeightFieldFrom16BitRawFile(folder_ / "zero.raw", 1.0f));
    EXPECT_FLOAT_EQ(field.getMaxHeight(), 1.0f);
    LogCapture log;
    field.setHeightAt(0, 0, 3.0f);
    // A 2 x 2 grid needs 8 bytes. The import keeps the grid's size and does not derive it from the
    // file, so 7 bytes are too few and the old heights stay.
    folder_.write("short.raw", std::string(7, '\1'));
    EXPECT_FALSE(field.importHeightFieldFrom16BitRawFile(folder_ / "short.raw", 1.0f));
    EXPECT_FLOAT_EQ(field.getHeightAt(0, 0), 3.0f);
    // The scale is a divisor, so 0 is refused before any sample is changed.
    EXPECT_FALSE(field.importHeightFieldFrom16BitRawFile(folder_ / "h16.raw", 0.0f));
    EXPECT_FLOAT_EQ(field.getHeightAt(0, 0), 3.0f);
    // A file that cannot be opened zeroes the grid.
    EXPECT_FALSE(field.importHeightFieldFrom16BitRawFile(folder_ / "absent.raw", 1.0f));
    EXPECT_FLOAT_EQ(field.getHeightAt(0, 0), 0.0f);
    EXPECT_TRUE(log.has({"16-bit scale"}));
    EXPECT_FALSE(field.importHeightFieldFromPngFile(folder_ / "h.png", 1));
    EXPECT_FALSE(field.exportHeightFieldToPngFile(folder_ / "h.png"));
    EXPECT_TRUE(log.has({"PNG height files are not supported"}));
}

// The export writes below "../media", so the test runs from a folder of its own.
class HeightExportTest : public HeightFileTest {
protected:
    // From bin, "../media" resolves to the media folder inside the temporary folder. The old
    // working directory is process-wide state and is remembered for TearDown.
    void SetUp() override {
        HeightFileTest::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directories(folder_.root() / "bin");
        std::filesystem::current_path(folder_.root() / "bin");
    }
    void TearDown() override {
        // Going back comes first, before the temporary folder disappears, or later tests would run
        // in a directory that no longer exists.
        std::filesystem::current_path(previous_);
        HeightFileTest::TearDown();
    }
    std::filesystem::path previous_;
};

TEST_F(HeightExportTest, SixteenBitExportSpansTheHighestSampleAndTakesOnlyPlainNames) {
    HeightFieldT<float*> field(2, 2);
    field.setHeightAt(1, 0, 50.0f);
    field.setHeightAt(1, 1, 100.0f);
    EXPECT_FALSE(field.exportHeightFieldTo16BitRawFile("yard"));  // no folder yet
    std::filesystem::create_directories(folder_.root() / "media/worlddata/yard");
    ASSERT_TRUE(field.exportHeightFieldTo16BitRawFile("yard"));
    const std::string bytes = folder_.read("media/worlddata/yard/yard_16_bit.raw");
    ASSERT_EQ(bytes.size(), 8u);
    // Joins the two bytes low one first. The cast to uint8_t matters where char is signed: 0xff
    // would otherwise widen to -1 and spoil the value.
    const auto at = [&](int n) {
        return static_cast<uint8_t>(bytes[2 * n]) | static_cast<uint8_t>(bytes[2 * n + 1]) << 8;
    };
    EXPECT_EQ(at(0), 0);
    // Half of the highest sample is 0.5 * 65535 = 32767.5, and the fraction is dropped.
    EXPECT_EQ(at(1), 32767);
    EXPECT_EQ(at(3), 65535);
    LogCapture log;
    // The name becomes part of a path, so an empty one, a step to the parent or either kind of
    // slash is refused; it could lead outside the terrain's folder.
    for (const char* name : {"", "..", "../yard", "a/b", "a\\b"}) {
        EXPECT_FALSE(field.exportHeightFieldTo16BitRawFile(name)) << name;
    }
    EXPECT_TRUE(log.has({"not a plain terrain name"}));
}

// Heights and normals against an independent reference: scipy's bilinear
// interpolator plus the term of the cell's diagonal split, and numpy's
// gradient for the vertex normals (one-sided on the border).
TEST_F(HeightFileTest, HeightsAndNormalsMatchScipyAndNumpy) {
    constexpr uint32_t kSide = 65;
    constexpr float kSpacing = 4.0f;
    constexpr int kPoints = 10000;
    HeightFieldT<float*> field(kSide, kSide);
    field.setVertexSpacing(kSpacing);
    // A fixed seed gives the same heights and points on each run with the same library, so a
    // mismatch can be reproduced.
    std::mt19937 random(20261219u);
    std::uniform_real_distribution<float> bump(-3.0f, 3.0f);
    for (uint32_t j = 0; j < kSide; ++j) {
        for (uint32_t i = 0; i < kSide; ++i) {
            field.setHeightAt(i, j, 40.0f + 20.0f * std::sin(0.11f * i) * std::cos(0.07f * j) + bump(random));
        }
    }
    ASSERT_TRUE(field.saveHeightFieldInRawFormat(folder_ / "grid.raw", 1.0f));
    std::uniform_real_distribution<float> across(0.0f, static_cast<float>(kSide - 1));
    std::vector<float> points;
    for (int n = 0; n < kPoints; ++n) {
        // Some points on the last column and row, where the cell is mirrored.
        points.push_back(n % 97 == 0 ? static_cast<float>(kSide - 1) : across(random));
        // The distribution hardly ever yields the upper border, so it is set on a schedule. Points
        // 0 and 97 * 89 = 8633 get both, the far corner of the grid.
        points.push_back(n % 89 == 0 ? static_cast<float>(kSide - 1) : across(random));
    }
    writeFloats("points.raw", points);
    // Bilinear interpolation differs from two flat triangles by e * min * (1 - max), where e is
    // the twist of the cell. With one corner at 1, the end of the diagonal, and the rest 0, the
    // middle is 0.25 + 1 * 0.5 * 0.5 = 0.5, which is the height halfway along that diagonal.
    folder_.write("reference.py", R"PY(
import sys
import numpy as np
from scipy.interpolate import RegularGridInterpolator
folder, n, s = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
h = np.fromfile(folder + "/grid.raw", dtype="<f4").astype(np.float64).reshape(n, n)  # [row z, column x]
p = np.fromfile(folder + "/points.raw", dtype="<f4").astype(np.float64).reshape(-1, 2)  # cell x, cell z
axis = np.arange(n, dtype=np.float64)
bilinear = RegularGridInterpolator((axis, axis), h.T)(p)
i = np.minimum(np.floor(p[:, 0]).astype(int), n - 2)
j = np.minimum(np.floor(p[:, 1]).astype(int), n - 2)
fx, fz = p[:, 0] - i, p[:, 1] - j
e = h[j, i] + h[j + 1, i + 1] - h[j, i + 1] - h[j + 1, i]
heights = bilinear + e * np.minimum(fx, fz) * (1.0 - np.maximum(fx, fz))
gz, gx = np.gradient(h, s)
normals = np.stack([-gx, np.ones_like(h), -gz], axis=-1)
normals /= np.linalg.norm(normals, axis=-1, keepdims=True)
smooth = np.stack([RegularGridInterpolator((axis, axis), normals[:, :, c].T)(p) for c in range(3)], axis=-1)
heights.astype("<f4").tofile(folder + "/heights.raw")
normals.astype("<f4").tofile(folder + "/normals.raw")
smooth.astype("<f4").tofile(folder + "/smooth.raw")
)PY");
    // Debian's interpreter, which has numpy and scipy from the archive.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string command = python + " '" + (folder_ / "reference.py") + "' '" + folder_.path() + "' " +
                                std::to_string(kSide) + " " + std::to_string(kSpacing);
    // The rest needs the files the script writes, so a failed run ends the test here.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto readFloats = [&](const std::string& name, size_t count) {
        const std::string bytes = folder_.read(name);
        std::vector<float> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        EXPECT_EQ(out.size(), count) << name;
        // The size is brought to the expected count even after a mismatch, so the loops below
        // cannot index past the end.
        out.resize(count);
        return out;
    };
    const std::vector<float> heights = readFloats("heights.raw", kPoints);
    const std::vector<float> normals = readFloats("normals.raw", kSide * kSide * 3);
    const std::vector<float> smooth = readFloats("smooth.raw", kPoints * 3);
    HeightFieldT<float*> loaded(2, 2);
    ASSERT_TRUE(loaded.loadHeightFieldFromRawFile(folder_ / "grid.raw"));
    // The raw file holds samples only, so the spacing has to be set again after loading.
    loaded.setVertexSpacing(kSpacing);
    int heightMisses = 0, smoothMisses = 0, normalMisses = 0;
    for (int n = 0; n < kPoints; ++n) {
        const float cx = points[2 * n], cz = points[2 * n + 1];
        // getHeight wants local units and getNormalPCF cells, so just the former is scaled. Misses
        // are counted and checked once, which keeps a broken run from printing thousands of
        // failures.
        if (std::fabs(loaded.getHeight(cx * kSpacing, cz * kSpacing) - heights[n]) > 1e-4f) ++heightMisses;
        Point3D blend;
        loaded.getNormalPCF(cx, cz, blend);
        const Point3D want(smooth[3 * n], smooth[3 * n + 1], smooth[3 * n + 2]);
        if ((blend - want).mag() > 1e-4f) ++smoothMisses;
    }
    for (uint32_t j = 0; j < kSide; ++j) {
        for (uint32_t i = 0; i < kSide; ++i) {
            // The script stores rows, then columns, then the three components, which gives this
            // index.
            const size_t k = 3 * (i + j * kSide);
            const Point3D want(normals[k], normals[k + 1], normals[k + 2]);
            Point3D a, b;
            loaded.getDiscreteNormal(i, j, a);
            loaded.computeDiscreteNormal(i, j, b);
            Point3D c;
            // The offsets of 0.25 and 0.5 cells must round down to vertex (i, j). On the last
            // column and row they lie beyond the grid, and the border vertex's normal is still
            // expected.
            loaded.computeNormal((static_cast<float>(i) + 0.25f) * kSpacing, (static_cast<float>(j) + 0.5f) * kSpacing,
                                 c);
            if ((a - want).mag() > 1e-5f || (b - want).mag() > 1e-5f || (c - want).mag() > 1e-5f) ++normalMisses;
        }
    }
    EXPECT_EQ(heightMisses, 0);
    EXPECT_EQ(smoothMisses, 0);
    EXPECT_EQ(normalMisses, 0);
}

}  // namespace
