// The terrain's lighting map: packed normals from the heights (into a buffer
// and into a locked texture), and the whole map from the normals, the
// occlusion file and the hour's shadow file.
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/tests/ReferenceRenderer.h"
#include "Renderer/Texture2.h"
#include "Renderer/TextureStreamedBuilder.h"
#include "Graphics/AbstractHeightField.h"
#include "Terrain/TerrainLightingMap.h"
#include "Terrain/TerrainMapFiles.h"
#include "TestSupport/TempFolder.h"

namespace {

using Grid = HeightFieldT<float*>;
using namespace terrain_lighting;

// Checks the four bytes of a lighting texel, two for the normal, one for occlusion and one for
// shadow, against values worked out separately. Seeded random heights make every run use the same
// grid, and expectedByte gives the normal bytes in double precision. The tests build on each
// other: generateNormalMapData is checked first, then serves as the reference for
// buildLightingMapData, which in turn is the reference for the map written into a texture. A grid
// has one more sample than texels along each side, so 9 samples give 8 texels.
Grid randomGrid(uint32_t columns, uint32_t rows, float spacing, unsigned seed) {
    Grid g(columns, rows);
    g.setVertexSpacing(spacing);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> height(0.0f, 10.0f);
    for (uint32_t z = 0; z < rows; ++z)
        for (uint32_t x = 0; x < columns; ++x) g.setHeightAt(x, z, height(random));
    return g;
}

// The packed byte of one normal component, worked out plainly in double precision.
int expectedByte(double component, double dx, double dz, double spacing) {
    // The unscaled normal is (dx, 2 x spacing, dz), because a central difference spans two cells;
    // hence the 4 x spacing squared under the root.
    const double length = std::sqrt(dx * dx + 4.0 * spacing * spacing + dz * dz);
    // Maps -1 .. 1 to 0 .. 255 and cuts the fraction. With spacing 1.5, dx 4 and dz 0 the length
    // is 5, so 4 / 5 gives 0.9 x 255 = 229.5, stored as 229.
    return static_cast<int>((component / length + 1.0) * 0.5 * 255.0);
}

class TerrainLightingMapTest : public ::testing::Test {
protected:
    // File access goes through the one IOEngine instance, so each test creates its own and
    // TearDown deletes it.
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override { IOEngine::deleteInstance(); }
    TempFolder folder_{"tarvisk_terrain_lighting"};
};

TEST_F(TerrainLightingMapTest, FlatGroundPacksTheUpwardNormal) {
    Grid g(9, 9);
    g.setVertexSpacing(2.0f);
    // The fill value 9 shows that the normals leave the occlusion and shadow bytes alone.
    std::vector<uint8_t> map(8 * 8 * 4, 9);
    generateNormalMapData(g, map.data(), 8, 8);
    for (size_t t = 0; t < 64; ++t) {
        // A zero component lands on 127.5 and is cut to 127, so level ground is 127 and not 128.
        EXPECT_EQ(map[t * 4 + kNormalXByte], 127) << t;
        EXPECT_EQ(map[t * 4 + kNormalZByte], 127) << t;
        EXPECT_EQ(map[t * 4 + kOcclusionByte], 9) << t;
        EXPECT_EQ(map[t * 4 + kShadowByte], 9) << t;
    }
    EXPECT_NEAR(fastInverseSqrt(16.0f), 0.25f, 1e-3f);
}

TEST_F(TerrainLightingMapTest, InnerTexelsTakeCentralDifferencesAndBordersTheDoubledOneSidedOnes) {
    // A grid of 7 x 5 samples: 6 x 4 texels, rows from the grid's own row count.
    const Grid g = randomGrid(7, 5, 1.5f, 3);
    const int columns = 6, rows = 4;
    std::vector<uint8_t> map(columns * rows * 4, 0);
    generateNormalMapData(g, map.data(), columns, rows);
    const auto h = [&](int x, int z) { return static_cast<double>(g.getHeightAt(x, z)); };
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            // The clamp ends at the last texel, not the last sample: at x = 5 this is h(4) - h(5),
            // and sample column 6 is never read.
            double dx = h(std::max(x - 1, 0), y) - h(std::min(x + 1, columns - 1), y);
            double dz = h(x, std::max(y - 1, 0)) - h(x, std::min(y + 1, rows - 1));
            // On a border the clamped difference spans one cell instead of two; doubling it keeps
            // it in step with the 2 x spacing in the normal's length.
            if (x == 0 || x == columns - 1) dx *= 2.0;
            if (y == 0 || y == rows - 1) dz *= 2.0;
            const uint8_t* texel = &map[(y * columns + x) * 4];
            // The fast inverse square root may move a byte by one.
            EXPECT_NEAR(texel[kNormalXByte], expectedByte(dx, dx, dz, 1.5), 1) << x << ", " << y;
            EXPECT_NEAR(texel[kNormalZByte], expectedByte(dz, dx, dz, 1.5), 1) << x << ", " << y;
        }
    }
}

