// The yard's committed terrain read back through the terrain: its grid is the
// one the shape describes, flat under the yard and along the road, hilly
// beyond, the panorama land round it falling below the sea; the material map
// puts the road on the road, the material files name the textures that are
// there and the sea's water, and the grass thins away from the yard.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <d3d9_platform.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Terrain/tests/TerrainGlobals.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "Scene/Path3DManager.h"
#include "Forest/GroundFoliage/GroundFoliage.h"
#include "Terrain/ChunkedTerrain.h"
#include "Terrain/TerrainMapFiles.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "Tarvisk/tools/YardTerrainShape.h"

namespace {

const std::string kYardTerrainMedia = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/";
const std::string kTerrain = kYardTerrainMedia + "levels/yard/terrain/";

class YardTerrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        createPlainIOEngine();
        AbstractTerrain::current_terrain_ = nullptr;
        terrain_ = new ChunkedTerrain();
        ASSERT_TRUE(terrain_->loadTerrainFromFile(kTerrain + "yard.raw", kTerrain + "yard_panorama.raw",
                                                  kTerrain + "yard_occlusion.raw", yard_terrain::kSpacing, false,
                                                  true));
        ASSERT_TRUE(terrain_->loadMaterialMap(kTerrain + "yard_materials.raw"));
        ref_ptr<Path3DManager> paths(new Path3DManager());
        ASSERT_TRUE(paths->loadPath3DFile(kYardTerrainMedia + "levels/yard/track.pth"));
        const ref_ptr<Path> loop = paths->getPath("loop");
        ASSERT_TRUE(loop);
        for (int k = 0; k < loop->getNumControlPoints(); ++k)
            loop_.push_back({loop->getControlPoint(k).x, loop->getControlPoint(k).z});
    }
    void TearDown() override {
        terrain_ = nullptr;
        terrain_test::clearCurrentTerrain();
        IOEngine::deleteInstance();
    }

    float heightAt(float x, float z) {
        float h = NAN;
        EXPECT_TRUE(terrain_->getHeight(x, z, h)) << x << ", " << z;
        return h;
    }
    // The material-map channel that is set in the cell under a point, -1 for none.
    int channelAt(float x, float z) {
        float value[4];
        if (!terrain_->getMaterialMapValue(x, z, value)) return -1;
        int found = -1;
        for (int c = 0; c < 4; ++c) {
            if (value[c] == 255.0f) found = found == -1 ? c : -2;
        }
        return found;
    }

    ref_ptr<ChunkedTerrain> terrain_;
    std::vector<yard_terrain::GroundPoint> loop_;
};

