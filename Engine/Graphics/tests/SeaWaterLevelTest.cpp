// The sea: its mesh, its settings file, the water materials it answers for
// a position and its trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Ground at a height that the test sets per x: negative x lies deeper.
class SeaBedTerrain : public AbstractTerrain {
public:
    ENTITY_TYPE_OPERATIONS(SeaBedTerrain)
    void Init(const char*) override {}
    void Render() override {}
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    bool getHeight(float x, float, float& height) const override {
        if (x > 1000.0f) return false;  // off the terrain
        height = x < 0.0f ? deep_height_ : shallow_height_;
        return true;
    }
    float shallow_height_ = 0.0f;
    float deep_height_ = -5.0f;
};

class SeaWaterLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("media:/", folder_.path() + "/", plain, 0));
        sea_ = new SeaWaterLevel();
        sea_->Init("");
    }
    void TearDown() override {
        sea_ = nullptr;
        AbstractTerrain::current_terrain_ = nullptr;
        terrain_ = nullptr;
        materials_.reset();
        IOEngine::deleteInstance();
    }
    // The terrain and its material manager: the water materials at ids 10, 11 and 20, physics ids 100 above.
    void useTerrain() {
        terrain_ = new SeaBedTerrain();
        AbstractTerrain::current_terrain_ = terrain_.get();
        materials_ = std::make_unique<TerrainMaterialManager>();
        addMaterial(10, "ZazidWater");
        addMaterial(11, "ZazidWaterDeep");
        addMaterial(20, "OtherWater");
    }
    void addMaterial(int id, const std::string& name) {
        ref_ptr<TerrainMaterialConfig> config(new TerrainMaterialConfig(id, name));
        config->setPhysicMaterialId(id + 100);
        materials_->addTerrainMaterialConfig(config);
    }

    TempFolder folder_{"tarvisk_sea"};
    LogCapture log_;
    ref_ptr<SeaWaterLevel> sea_;
    ref_ptr<SeaBedTerrain> terrain_;
    std::unique_ptr<TerrainMaterialManager> materials_;
};

TEST(SeaWaterMesh, TheGridHasItsCountsAndWidensTowardsTheBorder) {
    std::vector<uint16_t> indices;
    SeaWaterLevel::buildIndices(indices);
    EXPECT_EQ(indices.size(), 101376u);
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), SeaWaterLevel::kVertexCount);
    std::vector<Point3D> positions;
    SeaWaterLevel::buildVertexPositions(800.0f, 800.0f, positions);
    ASSERT_EQ(positions.size(), 17161u);
    const auto at = [&](int row, int column) { return positions[static_cast<size_t>((row + 65) * 131 + column + 65)]; };
    EXPECT_FLOAT_EQ(at(0, 0).x, 0.0f);
    // Ring 1 of 65: 12.5 x 3 / 64, about 0.59 units.
    EXPECT_NEAR(at(0, 1).x, 12.5f * 3.0f / 64.0f, 1e-5f);
    EXPECT_FLOAT_EQ(at(0, 64).x, 2400.0f);
    EXPECT_FLOAT_EQ(at(0, 65).x, 2400.0f) << "the outer ring repeats ring 64";
    EXPECT_FLOAT_EQ(at(-64, 0).z, -2400.0f);
    for (const Point3D& p : positions) ASSERT_EQ(p.y, 0.0f);
}

TEST_F(SeaWaterLevelTest, InitGivesTheBuiltInLookAndNamesTheCausticItLoads) {
    EXPECT_EQ(SeaWaterLevel::current(), sea_.get());
    EXPECT_EQ(sea_->GetRenderStage(), 8);
    EXPECT_FLOAT_EQ(sea_->getDepthScale(), 20.0f);
    EXPECT_FLOAT_EQ(sea_->getWaterColorDeep().z, 0.749020f);
    EXPECT_EQ(sea_->getCausticTextureFileName(), "terrain/water/causticVolume.dds");
    EXPECT_EQ(sea_->getShallowWaterMaterialName(), "ZazidWater");
    EXPECT_EQ(sea_->getDrawParams().Get(EffectParams::FLOAT_PARAM_2), 50.0f);
}

