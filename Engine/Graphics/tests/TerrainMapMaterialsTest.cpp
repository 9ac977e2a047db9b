// The map materials of a terrain material configuration: how many it names,
// which the manager knows, the slot ids the blending publishes for them and
// the state the asset techniques read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Renderer/MaterialConfig.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"

namespace {

// One configuration and what must come of it. The count is a float, as the material parameter is,
// and is independent of how many names are given, so the two can disagree. The label becomes the
// test's name suffix.
struct MapCase {
    const char* label;
    float count;
    std::vector<std::string> names;
    unsigned expectedCount;
    Point4D expectedIds;
};

class TerrainMapMaterialsTest : public ::testing::TestWithParam<MapCase> {
protected:
    // The current materials are static, so they are cleared before each case as well as after it.
    // The manager knows just these four names; a case that uses another one tests an unknown
    // material.
    void SetUp() override {
        TerrainMaterialBlendingTechnique::clearCurrentMaterials();
        for (const char* name : {"grass", "rock", "sand", "mud"}) {
            manager_.addTerrainMaterialConfig(ref_ptr<TerrainMaterialConfig>(new TerrainMaterialConfig(name)));
        }
    }
    // Runs while manager_ still exists, so the published set does not outlive the manager its
    // materials came from.
    void TearDown() override { TerrainMaterialBlendingTechnique::clearCurrentMaterials(); }
    TerrainMaterialManager manager_;
};

TEST_P(TerrainMapMaterialsTest, KnownMapMaterialsKeepTheirSlotsAndCountAtMostFour) {
    const MapCase& c = GetParam();
    MaterialConfig config;
    config.setParam("num_map_materials", c.count);
    // Keys carry the index of the slot, and the scale differs by slot: 10 for slot 0, 12 for slot
    // 2. A material read with a neighbour's factors is caught by that.
    for (size_t j = 0; j < c.names.size(); ++j) {
        const std::string n = std::to_string(j);
        config.setParam("map_material_" + n, c.names[j]);
        config.setParam("map_diffuse_uv_scale_" + n, 10.0f + static_cast<float>(j));
        // Green alone is set, to be found again at index 1 of the multiplier.
        config.setParam("map_mult_col_" + n + "_g", 0.5f);
    }
    // Raised by hand so that the check below shows that publishing a set lowers it.
    TerrainMaterialBlendingTechnique::terrain_drawn_ = true;
    const auto materials = TerrainMaterialBlendingTechnique::readMapMaterials(config, manager_);
    TerrainMaterialBlendingTechnique::setCurrentMaterials(materials);
    EXPECT_EQ(TerrainMaterialBlendingTechnique::num_map_materials_, c.expectedCount);
    EXPECT_FALSE(TerrainMaterialBlendingTechnique::terrain_drawn_);
    // The ids are packed to the front but keep the slot numbers. With the second name unknown,
    // grass and sand give 0, 2, and the rest is filled with 0. As 0 is also a real slot, only the
    // count tells how many entries matter.
    const Point4D ids = TerrainMaterialBlendingTechnique::materialMapIds();
    EXPECT_EQ(ids.x, c.expectedIds.x);
    EXPECT_EQ(ids.y, c.expectedIds.y);
    EXPECT_EQ(ids.z, c.expectedIds.z);
    EXPECT_EQ(ids.w, c.expectedIds.w);
    for (const auto& m : materials) {
        // Each keeps the factors of its own index.
        const int j = m->getSlotIndex();
        EXPECT_EQ(m->getDiffuseUVScale(), 10.0f + static_cast<float>(j));
        EXPECT_EQ(m->getMultColor()[1], 0.5f);
        // Neither slope parameter was set, yet the defaults differ: 0 for the slope, 1 for its
        // scale.
        EXPECT_EQ(m->getSlope(), 0.0f);
        EXPECT_EQ(m->getSlopeScale(), 1.0f);
        // The slot index points into the configuration's own list of names, not into the shorter
        // list of materials found.
        EXPECT_EQ(m->getConfig()->getMaterialName(), c.names[static_cast<size_t>(j)]);
    }
}

// The count is truncated and held between 0 and 4: 2.9 gives 2 and leaves mud out, 6 gives 4, and
// a negative count or NaN gives 0 even though a known name is present.
INSTANTIATE_TEST_SUITE_P(
    Configurations, TerrainMapMaterialsTest,
    ::testing::Values(
        MapCase{"SecondUnknown", 3, {"grass", "nowhere", "sand"}, 2, Point4D(0, 2, 0, 0)},
        MapCase{"FourKnown", 4, {"grass", "rock", "sand", "mud"}, 4, Point4D(0, 1, 2, 3)},
        MapCase{"SixAskedFourUsed", 6, {"grass", "rock", "sand", "mud", "grass", "rock"}, 4, Point4D(0, 1, 2, 3)},
        MapCase{"FractionTruncated", 2.9f, {"rock", "sand", "mud"}, 2, Point4D(0, 1, 0, 0)},
        MapCase{"None", 0, {"grass"}, 0, Point4D(0, 0, 0, 0)},
        MapCase{"Negative", -3, {"grass"}, 0, Point4D(0, 0, 0, 0)},
        MapCase{"NotANumber", std::nanf(""), {"grass"}, 0, Point4D(0, 0, 0, 0)}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.label); });

TEST(TerrainMaterialBlendingStateTest, ADrawnSetIsForgottenWithItsGradientFlag) {
    // Both flags are raised first, so finding them lowered later is a result and not their resting
    // state.
    TerrainMaterialBlendingTechnique::use_gradients_ = true;
    TerrainMaterialBlendingTechnique::terrain_drawn_ = true;
    TerrainMaterialBlendingTechnique::setCurrentMaterials(
        {ref_ptr<TerrainRenderMaterial>(), ref_ptr<TerrainRenderMaterial>(new TerrainRenderMaterial())});
    // A set with an empty first channel still counts up to its last material.
    EXPECT_EQ(TerrainMaterialBlendingTechnique::num_map_materials_, 2u);
    // Publishing the set lowered the drawn flag, so blending does not count as applied until the
    // terrain is drawn with the new set.
    EXPECT_FALSE(TerrainMaterialBlendingTechnique::isBlendingApplied());
    TerrainMaterialBlendingTechnique::clearCurrentMaterials();
    EXPECT_EQ(TerrainMaterialBlendingTechnique::num_map_materials_, 0u);
    EXPECT_FALSE(TerrainMaterialBlendingTechnique::use_gradients_);
    EXPECT_TRUE(TerrainMaterialBlendingTechnique::getCurrentMaterials().empty());
}

}  // namespace