TEST_F(YardTerrainTest, GridIsTheShapeAtEveryVertex) {
    const yard_terrain::Shape shape(loop_);
    AbstractHeightField* field = terrain_->getHeightField();
    ASSERT_EQ(field->getWidth(), yard_terrain::kSide);
    ASSERT_EQ(field->getHeight(), yard_terrain::kSide);
    int wrong = 0;
    for (uint32_t r = 0; r < yard_terrain::kSide; ++r) {
        for (uint32_t c = 0; c < yard_terrain::kSide; ++c) {
            float x = 0.0f, z = 0.0f;
            terrain_->mapToWorld(static_cast<int>(c), static_cast<int>(r), x, z);
            if (std::fabs(field->getHeightAt(c, r) - shape.height(x, z)) > 1e-4f) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The grid is centred on the yard: the middle vertex is the origin.
    float x = 1.0f, z = 1.0f;
    terrain_->mapToWorld(128, 128, x, z);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(z, 0.0f);
    AbstractHeightField* panorama = terrain_->getPanoramaHeightField();
    ASSERT_EQ(panorama->getWidth(), yard_terrain::kPanoramaSide);
    const float half = 0.5f * static_cast<float>(yard_terrain::kPanoramaSide - 1) * yard_terrain::kPanoramaSpacing;
    for (uint32_t k : {0u, 100u, 256u, 400u, 512u}) {
        const float at = static_cast<float>(k) * yard_terrain::kPanoramaSpacing - half;
        EXPECT_NEAR(panorama->getHeightAt(k, 512u - k), shape.panoramaHeight(at, -at), 1e-4f) << k;
    }
}

TEST_F(YardTerrainTest, FlatUnderTheYardAndAlongTheRoadHillsBeyond) {
    struct Case {
        float x, z;
    };
    // Under the yard's slab, a grid spacing in from its edge and more.
    for (Case p : {Case{0, 0}, Case{15.5f, 15.5f}, Case{-16, 3}, Case{7, -15.9f}})
        EXPECT_NEAR(heightAt(p.x, p.z), yard_terrain::kFlatHeight, 1e-4f) << p.x << ", " << p.z;
    // At the slab's edge and on the road just beyond it (vertices), level with the slab's top; between the two
    // the ground climbs from under the slab to its top.
    for (Case p : {Case{20, 0}, Case{-20, 8}, Case{0, 20}, Case{12, -20}, Case{20, 20}})
        EXPECT_NEAR(heightAt(p.x, p.z), 0.0f, 1e-4f) << p.x << ", " << p.z;
    for (Case p : {Case{18, 0}, Case{-18, 18}, Case{5, -19}}) {
        EXPECT_GE(heightAt(p.x, p.z), yard_terrain::kFlatHeight - 1e-4f) << p.x << ", " << p.z;
        EXPECT_LE(heightAt(p.x, p.z), 1e-4f) << p.x << ", " << p.z;
    }
    // Far from both the ground climbs to the hills (vertices, where the grid holds them exactly).
    for (Case p : {Case{300, 300}, Case{-252, 120}, Case{80, -400}}) {
        EXPECT_NEAR(heightAt(p.x, p.z), yard_terrain::Shape::hills(p.x, p.z), 1e-3f);
        EXPECT_GT(heightAt(p.x, p.z), 10.0f);
    }
    // Between, the ground rises without a cliff: never steeper than 1.5 along the diagonal.
    const float step = 4.0f * std::sqrt(2.0f);
    float previous = heightAt(20.0f, 20.0f);
    for (float d = 24.0f; d < 140.0f; d += 4.0f) {
        const float h = heightAt(d, d);
        EXPECT_LT(std::fabs(h - previous), 1.5f * step) << d;
        previous = h;
    }
}

// The terrain's collision holes the four cells round every sample below 0; the
// slab's own collision stands in for the ground only where the slab lies, so
// every holed cell must lie under it, and its middle is holed.
TEST_F(YardTerrainTest, CollisionHolesLieUnderTheSlab) {
    AbstractHeightField* field = terrain_->getHeightField();
    const float s = yard_terrain::kSpacing;
    int holes = 0, outside = 0;
    for (uint32_t r = 0; r < yard_terrain::kSide; ++r) {
        for (uint32_t c = 0; c < yard_terrain::kSide; ++c) {
            if (!(field->getHeightAt(c, r) < 0.0f)) continue;
            ++holes;
            float x = 0.0f, z = 0.0f;
            terrain_->mapToWorld(static_cast<int>(c), static_cast<int>(r), x, z);
            if (std::fabs(x) + s > yard_terrain::kYardHalf || std::fabs(z) + s > yard_terrain::kYardHalf) {
                ADD_FAILURE() << "the hole round " << x << ", " << z << " reaches past the slab";
                if (++outside == 5) return;
            }
        }
    }
    EXPECT_GT(holes, 0);
    EXPECT_LT(field->getHeightAt(128, 128), 0.0f);
}

TEST_F(YardTerrainTest, MaterialMapFollowsTheShape) {
    const yard_terrain::Shape shape(loop_);
    // The road on every loop point and on the shortcut's end at the yard's south.
    for (const yard_terrain::GroundPoint& p : loop_) EXPECT_EQ(channelAt(p.x + 0.5f, p.z + 0.5f), yard_terrain::kRoad);
    EXPECT_EQ(channelAt(0.0f, 0.0f), yard_terrain::kSand);
    // Every cell holds exactly the one channel the shape gives it, and all four occur.
    int counts[4] = {};
    int wrong = 0;
    for (int j = 0; j < 256; ++j) {
        for (int i = 0; i < 256; ++i) {
            float x = 0.0f, z = 0.0f;
            terrain_->mapToWorld(i, j, x, z);
            const int expected = shape.channel(x + 2.0f, z + 2.0f, shape.cellNormalY(x, z, yard_terrain::kSpacing));
            const int found = channelAt(x + 2.0f, z + 2.0f);
            if (found != expected) ++wrong;
            if (found >= 0) ++counts[found];
        }
    }
    EXPECT_EQ(wrong, 0);
    for (int c = 0; c < 4; ++c) EXPECT_GT(counts[c], 0) << c;
}

TEST_F(YardTerrainTest, MaterialFilesNameTheMapChannelsAndTheirTextures) {
    TerrainMaterialManager materials;
    ASSERT_TRUE(materials.loadMaterials(kYardTerrainMedia + "materials/DTML.tml"));
    TiXmlDocument mcfg;
    ASSERT_TRUE(mcfg.LoadFile((kYardTerrainMedia + "materials/yard_terrain.mcfg").c_str()));
    std::vector<ref_ptr<TerrainRenderMaterial>> slots;
    std::vector<int32_t> channels;
    for (const TiXmlElement* p = mcfg.RootElement()->FirstChildElement("PARAM"); p != nullptr;
         p = p->NextSiblingElement("PARAM")) {
        const std::string key = p->FirstAttribute()->Name();
        const bool basic = key.rfind("basic_material_", 0) == 0, map = key.rfind("map_material_", 0) == 0;
        if (!basic && !map) continue;
        const ref_ptr<TerrainMaterialConfig> config = materials.getTerrainMaterialConfig(p->FirstAttribute()->Value());
        ASSERT_TRUE(config) << key;
        EXPECT_TRUE(std::filesystem::exists(kYardTerrainMedia + config->getBaseTextureName()))
            << config->getBaseTextureName();
        slots.push_back(ref_ptr<TerrainRenderMaterial>(new TerrainRenderMaterial(config)));
        channels.push_back(basic ? -1 : std::stoi(key.substr(std::string("map_material_").size())));
    }
    ASSERT_EQ(slots.size(), 6u);
    terrain_->setRenderMaterials(slots, channels);
    const ref_ptr<TerrainMaterialConfig> road = materials.getTerrainMaterialConfig("road");
    ASSERT_TRUE(road);
    EXPECT_EQ(road->getPhysicMaterialName(), "asphalt");
    const ref_ptr<TerrainRenderMaterial> onRoad = terrain_->getMaterial(Point3D(15.5f, 0.0f, 0.5f));
    ASSERT_TRUE(onRoad);
    EXPECT_EQ(onRoad->getMaterialID(), road->getMaterialID());
    const ref_ptr<TerrainRenderMaterial> inYard = terrain_->getMaterial(Point3D(0.5f, 0.0f, 0.5f));
    ASSERT_TRUE(inYard);
    EXPECT_EQ(inYard->getMaterialID(), materials.getTerrainMaterialConfig("sand")->getMaterialID());
}

TEST_F(YardTerrainTest, SevenMaterialsNameKnownSoundsAndTwoHoursHaveTheirShadow) {
    TerrainMaterialManager materials;
    ASSERT_TRUE(materials.loadMaterials(kYardTerrainMedia + "materials/DTML.tml"));
    ASSERT_EQ(materials.getMaterialMap().size(), 7u);
    TiXmlDocument sounds;
    ASSERT_TRUE(sounds.LoadFile((kYardTerrainMedia + "sound/material_sound_ids.xml").c_str()));
    const std::string soundList = [&] {
        TiXmlPrinter printer;
        sounds.Accept(&printer);
        return std::string(printer.CStr());
    }();
    for (const auto& [name, config] : materials.getMaterialMap()) {
        EXPECT_NE(soundList.find("\"" + config->getSoundMaterialName() + "\""), std::string::npos) << name;
        EXPECT_TRUE(std::filesystem::exists(kYardTerrainMedia + config->getBaseTextureName())) << name;
    }
    // The run-length shadow of 9.0 and 17.5 decodes to every texel; the evening one casts longer shadows.
    int dark[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const char* hour = k == 0 ? "shadow_map_9_0" : "shadow_map_17_5";
        std::vector<uint8_t> map((yard_terrain::kSide - 1) * (yard_terrain::kSide - 1) * 4, 7);
        ASSERT_TRUE(readCompressedMapChannel(map.data(), yard_terrain::kSide - 1, yard_terrain::kSide - 1, 4, 3,
                                             kTerrain + "yard_shadow_maps/" + hour + ".compressed"))
            << hour;
        for (size_t t = 3; t < map.size(); t += 4) dark[k] += map[t] < 128 ? 1 : 0;
        EXPECT_GT(dark[k], 0) << hour;
    }
    EXPECT_GT(dark[1], dark[0]);
}

TEST_F(YardTerrainTest, PanoramaHasItsColourTexture) {
    std::ifstream in(kTerrain + "yard_panorama.raw.tga", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 18u);
    // A true-colour image, plain or run-length coded, of 128 x 128 texels.
    EXPECT_TRUE(bytes[2] == 2 || bytes[2] == 10) << int(bytes[2]);
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 128);
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 128);
    EXPECT_TRUE(bytes[16] == 24 || bytes[16] == 32) << int(bytes[16]);
}

