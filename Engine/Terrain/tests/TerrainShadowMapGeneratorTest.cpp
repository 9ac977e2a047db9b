// The terrain's shadow-map generator: a wall's shadow cast by the lighting
// cooker into byte 3, the hour's ".compressed" file it leaves and reading it
// back, the region it recasts, and the maps and files it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Asset/lighting/LightingCooker.h"
#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Graphics/AbstractHeightField.h"
#include "Terrain/TerrainShadowMapGenerator.h"
#include "TestSupport/TempFolder.h"

namespace {

constexpr uint32_t kTerrainShadowMapGeneratorSide = 17;
constexpr int kTexels = static_cast<int>(kTerrainShadowMapGeneratorSide) - 1;
constexpr int kPitch = kTexels * 4;
constexpr uint8_t kUntouched = 7;

class TerrainShadowMapGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        createPlainIOEngine();
        LightingCooker::createInstance();
        field_.setVertexSpacing(1.0f);
        // Flat ground with a wall 6 high along column 8.
        for (uint32_t r = 0; r < kTerrainShadowMapGeneratorSide; ++r) {
            for (uint32_t c = 0; c < kTerrainShadowMapGeneratorSide; ++c)
                field_.setHeightAt(c, r, c == 8 ? 6.0f : 0.0f);
        }
        field_.update();
        map_.assign(static_cast<size_t>(kTexels) * kTexels * 4, kUntouched);
        std::filesystem::create_directories(folder_.path() + "/yard_shadow_maps");
    }
    void TearDown() override {
        LightingCooker::deleteInstance();
        IOEngine::deleteInstance();
    }

    uint8_t shadowAt(const std::vector<uint8_t>& map, int x, int z) const {
        return map[(static_cast<size_t>(z) * kTexels + static_cast<size_t>(x)) * 4 + 3];
    }
    std::string base() const { return folder_.path() + "/yard_shadow_maps/shadow_map_14_5"; }

    TempFolder folder_{"tarvisk_terrain_shadow"};
    HeightFieldT<float*> field_{kTerrainShadowMapGeneratorSide, kTerrainShadowMapGeneratorSide};
    std::vector<uint8_t> map_;
    // Low sun in the west: light travelling toward +x.
    const Point3D sun_{1.0f, -0.5f, 0.0f};
};

TEST_F(TerrainShadowMapGeneratorTest, WallShadowIsCastStoredAndReadBack) {
    ASSERT_TRUE(TerrainShadowMapGenerator::computeShadowMap(field_, base(), sun_, map_.data(), kPitch, AABB()));
    // West of the wall lit, just east of it in its shadow.
    EXPECT_EQ(shadowAt(map_, 3, 8), 255);
    EXPECT_LT(shadowAt(map_, 10, 8), 128);
    for (int z = 0; z < kTexels; ++z) {
        for (int x = 0; x < kTexels; ++x) ASSERT_NE(shadowAt(map_, x, z), kUntouched) << x << ", " << z;
    }
    // Only byte 3 is the generator's.
    for (size_t k = 0; k < map_.size(); ++k) {
        if (k % 4 != 3) {
            ASSERT_EQ(map_[k], kUntouched) << k;
        }
    }
    ASSERT_TRUE(std::filesystem::exists(base() + ".compressed"));
    std::vector<uint8_t> again(map_.size(), kUntouched);
    ASSERT_TRUE(TerrainShadowMapGenerator::readShadowMapIntoTexture(field_, base(), again.data(), kPitch));
    EXPECT_EQ(again, map_);
}