TEST_F(SeaWaterLevelTest, AFileSetsItsKeysAndMissingOnesKeepTheBuiltInLook) {
    folder_.write("sea.cfg",
                  "level_height = 3.5\ndeep_water_color_r = 0.25\nnormal_texture = \"terrain/water/n.png\"\n");
    ASSERT_TRUE(sea_->loadFromSettingsFile("sea.cfg"));
    EXPECT_FLOAT_EQ(sea_->getLevelHeight(), 3.5f);
    EXPECT_FLOAT_EQ(sea_->getWaterColorDeep().x, 0.25f);
    EXPECT_FLOAT_EQ(sea_->getWaterColorDeep().y, 0.513726f);
    EXPECT_FLOAT_EQ(sea_->getDepthScale(), 20.0f);
    EXPECT_FLOAT_EQ(sea_->getHeightScale(), 0.4f);
    EXPECT_EQ(sea_->getNormalTextureFileName(), "terrain/water/n.png");
    EXPECT_EQ(sea_->getFoamTextureFileName(), "terrain/water/beachfoam.png");
    EXPECT_FALSE(sea_->useTrigger());

    EXPECT_FALSE(sea_->loadFromSettingsFile("missing.cfg"));
    EXPECT_FALSE(sea_->loadFromSettingsFile("../sea.cfg"));
    EXPECT_FLOAT_EQ(sea_->getLevelHeight(), 3.5f);
}

TEST_F(SeaWaterLevelTest, BadValuesAndNamesOutsideTheMediaAreRefusedKeyByKey) {
    folder_.write("sea.cfg",
                  "level_height = nan.0\ndepth_scale = \"3.0\"\ntimer_scale = 1e50.0\nuv_scale = 8.0\n"
                  "foam_texture = \"../../secret.png\"\ncaustic_texture = \"/etc/c.dds\"\nuse_trigger = 1\n");
    ASSERT_TRUE(sea_->loadFromSettingsFile("sea.cfg"));
    EXPECT_FLOAT_EQ(sea_->getLevelHeight(), 0.0f);
    EXPECT_FLOAT_EQ(sea_->getDepthScale(), 20.0f);
    EXPECT_FLOAT_EQ(sea_->getTimerScale(), 50.0f);
    EXPECT_FLOAT_EQ(sea_->getUVScale(), 8.0f);
    EXPECT_EQ(sea_->getFoamTextureFileName(), "terrain/water/beachfoam.png");
    EXPECT_EQ(sea_->getCausticTextureFileName(), "terrain/water/causticVolume.dds");
    EXPECT_FALSE(sea_->useTrigger());
    for (const char* key :
         {"level_height", "depth_scale", "timer_scale", "foam_texture", "caustic_texture", "use_trigger"}) {
        EXPECT_TRUE(log_.has({"\"" + std::string(key) + "\"", "refused"}) ||
                    log_.has({"'" + std::string(key) + "'", "not a finite number"}))
            << key;
    }
}

TEST_F(SeaWaterLevelTest, AHugeFileIsRefusedWholeAndACutOneKeepsTheKeysBeforeTheCut) {
    std::string huge = "uv_scale = 8.0\n";
    huge += std::string(1024 * 1024, ' ');
    folder_.write("huge.cfg", huge);
    EXPECT_FALSE(sea_->loadFromSettingsFile("huge.cfg"));
    EXPECT_FLOAT_EQ(sea_->getUVScale(), 16.0f);
    EXPECT_TRUE(log_.has({"huge.cfg", "refused"}));

    folder_.write("cut.cfg", "uv_scale = 8.0\ndepth_scale = 3.0\nlevel_height = -");
    ASSERT_TRUE(sea_->loadFromSettingsFile("cut.cfg"));
    EXPECT_FLOAT_EQ(sea_->getUVScale(), 8.0f);
    EXPECT_FLOAT_EQ(sea_->getDepthScale(), 3.0f);
    EXPECT_FLOAT_EQ(sea_->getLevelHeight(), 0.0f);
}

