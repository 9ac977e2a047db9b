// Terrain materials: the material file, the level's material configuration
// and the material and weights the terrain answers at a position.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/MaterialManager.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Terrain/ChunkedTerrain.h"
#include "Graphics/TerrainMaterialManager.h"
#include "TestSupport/TempFolder.h"

namespace {

// Follows terrain materials from the XML file to the answer at a position. TerrainMaterialManager
// turns the file into configurations by name and render materials by id; the level's
// MaterialConfig then picks some of them by name, and the terrain weighs those by slope and by the
// material map's channels. The weight tests skip the files and hand render materials straight to a
// small flat terrain. The text below repeats an id and a name and leaves one name empty on
// purpose. The current terrain and the highest material id are static, so the fixture resets them
// around each test.
const char* const kMaterialFile = R"(<?xml version="1.0" ?>
<TERRAIN_MATERIAL>
    <HIGHEST_ID value="3" />
    <TERRAIN_MATERIAL id="1" name="rock">
        <BASEMAP file="terrain\rock.dds" />
        <COLOR1 r="0.5" g="0.25" b="1" />
        <GLOSSINESS value="16" />
        <PHYSIC_MAT_NAME name="" />
    </TERRAIN_MATERIAL>
    <TERRAIN_MATERIAL id="2" name="grass" />
    <TERRAIN_MATERIAL id="2" name="sand" />
    <TERRAIN_MATERIAL id="3" name="grass" />
    <TERRAIN_MATERIAL id="5" name="" />
</TERRAIN_MATERIAL>
)";

class TerrainMaterialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        createPlainIOEngine();
        AbstractTerrain::current_terrain_ = nullptr;
        // Loading a file changes this static id, so the old value is kept here and put back in
        // TearDown; otherwise the ids given out would depend on which tests ran before.
        saved_highest_ = TerrainMaterialConfig::highest_id_;
    }
    void TearDown() override {
        AbstractTerrain::current_terrain_ = nullptr;
        TerrainMaterialConfig::highest_id_ = saved_highest_;
        IOEngine::deleteInstance();
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = folder_.path() + "/" + name;
        // Binary mode keeps the bytes exactly as given, and the temporary stream closes at the end
        // of the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    TempFolder folder_{"tarvisk_terrain_materials"};
    int32_t saved_highest_ = 0;
};

TEST_F(TerrainMaterialsTest, TheMaterialFileGivesOneConfigurationPerNameAndOneRenderMaterialPerId) {
    TerrainMaterialManager manager;
    ASSERT_TRUE(manager.loadMaterials(write("DTML.tml", kMaterialFile)));
    // Five entries give three names: rock, grass and sand. The second grass adds no name and the
    // nameless entry is dropped.
    EXPECT_EQ(manager.getMaterialMap().size(), 3u);
    // A name is found with a "#2" or ".dds" ending attached, though the map holds plain "rock".
    const ref_ptr<TerrainMaterialConfig> rock = manager.getTerrainMaterialConfig("rock#2");
    ASSERT_TRUE(rock);
    EXPECT_EQ(rock->getBaseTextureName(), "terrain\\rock.dds");
    EXPECT_FLOAT_EQ(rock->getMaterialColor(1).y, 0.25f);
    EXPECT_FLOAT_EQ(rock->getGlossiness(), 16.0f);
    // The file gives no height scale and no sound name, and its physics name is empty, so this and
    // the next two checks see the defaults.
    EXPECT_FLOAT_EQ(rock->getHeightMapScale(), 0.5f);
    EXPECT_EQ(rock->getPhysicMaterialName(), "terrain");
    EXPECT_EQ(rock->getSoundMaterialName(), "not_defined");
    EXPECT_TRUE(manager.getTerrainMaterialConfig("rock.dds"));
    EXPECT_FALSE(manager.getTerrainMaterialConfig("mud"));
    // The repeated id 2 became 4; the second "grass" keeps the first in the map.
    EXPECT_EQ(manager.getTerrainMaterialConfig("sand")->getMaterialID(), 4);
    EXPECT_EQ(manager.getTerrainMaterialConfig("grass")->getMaterialID(), 2);
    // The file declares 3 as its highest id; the repeated id 2 took the next one, 3 + 1 = 4, and
    // raised the mark.
    EXPECT_EQ(TerrainMaterialConfig::highest_id_, 4);
    // Id 3, the second grass, has a render material although its configuration is not in the name
    // map. Id 5 has none, since its entry has no name.
    for (int id : {1, 2, 3, 4}) EXPECT_TRUE(manager.getDefaultRenderMaterial(id)) << id;
    for (int id : {-1, 0, 5}) EXPECT_FALSE(manager.getDefaultRenderMaterial(id)) << id;
}

