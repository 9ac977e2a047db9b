// The terrain interface's own state: the current terrain, its shared names
// and its two switches.
#include <gtest/gtest.h>

#include <memory>

#include "Graphics/AbstractTerrain.h"

namespace {

// BareTerrain gives the interface the least body it needs: every load reports false and Init and
// Render do nothing, so what the tests observe comes from AbstractTerrain's own members and not
// from an override.
class BareTerrain : public AbstractTerrain {
public:
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    bool loadMaterialMap(const std::string&) override { return false; }
    bool setMaterialFile(const std::string&) override { return false; }
    ENTITY_TYPE_OPERATIONS(BareTerrain)
    void Init(const char*) override {}
    void Render() override {}
};

class AbstractTerrainTest : public ::testing::Test {
protected:
    // The current-terrain pointer is static and outlives each test, so it is nulled before and
    // after; a pointer left behind would name a terrain that no longer exists.
    void SetUp() override { AbstractTerrain::current_terrain_ = nullptr; }
    void TearDown() override { AbstractTerrain::current_terrain_ = nullptr; }
};

TEST_F(AbstractTerrainTest, OnlyTheCurrentTerrainUnregistersWhenItGoes) {
    auto current = std::make_unique<BareTerrain>();
    AbstractTerrain::current_terrain_ = current.get();
    // Another terrain going leaves the current one in place.
    std::make_unique<BareTerrain>().reset();
    // The second terrain was both built and destroyed by now, so this also holds that building a
    // terrain does not take over the pointer.
    EXPECT_EQ(AbstractTerrain::current(), current.get());
    current.reset();
    EXPECT_EQ(AbstractTerrain::current(), nullptr);
}

TEST_F(AbstractTerrainTest, SwitchesStartOffAndNamesAreShared) {
    BareTerrain terrain;
    EXPECT_FALSE(terrain.isCullingDisabled());
    EXPECT_FALSE(terrain.isDetailMaterialMapEnabled());
    terrain.disableCulling(true);
    terrain.enableDetailMaterialMap(true);
    EXPECT_TRUE(terrain.isCullingDisabled());
    EXPECT_TRUE(terrain.isDetailMaterialMapEnabled());
    EXPECT_FALSE(terrain.getBound().IsValid());
    // The three names are static strings shared by every terrain and the fixture does not reset
    // them, so the test puts back the name and clears the two paths itself.
    const std::string before = AbstractTerrain::current_terrain_name_;
    AbstractTerrain::current_terrain_name_ = "yard";
    AbstractTerrain::current_terrain_path_ = "levels/yard/terrain/";
    AbstractTerrain::occlusion_map_name_ = "levels/yard/terrain/yard.occ";
    EXPECT_EQ(AbstractTerrain::currentName(), "yard");
    EXPECT_EQ(AbstractTerrain::currentPath(), "levels/yard/terrain/");
    EXPECT_EQ(AbstractTerrain::currentOcclusionPath(), "levels/yard/terrain/yard.occ");
    AbstractTerrain::current_terrain_name_ = before;
    AbstractTerrain::current_terrain_path_.clear();
    AbstractTerrain::occlusion_map_name_.clear();
}

}  // namespace