// The yard's sea file names its water materials by the names of the yard's material file: both resolve to
// their own ids, and the sea answers the shallow water over the yard's ground under its level and the deep water
// once the ground lies deeper than its deep depth.
TEST_F(YardTerrainTest, TheSeaResolvesItsShallowAndDeepWaterMaterials) {
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
    IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("media:/", kYardTerrainMedia, plain, 0));
    TerrainMaterialManager materials;
    ASSERT_TRUE(materials.loadMaterials(kYardTerrainMedia + "materials/DTML.tml"));
    const ref_ptr<TerrainMaterialConfig> shallow = materials.getTerrainMaterialConfig("ZazidWater");
    const ref_ptr<TerrainMaterialConfig> deep = materials.getTerrainMaterialConfig("ZazidWaterDeep");
    ASSERT_TRUE(shallow);
    ASSERT_TRUE(deep);
    AbstractTerrain::current_terrain_ = terrain_.get();
    ref_ptr<SeaWaterLevel> sea(new SeaWaterLevel());
    ASSERT_TRUE(sea->loadFromSettingsFile("levels/yard/sea.cfg"));
    EXPECT_EQ(sea->getShallowWaterMaterialId(), shallow->getMaterialID());
    EXPECT_EQ(sea->getDeepWaterMaterialId(), deep->getMaterialID());
    EXPECT_GE(sea->getShallowWaterMaterialId(), 0);
    EXPECT_NE(sea->getShallowWaterMaterialId(), sea->getDeepWaterMaterialId());
    EXPECT_EQ(sea->getShallowWaterMaterialName(), "ZazidWater");
    EXPECT_EQ(sea->getDeepWaterMaterialName(), "ZazidWaterDeep");
    EXPECT_FLOAT_EQ(sea->getLevelHeight(), yard_terrain::kSeaLevel);
    // Under the level the yard's flat ground (10 cm deep) is shallow water; raised 10 units, deep water.
    sea->setLevelHeight(0.0f);
    const ref_ptr<TerrainRenderMaterial>& near = sea->getTerrainRenderMaterial(Point3D(0.5f, -0.2f, 0.5f));
    ASSERT_TRUE(near);
    EXPECT_EQ(near->getMaterialID(), shallow->getMaterialID());
    sea->setLevelHeight(10.0f);
    const ref_ptr<TerrainRenderMaterial>& far = sea->getTerrainRenderMaterial(Point3D(0.5f, -0.2f, 0.5f));
    ASSERT_TRUE(far);
    EXPECT_EQ(far->getMaterialID(), deep->getMaterialID());
    sea = nullptr;
}