TEST_F(SeaWaterLevelTest, ATriggerWithoutHeightStandsAtZeroAndAnotherReplacesIt) {
    folder_.write("sea.cfg", "use_trigger = true\n");
    ASSERT_TRUE(sea_->loadFromSettingsFile("sea.cfg"));
    ASSERT_TRUE(sea_->useTrigger());
    ASSERT_NE(sea_->getTrigger(), nullptr);
    EXPECT_EQ(sea_->getTrigger()->getDescription().position[1], 0.0f);
    EXPECT_STREQ(sea_->getTrigger()->getName(), "SeaWaterTrigger");
    ref_ptr<const SeaWaterTrigger> first(sea_->getTrigger());
    sea_->activateTrigger(2.0f);
    EXPECT_NE(sea_->getTrigger(), first.get());
    EXPECT_EQ(first->referenceCount(), 1) << "the sea let go of the first trigger";
    EXPECT_EQ(sea_->getTrigger()->getDescription().extent[0], 100.0f);
    sea_->disableTrigger();
    EXPECT_FALSE(sea_->useTrigger());
    EXPECT_EQ(sea_->getTrigger(), nullptr);
}

TEST_F(SeaWaterLevelTest, DeepOnlyPastTheDeepDepthAndOffTheTerrainCountsAsZero) {
    useTerrain();
    sea_->setLevelHeight(0.5f);
    EXPECT_EQ(sea_->getTerrainRenderMaterial(Point3D(1, 0, 0)), nullptr) << "no id yet: nothing cached";
    sea_->setShallowTerrainMaterial("ZazidWater");
    sea_->setDeepTerrainMaterial("ZazidWaterDeep");
    EXPECT_EQ(sea_->getShallowWaterMaterialId(), 10);
    EXPECT_EQ(sea_->getDeepWaterMaterialId(), 11);
    // Depth 0.5 equals the deep material depth: shallow.
    EXPECT_EQ(sea_->getTerrainRenderMaterialPhysicId(Point3D(1, 0, 0)), 110);
    EXPECT_EQ(sea_->getTerrainRenderMaterialPhysicId(Point3D(-1, 0, 0)), 111);
    EXPECT_EQ(sea_->getTerrainRenderMaterialPhysicId(Point3D(2000, 0, 0)), 110);
    sea_->setLevelHeight(0.6f);
    EXPECT_EQ(sea_->getTerrainRenderMaterialPhysicId(Point3D(2000, 0, 0)), 111);
    // A new id drops the material of the old one.
    sea_->setDeepWaterMaterialId(20);
    EXPECT_EQ(sea_->getTerrainRenderMaterialPhysicId(Point3D(-1, 0, 0)), 120);
}

TEST_F(SeaWaterLevelTest, TheCameraPassMovesThePlaneAndResolvesTheMaterialsOnlyWhileEnabled) {
    useTerrain();
    sea_->setLevelHeight(2.0f);
    ref_ptr<PositionCamera> camera(new PositionCamera(Point3D(30, 40, 50)));
    sea_->setEnabled(false);
    sea_->UpdateFromCamera(camera.get());
    EXPECT_EQ(sea_->getWorldMatrix().m[12], 0.0f);
    EXPECT_EQ(sea_->getShallowWaterMaterialId(), -1) << "a sea that is off resolves nothing";
    sea_->setEnabled(true);
    sea_->UpdateFromCamera(camera.get());
    EXPECT_EQ(sea_->getWorldMatrix().m[12], 30.0f);
    EXPECT_EQ(sea_->getWorldMatrix().m[13], 2.0f);
    EXPECT_EQ(sea_->getWorldMatrix().m[14], 50.0f);
    EXPECT_EQ(sea_->getShallowWaterMaterialId(), 10);
    EXPECT_EQ(sea_->getDrawParams().Get(EffectParams::VOID_PARAM_1) != nullptr, true);
    // Once resolved, the name is not looked up again: a later configuration of that name changes nothing.
    materials_->removeTerrainMaterialConfig("ZazidWater");
    addMaterial(12, "ZazidWater");
    sea_->UpdateFromCamera(camera.get());
    EXPECT_EQ(sea_->getShallowWaterMaterialId(), 10) << "resolved once";
}

}  // namespace