TEST_F(TerrainMaterialsTest, UnreadableOrRootlessFilesAreRefused) {
    TerrainMaterialManager manager;
    EXPECT_FALSE(manager.loadMaterials(folder_.path() + "/missing.tml"));
    EXPECT_FALSE(manager.loadMaterials(write("empty.tml", "")));
    // The lone byte E9 is not valid UTF-8, so the text cannot be parsed.
    EXPECT_FALSE(manager.loadMaterials(write("latin1.tml", "<A name=\"\xe9\"/>")));
    std::string deep;
    // Five thousand nested elements, none of them closed: the load has to return false rather than
    // run out of stack.
    for (int k = 0; k < 5000; ++k) deep += "<a>";
    EXPECT_FALSE(manager.loadMaterials(write("deep.tml", deep)));
    EXPECT_TRUE(manager.getMaterialFileName().empty());
}

// A 3 x 3 grid (2 x 2 cells) with the four map materials and the two basic ones.
class TerrainMaterialWeightsTest : public TerrainMaterialsTest {
protected:
    void SetUp() override {
        // The base fixture comes first so that the IOEngine exists before the terrain; TearDown
        // releases the terrain before the engine is deleted.
        TerrainMaterialsTest::SetUp();
        terrain_ = new ChunkedTerrain();
        terrain_->Init("");
        const std::vector<float> flat(9, 0.0f);
        ASSERT_TRUE(terrain_->loadTerrainFromData(flat.data(), 3, 4.0f, false));
    }
    void TearDown() override {
        terrain_ = nullptr;
        TerrainMaterialsTest::TearDown();
    }
    static ref_ptr<TerrainRenderMaterial> made(float slope = 0.0f, float scale = 0.0f) {
        ref_ptr<TerrainRenderMaterial> m(new TerrainRenderMaterial());
        m->slope_ = slope;
        m->slope_scale_ = scale;
        return m;
    }
    void setTexel(int cell, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        std::vector<uint8_t>& data = terrain_->materialMapData();
        // Four cells of four bytes. Once the map has this size, further calls keep the texels
        // already set.
        data.resize(4 * 4, 0);
        // The map stores a texel as blue, green, red, alpha, while channels are numbered 0 red, 1
        // green, 2 blue, 3 alpha.
        const uint8_t bgra[4] = {b, g, r, a};
        std::copy(bgra, bgra + 4, data.begin() + 4 * cell);
    }
    ref_ptr<ChunkedTerrain> terrain_;
};

TEST_F(TerrainMaterialWeightsTest, MapMaterialsCoverTheEarlierOnesByTheirChannel) {
    // The second list gives each material its map channel; -1 marks a basic material, which is
    // weighed by slope instead.
    terrain_->setRenderMaterials({made(0.5f, 1.0f), made(), made(), made(), made(), made()}, {-1, -1, 0, 1, 2, 3});
    setTexel(0, 255, 0, 0, 128);
    float w[6] = {};
    terrain_->getMaterialPercentage(Point3D(-2.0f, 0.0f, -2.0f), w);
    const float a = 128.0f / 255.0f;
    // Each map material scales the earlier weights by one minus its own. Red 255 takes all from
    // the basic pair, so w[2] is 1; alpha 128 then takes 0.502 and leaves w[2] 0.498.
    EXPECT_NEAR(w[2], 1.0f - a, 1e-6f);
    EXPECT_NEAR(w[5], a, 1e-6f);
    EXPECT_NEAR(w[0], 0.0f, 1e-6f);
    EXPECT_NEAR(w[1], 0.0f, 1e-6f);
    // The heaviest material is the answer: 0.502 for material 5 just beats 0.498 for material 2.
    EXPECT_EQ(terrain_->getMaterial(Point3D(-2.0f, 0.0f, -2.0f)).get(), terrain_->getMaterial(5).get());
    // The current terrain answers the same through its base, as game code asks it.
    AbstractTerrain* base = terrain_.get();
    EXPECT_EQ(base->getMaterial(Point3D(-2.0f, 0.0f, -2.0f)).get(), terrain_->getMaterial(5).get());
}

TEST_F(TerrainMaterialWeightsTest, AMaterialLeftOutDoesNotShiftTheChannelsOfTheOthers) {
    // Map material 0 has no configuration: the green one follows the basic pair.
    terrain_->setRenderMaterials({made(0.5f, 1.0f), made(), made()}, {-1, -1, 1});
    // Red is full as a trap: reading the channel by list position would give material 2 the weight
    // 1 instead of 40 / 255, about 0.157.
    setTexel(0, 255, 40, 0, 0);
    float w[6] = {};
    terrain_->getMaterialPercentage(Point3D(-2.0f, 0.0f, -2.0f), w);
    EXPECT_NEAR(w[2], 40.0f / 255.0f, 1e-6f);
}