TEST_F(TerrainLightingMapTest, TheMapJoinsOcclusionNormalsAndTheHoursShadow) {
    const Grid g = randomGrid(5, 4, 2.0f, 8);
    const int columns = 4, rows = 3;
    // Occlusion and shadow files of 4 x 3 texels.
    std::vector<uint8_t> source(columns * rows * 4, 0);
    // Occlusion goes into byte 1 as 10 .. 21 and shadow into byte 3. The shadow values start 0,
    // 255, 102, so the coded file holds counted runs as well as single bytes.
    for (int t = 0; t < columns * rows; ++t) {
        source[t * 4 + 1] = static_cast<uint8_t>(10 + t);
        source[t * 4 + 3] = t % 3 == 0 ? 0 : (t % 3 == 1 ? 255 : static_cast<uint8_t>(100 + t));
    }
    ASSERT_TRUE(writeMapChannel(source.data(), columns, rows, 4, 1, folder_ / "occlusion.raw"));
    ASSERT_TRUE(writeCompressedMapChannel(source.data(), columns, rows, 0, folder_ / "shadow_9_0.compressed"));
    // The shadow name is passed without its ".compressed" ending, while the occlusion name is
    // passed whole.
    const std::vector<uint8_t> map = buildLightingMapData(g, folder_ / "shadow_9_0", folder_ / "occlusion.raw");
    ASSERT_EQ(map.size(), source.size());
    // The normals alone, from the same grid, are the reference for the two normal bytes of the
    // joined map.
    std::vector<uint8_t> normals(source.size(), 0);
    generateNormalMapData(g, normals.data(), columns, rows);
    for (int t = 0; t < columns * rows; ++t) {
        EXPECT_EQ(map[t * 4 + kOcclusionByte], source[t * 4 + 1]) << t;
        EXPECT_EQ(map[t * 4 + kShadowByte], source[t * 4 + 3]) << t;
        EXPECT_EQ(map[t * 4 + kNormalXByte], normals[t * 4 + kNormalXByte]) << t;
        EXPECT_EQ(map[t * 4 + kNormalZByte], normals[t * 4 + kNormalZByte]) << t;
    }
    // Without either file the two bytes are fully lit.
    const std::vector<uint8_t> bare = buildLightingMapData(g, folder_ / "absent", folder_ / "absent.raw");
    for (int t = 0; t < columns * rows; ++t) {
        EXPECT_EQ(bare[t * 4 + kOcclusionByte], 255) << t;
        EXPECT_EQ(bare[t * 4 + kShadowByte], 255) << t;
    }
    std::unique_ptr<TextureStreamedBuilder> builder;
    ASSERT_TRUE(createLightingMapBuilder(g, Point3D(0, -1, 0), folder_ / "absent", folder_ / "absent.raw", builder));
    EXPECT_NE(builder, nullptr);
    // A single sample spans no cell, so there is no texel to build and the call fails.
    EXPECT_FALSE(createLightingMapBuilder(Grid(1, 1), Point3D(0, -1, 0), "", "", builder));
}