// Round the height grid the panorama land falls from the hills at the grid's edge to the sea floor, below the
// sea's level, so the yard lies on an island: the panorama meets the grid at its edge and lies under water in
// every direction well beyond it.
TEST_F(YardTerrainTest, ThePanoramaLandFallsBelowTheSeaBeyondTheGrid) {
    AbstractHeightField* panorama = terrain_->getPanoramaHeightField();
    const float edge = yard_terrain::kGridHalf;
    struct Case {
        float x, z;
    };
    for (Case p : {Case{edge, 0.0f}, Case{-edge, 96.0f}, Case{40.0f, edge}, Case{-200.0f, -edge}}) {
        float grid = NAN, around = NAN;
        // The grid's last column and row answer on their inner side.
        ASSERT_TRUE(terrain_->getHeight(std::min(p.x, edge - 0.01f), std::min(p.z, edge - 0.01f), grid));
        ASSERT_TRUE(panorama->getHeight(p.x, p.z, around)) << p.x << ", " << p.z;
        EXPECT_NEAR(around, grid, 1.5f) << p.x << ", " << p.z;
        EXPECT_GT(around, yard_terrain::kSeaLevel + 5.0f) << "hills at the grid's edge";
    }
    for (Case p : {Case{edge + 300.0f, 0.0f}, Case{0.0f, edge + 300.0f}, Case{-edge - 300.0f, -400.0f},
                   Case{1500.0f, -1500.0f}, Case{-2000.0f, 2000.0f}}) {
        float around = NAN;
        ASSERT_TRUE(panorama->getHeight(p.x, p.z, around)) << p.x << ", " << p.z;
        EXPECT_LT(around, yard_terrain::kSeaLevel - 10.0f) << p.x << ", " << p.z;
    }
}