TEST_F(TerrainMaterialWeightsTest, TwoMaterialsBlendBySlopeOnlyAndTiesKeepTheEarlier) {
    terrain_->setRenderMaterials({made(1.0f, 1.0f), made()}, {-1, -1});
    // The -1 fill shows that only as many weights are written as there are materials; w[2] keeps
    // it.
    float w[6] = {-1, -1, -1, -1, -1, -1};
    terrain_->getMaterialPercentage(Point3D(-2.0f, 0.0f, -2.0f), w);
    // Flat ground: w = clamp01((1 - 1) x 20 + 0.5) = 0.5 for both.
    EXPECT_FLOAT_EQ(w[0], 0.5f);
    EXPECT_FLOAT_EQ(w[1], 0.5f);
    EXPECT_EQ(w[2], -1.0f);
    EXPECT_EQ(terrain_->getMaterial(Point3D(-2.0f, 0.0f, -2.0f)).get(), terrain_->getMaterial(0).get());
    EXPECT_FALSE(terrain_->getMaterial(7));
    // With no materials at all there is nothing to ask for a physics id, and the answer is -1.
    terrain_->setRenderMaterials({}, {});
    EXPECT_EQ(terrain_->getMaterialPhysicID(Point3D(0, 0, 0)), -1);
}

TEST_F(TerrainMaterialWeightsTest, TheLevelConfigurationNamesTheMaterialsItsFileKnows) {
    TerrainMaterialManager* manager = terrain_->getTerrainMaterialManager();
    ASSERT_NE(manager, nullptr);
    // The names in the level's configuration are looked up among these materials, so they have to
    // be loaded before setMaterialFile.
    ASSERT_TRUE(manager->loadMaterials(write("DTML.tml", kMaterialFile)));
    GraphicsEngine graphics;
    ref_ptr<MaterialConfig> config(new MaterialConfig());
    config->setMaterialName("yard");
    config->setEffectName("TerrainMaterialBlendingEffect");
    config->setParam("basic_material_0", std::string("rock"));
    config->setParam("basic_material_1", std::string("grass"));
    // No loaded material is called "mud", so map material 0 is left out while sand keeps channel
    // 1.
    config->setParam("map_material_0", std::string("mud"));
    config->setParam("map_material_1", std::string("sand"));
    config->setParam("basic_slope_0", 0.7f);
    config->setParam("basic_colmult_1_1", 2.0f);
    config->setParam("map_mult_col_1_g", 0.25f);
    config->setParam("use_detail_material_map", std::string("true"));
    graphics.getMaterialManager()->addMaterial(config);
    // No such file is written by the test: the configuration is found in the material manager
    // under the name "yard", the path's file name without its ending.
    ASSERT_TRUE(terrain_->setMaterialFile("levels/yard/yard.mcfg"));
    EXPECT_EQ(terrain_->getMaterialName(), "yard");
    // Rock, grass and sand; sand is third in the terrain's list but still reads channel 1.
    ASSERT_EQ(terrain_->getNumMaterials(), 3);
    EXPECT_FLOAT_EQ(terrain_->getMaterial(0)->slope_, 0.7f);
    EXPECT_FLOAT_EQ(terrain_->getMaterial(1)->getColorMult1(), 2.0f);
    EXPECT_EQ(terrain_->getMaterialChannel(2), 1);
    EXPECT_EQ(terrain_->getMaterial(2)->getSlotIndex(), 1);
    EXPECT_FLOAT_EQ(terrain_->getMaterial(2)->getMultColor()[1], 0.25f);
    EXPECT_EQ(terrain_->getMaterial(2)->getConfig().get(), manager->getTerrainMaterialConfig("sand").get());
    EXPECT_TRUE(terrain_->isDetailMaterialMapEnabled());
    // The blending draws the map materials in their channel's slot.
    const std::vector<ref_ptr<TerrainRenderMaterial>>& blended =
        TerrainMaterialBlendingTechnique::getCurrentMaterials();
    ASSERT_EQ(blended.size(), 4u);
    EXPECT_FALSE(blended[0]);
    EXPECT_EQ(blended[1].get(), terrain_->getMaterial(2).get());
    // The list is static and holds references to the materials, so it would outlive this test's
    // terrain if it were not cleared.
    TerrainMaterialBlendingTechnique::clearCurrentMaterials();
    EXPECT_FALSE(terrain_->setMaterialFile("levels/yard/unknown.mcfg"));
    // A configuration that is not found leaves the earlier materials in place.
    EXPECT_EQ(terrain_->getNumMaterials(), 3);
}

}  // namespace