TEST_F(TerrainLightingMapTest, NormalsGoStraightIntoALockedTexture) {
    // The reference device is chosen before the renderer exists. The inner block then destroys the
    // texture, the resources and the renderer, in that order, before the choice is cleared at the
    // end.
    reference_renderer::select();
    {
        RendererXBox renderer;
        ASSERT_TRUE(reference_renderer::start(renderer));
        ResourceEngine resources;
        const Grid g = randomGrid(9, 9, 1.0f, 21);
        // Any byte still 77 afterwards was not written, which is how the untouched border and
        // occlusion bytes are recognised.
        std::vector<uint8_t> texels(8 * 8 * 4, 77);
        TextureDesc desc("lighting");
        desc.width = desc.height = 8;
        desc.levels[0].row_pitch = 8 * 4;
        desc.levels[0].data = texels.data();
        desc.levels[0].size = static_cast<int32_t>(texels.size());
        ref_ptr<Texture2> texture = resources.createTexture(desc);
        ASSERT_TRUE(texture);
        // The whole grid: texels 1 .. 7 are written, column 0 and row 0 never.
        ASSERT_TRUE(generateNormalMap(g, 0, 0, 9, 9, texture.get()));
        ASSERT_TRUE(texture->lockRect(0, false, 0, 0, 8, 8));
        const Texture2Data locked = texture->getLockedData(0);
        ASSERT_NE(locked.data, nullptr);
        // Rows are stepped by the locked pitch, which may be larger than the 32 bytes of eight
        // texels.
        const auto texel = [&](int x, int z) { return locked.data + z * locked.row_pitch + x * 4; };
        EXPECT_EQ(texel(0, 3)[kNormalXByte], 77);
        EXPECT_EQ(texel(3, 0)[kNormalZByte], 77);
        const auto h = [&](int x, int z) { return static_cast<double>(g.getHeightAt(x, z)); };
        for (int z = 1; z < 8; ++z) {
            for (int x = 1; x < 8; ++x) {
                // No clamp or doubling here: at x = 7 the right neighbour is sample 8, which the
                // grid has. The buffer version treats that column as a border.
                const double dx = h(x - 1, z) - h(x + 1, z), dz = h(x, z - 1) - h(x, z + 1);
                EXPECT_NEAR(texel(x, z)[kNormalXByte], expectedByte(dx, dx, dz, 1.0), 1) << x << ", " << z;
                EXPECT_NEAR(texel(x, z)[kNormalZByte], expectedByte(dz, dx, dz, 1.0), 1) << x << ", " << z;
                EXPECT_EQ(texel(x, z)[kOcclusionByte], 77);
            }
        }
        texture->unlock(0);
        EXPECT_FALSE(generateNormalMap(g, 0, 0, 9, 9, nullptr));
        // The whole map again, into the same texture.
        ASSERT_NE(texture->getID(), 0u);
        ASSERT_TRUE(recreateLightingMap(g, texture.get(), Point3D(0, -1, 0), folder_ / "none", folder_ / "none.raw"));
        // Unlike generateNormalMap, recreateLightingMap fills the borders and the other two bytes
        // too, so whole rows must equal the buffer version.
        const std::vector<uint8_t> expected = buildLightingMapData(g, folder_ / "none", folder_ / "none.raw");
        ASSERT_TRUE(texture->lock(0, false));
        const Texture2Data again = texture->getLockedData(0);
        ASSERT_NE(again.data, nullptr);
        for (int z = 0; z < 8; ++z)
            EXPECT_EQ(std::memcmp(again.data + z * again.row_pitch, expected.data() + z * 32, 32), 0) << z;
        texture->unlock(0);
        EXPECT_FALSE(recreateLightingMap(g, nullptr, Point3D(0, -1, 0), "", ""));
    }
    platform::d3d9::clearDeviceKind();
}

}  // namespace