TEST_F(TerrainShadowMapGeneratorTest, BoundsChooseTheRegionGrownByOneTexel) {
    // Cells 4 to 6 grow to 3 .. 7; the cooker fills up to, not including, the end: 3 .. 6.
    const AABB box(Point3D(-4.0f + 0.5f, 0.0f, -4.0f + 0.5f), Point3D(-2.0f + 0.5f, 1.0f, -2.0f + 0.5f));
    ASSERT_TRUE(TerrainShadowMapGenerator::computeShadowMap(field_, base(), sun_, map_.data(), kPitch, box));
    for (int z = 0; z < kTexels; ++z) {
        for (int x = 0; x < kTexels; ++x) {
            const bool inside = x >= 3 && x < 7 && z >= 3 && z < 7;
            EXPECT_EQ(shadowAt(map_, x, z) != kUntouched, inside) << x << ", " << z;
        }
    }
    // A box wholly west of the map stands for the whole map.
    std::vector<uint8_t> west(map_.size(), kUntouched);
    const AABB far(Point3D(-500.0f, 0.0f, -1.0f), Point3D(-400.0f, 1.0f, 1.0f));
    ASSERT_TRUE(TerrainShadowMapGenerator::computeShadowMap(field_, base(), sun_, west.data(), kPitch, far));
    EXPECT_NE(shadowAt(west, 0, 0), kUntouched);
    EXPECT_NE(shadowAt(west, kTexels - 1, kTexels - 1), kUntouched);
}

TEST_F(TerrainShadowMapGeneratorTest, RefusesWrongPitchNonSquareGridsAndCutFiles) {
    EXPECT_FALSE(TerrainShadowMapGenerator::computeShadowMap(field_, base(), sun_, map_.data(), kPitch + 4, AABB()));
    EXPECT_FALSE(TerrainShadowMapGenerator::readShadowMapIntoTexture(field_, base(), map_.data(), kPitch + 4));
    EXPECT_FALSE(std::filesystem::exists(base() + ".compressed"));
    EXPECT_EQ(shadowAt(map_, 10, 8), kUntouched);
    HeightFieldT<float*> wide(kTerrainShadowMapGeneratorSide, kTerrainShadowMapGeneratorSide - 4);
    wide.setVertexSpacing(1.0f);
    EXPECT_FALSE(TerrainShadowMapGenerator::computeShadowMap(wide, base(), sun_, map_.data(), kPitch, AABB()));
    // A missing file, then one cut short, read as failures.
    const std::string plain = folder_.path() + "/hour";
    EXPECT_FALSE(TerrainShadowMapGenerator::readShadowMapIntoTexture(field_, plain, map_.data(), kPitch));
    ASSERT_TRUE(TerrainShadowMapGenerator::computeShadowMap(field_, plain, sun_, map_.data(), kPitch, AABB()));
    const auto size = std::filesystem::file_size(plain + ".compressed");
    std::filesystem::resize_file(plain + ".compressed", size / 2);
    std::vector<uint8_t> cut(map_.size(), kUntouched);
    EXPECT_FALSE(TerrainShadowMapGenerator::readShadowMapIntoTexture(field_, plain, cut.data(), kPitch));
}

TEST_F(TerrainShadowMapGeneratorTest, JobRunsThroughTheFourStagesAndLetsTheMapGo) {
    ref_ptr<TerrainShadowMapGenerator> generator(new TerrainShadowMapGenerator(&field_));
    EXPECT_FALSE(generator->busy());
    const std::string hour = folder_.path() + "/job";
    generator->setShadowMapJob(map_.data(), kPitch, hour, sun_, AABB(), true);
    EXPECT_TRUE(generator->busy());
    generator->executeAllNow();
    EXPECT_FALSE(generator->busy());
    EXPECT_TRUE(generator->lastJobSucceeded());
    EXPECT_LT(shadowAt(map_, 10, 8), 128);
    // Without the recompute flag the job reads the hour's file back.
    std::vector<uint8_t> read(map_.size(), kUntouched);
    generator->setShadowMapJob(read.data(), kPitch, hour, sun_, AABB(), false);
    generator->executeAllNow();
    EXPECT_TRUE(generator->lastJobSucceeded());
    EXPECT_EQ(read, map_);
    generator->setShadowMapJob(read.data(), kPitch, folder_.path() + "/no_such_hour", sun_, AABB(), false);
    generator->executeAllNow();
    EXPECT_FALSE(generator->lastJobSucceeded());
}

}  // namespace