TEST_F(YardTerrainTest, StartLineDecalLoads) {
    ASSERT_TRUE(terrain_->loadDecalsFromFile(kTerrain + "yard_decals.bin"));
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount() + terrain_->getUnalignedDecalScene()->getCount(), 1);
}

TEST_F(YardTerrainTest, GrassThinsAwayFromTheYard) {
    gfx::Shutdown();
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
    {
        RendererXBox renderer;
        ASSERT_TRUE(renderer.initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                                        false, false));
        ref_ptr<GroundFoliage> foliage(new GroundFoliage());
        ASSERT_TRUE(foliage->loadFoliageFromFile(kTerrain + "yard_foliage.bin"));
        EXPECT_EQ(foliage->getFileVersion(), 4u);
        ASSERT_EQ(foliage->getCellsPerSide(), 16);
        EXPECT_EQ(foliage->getWorldSize(), 1024);
        foliage->streamInAllCells();
        // Plants per cell in the ring of cells round the yard and in the outer ring of the grid.
        int inner = 0, innerCells = 0, outer = 0, outerCells = 0;
        for (int32_t cz = 0; cz < 16; ++cz) {
            for (int32_t cx = 0; cx < 16; ++cx) {
                const int ring = std::max(std::abs(2 * cx - 15), std::abs(2 * cz - 15)) / 2;
                const int plants = foliage->getCell(cx, cz)->plant_count_;
                if (ring <= 1) {
                    inner += plants;
                    ++innerCells;
                } else if (ring >= 3) {
                    outer += plants;
                    ++outerCells;
                }
            }
        }
        EXPECT_GT(foliage->getNumPlants(), 1000);
        EXPECT_GT(inner * outerCells, 2 * outer * innerCells);
        foliage = nullptr;
        gfx::Shutdown();
    }
    platform::d3d9::clearDeviceKind();
}

}  // namespace
