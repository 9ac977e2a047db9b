/*
 * Loads and unloads levels on a headless engine and compares what happened with golden call logs,
 * kept log lines and the entities left in the engine. A test fills a Settings, turns it into a
 * LevelDescription and hands both to loadLevel, with recordCalls placed just before the step whose
 * calls matter. Later tests cover the sky put back on unload, the static trees built on finishing,
 * refused paths, placed asset instances and the event module. The engine has to be started before
 * a level is loaded, and each test gets a fresh media folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "EngineCore/UI3DObject.h"
#include "Graphics/gfx/LightScene.h"
#include "Asset/ms3d/M3DScene.h"
#include "Graphics/environment/Environment.h"
#include "Korvane/Korvane.h"
#include "Korvane/LevelModules.h"
#include "Korvane/components/AssetCameraListener.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Scene/EventModule.h"
#include "Korvane/OutOfBoundsPlane.h"
#include "KorvaneFixture.h"

namespace {
using LevelLoadingTest = KorvaneEngineTest;

// The expected calls, one a line, from a file beside the tests.
std::vector<std::string> golden(const std::string& name) {
    // A file that cannot be opened gives an empty list rather than an error, so the comparison
    // then fails unless no call was recorded either.
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/golden/" + name);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines are dropped, so spacing in a golden file does not count as a call.
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Turns a call list into one text, so that a failed comparison shows the whole sequence and where
// it departs, not just two differing vectors.
std::string joined(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const std::string& line : lines) out << line << "\n";
    return out.str();
}

// Names a file for each kind of content, but writes none of them, so a test must write those it
// wants to load. The indexed lists have a gap: 0, 1 and 3 are set and 2 is absent, and the golden
// log fixes which calls that gives.
Settings fullLevel() {
    Settings level;
    level.set("asset_list", "levels/snow/assets.lst");
    level.set("terrain_height_map", "levels/snow/height.raw");
    level.set("terrain_panorama", "levels/snow/pano.dds");
    level.set("terrain_occlusion_map", "levels/snow/occlusion.dds");
    level.set("terrain_material_map", "levels/snow/material.dds");
    level.set("terrain_mcfg", "levels/snow/terrain.mcfg");
    level.set("decal_file", "levels/snow/decals.cfg");
    level.set("terrain_vertex_spacing", 2.0f);
    level.set("foliage", "levels/snow/foliage.cfg");
    level.set("sea_water_settings_file", "levels/snow/sea.cfg");
    level.set("use_out_of_bounds_plane", "true");
    level.set("level_name", "levels/snow");
    level.set("AssetList[0]", "levels/snow/extra0.lst");
    level.set("AssetList[1]", "levels/snow/extra1.lst");
    level.set("AssetList[3]", "levels/snow/extra3.lst");
    return level;
}
}  // namespace

TEST_F(LevelLoadingTest, DescriptionKeepsAbsentFieldsAndAlwaysWritesTheMapId) {
    Settings level;
    level.set("weather", "weather/snow.cfg");
    level.set("mini_map_left_top", Point3D(1.0f, 2.0f, 3.0f));
    LevelDescription description;
    // The three fields start with values other than their defaults, so a field that was kept can
    // be told from one that was reset.
    description.HUD_map_id = 7;
    description.terrain_vertex_spacing = 3.5f;
    description.display_name = "kept";
    Korvane::fillLevelDescription(level, description);
    // The level has no HUD_map_id, yet 7 becomes 0, while the equally absent spacing stays 3.5.
    // Code that fills a description in two passes therefore loses an earlier map id unless the
    // second level names one.
    EXPECT_EQ(description.HUD_map_id, 0);
    EXPECT_EQ(description.terrain_vertex_spacing, 3.5f);
    EXPECT_EQ(description.display_name, "kept");
    EXPECT_EQ(description.weather, "weather/snow.cfg");
    EXPECT_EQ(description.mini_map_left_top.y, 2.0f);
    LevelDescription fresh;
    Korvane::fillLevelDescription(Settings(), fresh);
    // With nothing set and nothing kept from before, the spacing is the description's own default
    // of 1.
    EXPECT_EQ(fresh.terrain_vertex_spacing, 1.0f);
    level.set("HUD_map_id", 4);
    Korvane::fillLevelDescription(level, fresh);
    EXPECT_EQ(fresh.HUD_map_id, 4);
}

// A vertex spacing that is there but is no number ("nan") does not load the terrain at the default spacing: the
// settings reader logs the value with its file and line, and the description takes a spacing of 0, which the
// terrain refuses as it refuses a written 0. The level's other fields read as before.
TEST_F(LevelLoadingTest, AVertexSpacingThatIsNoNumberIsRefusedLikeZero) {
    // Comes before the load because the media:/ path is looked up in the media folder the engine
    // is given.
    startEngine();
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/data/nan_vertex_spacing.level");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    writeMedia("levels/bad/bad.level", text.str());
    Settings level;
    ASSERT_TRUE(level.load("media:/levels/bad/bad.level"));
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    // A new description starts at 1, so 0 here shows that the field was written and not merely
    // left alone.
    EXPECT_EQ(description.terrain_vertex_spacing, 0.0f);
    EXPECT_EQ(description.terrain_height_map, "levels/yard/terrain/yard.raw");
    EXPECT_EQ(description.display_name, "Yard");
    // Exactly one message from each of the two places: the first names file, line and value, the
    // second names the field. A count of 2 would mean the value is reported again on the way.
    EXPECT_EQ(logged("media:/levels/bad/bad.level line 3: the value 'nan' of 'terrain_vertex_spacing'"), 1u);
    EXPECT_EQ(logged("terrain_vertex_spacing is not a finite number"), 1u);
    // A spacing that is a number reads as it did.
    Settings good;
    good.set("terrain_vertex_spacing", 4.0f);
    // The same description is used again, so 4 also shows that the earlier 0 does not stick.
    Korvane::fillLevelDescription(good, description);
    EXPECT_EQ(description.terrain_vertex_spacing, 4.0f);
}

TEST_F(LevelLoadingTest, FullLevelCallsInOrderAndReportsItsFailedSteps) {
    startEngine();
    // The only level file this test writes. It lies under the level_name folder, which is where
    // the plane's configuration is looked for.
    writeMedia("levels/snow/out_of_bounds_config.cfg", "PositiveX = 300.0\nNegativeX = -300.0\n");
    Settings level = fullLevel();
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    // Starts here so that the calls made by starting the engine and filling the description stay
    // out of the compared log.
    recordCalls();
    // The terrain and the asset lists are named but their modules load nothing here.
    EXPECT_FALSE(Korvane::loadLevel(level, description));
    EXPECT_EQ(joined(calls_), joined(golden("load_full.log")));
    EXPECT_GE(logged("the level's terrain levels/snow/height.raw failed to load"), 1u);
    EXPECT_GE(logged("the level's asset list levels/snow/extra1.lst failed to load"), 1u);
    ref_ptr<OutOfBoundsPlane> plane = engineAccess().getEntityAs<OutOfBoundsPlane>("OutOfBoundsPlane");
    ASSERT_TRUE(plane);
    // 300 is the PositiveX written above, so the plane was configured from the level's folder even
    // though the terrain and asset lists failed.
    EXPECT_EQ(plane->getPlanePosition(OutOfBoundsPlane::PositiveX), 300.0f);
    EXPECT_EQ(SoundXMLResourceManager::getInstance().getMaterialSoundXMLFilename(),
              "sound/behavior/default_material_sound.xml");
    // Progress reaches 100 and drawing on stall is off despite the failed steps: a failure is
    // reported in the result and does not stop the load halfway.
    EXPECT_EQ(uiAccess()->getTargetProgress(), 100.0f);
    EXPECT_EQ(uiAccess()->isDrawLoadingOnStallEnabled(), 0);
    ref_ptr<AssetEntity> assets = engineAccess().getEntityAs<AssetEntity>("AssetEntity");
    ASSERT_TRUE(assets);
    // The order is part of the check, as the names are compared as a sequence and not as a set.
    const std::vector<std::string> order = {"Explosive", "FluidEmitter",        "Collapsible",
                                            "Breakable", "AssetAnimController", "AttachedCamera"};
    // Reads the listeners anew at each call, so the second use below sees any listener that the
    // repeated registration would have added.
    const auto names = [&assets] {
        std::vector<std::string> out;
        for (const ref_ptr<AssetComponentListener>& l : assets->getComponentListeners())
            out.push_back(l->getComponentName());
        return out;
    };
    EXPECT_EQ(names(), order);
    EXPECT_NE(assets->getComponent<AssetCameraListener>(), nullptr);
    Korvane::registerAssetListener();
    EXPECT_EQ(names(), order) << "an ensure twice adds one listener";

    // Clears the load's calls first, so the log compared next holds those of the unload alone.
    recordCalls();
    Korvane::unloadLevel();
    EXPECT_EQ(joined(calls_), joined(golden("unload.log")));
    for (const char* name : {"ChunkedTerrain", "AssetEntity", "OutOfBoundsPlane", "SeaWaterLevel", "CloudEntity"}) {
        EXPECT_FALSE(engineAccess().getEntity(name)) << name;
    }
    // The static terrain pointer must go with the terrain entity, or later code would reach a
    // terrain that the engine no longer holds.
    EXPECT_EQ(AbstractTerrain::current_terrain_, nullptr);
}

TEST_F(LevelLoadingTest, BareLevelSkipsTerrainKeepsOtherEntitiesAndGivesTheBuiltInWeather) {
    startEngine();
    Settings level;
    level.set("doNotAddAssetEntity", false);
    // Written "True" here and "true" in the full level, and this level has no level_name. The
    // plane added below must be gone after the load.
    level.set("use_out_of_bounds_plane", "True");
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    // Left from an earlier level: removed since this level has neither.
    engineAccess().addEntityIfMissing<OutOfBoundsPlane>("OutOfBoundsPlane");
    engineAccess().addEntityIfMissing<SeaWaterLevel>("SeaWaterLevel");
    // Set after the two entities are added by hand, so adding them does not appear in the compared
    // log.
    recordCalls();
    // Nothing is named, so nothing named can fail.
    EXPECT_TRUE(Korvane::loadLevel(level, description));
    EXPECT_EQ(joined(calls_), joined(golden("load_bare.log")));
    // Not asking to leave the asset entity out is not enough to get one: the flag is false, but no
    // asset list is named.
    EXPECT_FALSE(engineAccess().getEntity("AssetEntity"));
    EXPECT_FALSE(engineAccess().getEntity("OutOfBoundsPlane"));
    const WeatherRythm& rhythm = Environment::pInstance_->getWeatherRythm();
    // No weather file is named, so these are built-in values: a day from 7 to 20 with the
    // simulated time at 13.
    EXPECT_EQ(rhythm.getEarliestTime(), 7.0f);
    EXPECT_EQ(rhythm.getLatestTime(), 20.0f);
    EXPECT_EQ(Environment::pInstance_->getWeatherRythm().getSimulatedTimeOfDay(), 13.0f);

    // Only some entities exist: those go, the others are passed over.
    recordCalls();
    Korvane::unloadLevel();
    EXPECT_FALSE(engineAccess().getEntity("CloudEntity"));
    // Frame skipping is the last recorded call of an unload, after the entities are removed, also
    // when only some of them existed.
    EXPECT_EQ(calls_.back(), "setSkipNextFrames 10");
}

// The level's weather goes with the level: the front end behind the lobby draws the sky it had before the race.
TEST_F(LevelLoadingTest, UnloadingPutsBackTheSkyOfBeforeTheLevel) {
    startEngine();
    Environment* environment = Environment::pInstance_;
    ASSERT_NE(environment, nullptr);
    // Sampled before the load in one fixed direction. The same two arguments are used for each
    // later sample, as another direction could give another colour without any change of weather.
    const RGB_float before = environment->GetSkyColor(1.2f, 0.5f);
    const float badWeatherBefore = environment->getBadWeatherFactor();
    writeMedia("levels/storm/weather.cfg",
               "Sunrise = 6.0\nSunset = 9.0\nTime = 8.9\nBadWeatherFactor = 0.9\n"
               "SkyGradient\n{\n    tw_sky_base_col_ = (0.9, 0.1, 0.1)\n}\n");
    Settings level;
    level.set("weather", "levels/storm/weather.cfg");
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    Korvane::loadLevel(level, description);
    ASSERT_EQ(environment->getBadWeatherFactor(), 0.9f) << "the level's weather is applied";
    // Guards the checks below: if the level had not changed the sky, finding the old colour after
    // the unload would prove nothing.
    ASSERT_NE(environment->GetSkyColor(1.2f, 0.5f).r, before.r);

    Korvane::unloadLevel();
    const RGB_float after = environment->GetSkyColor(1.2f, 0.5f);
    EXPECT_FLOAT_EQ(after.r, before.r);
    EXPECT_FLOAT_EQ(after.g, before.g);
    EXPECT_FLOAT_EQ(after.b, before.b);
    // Compared exactly, unlike the colour, since the factor is a stored value to be put back and
    // not one computed again.
    EXPECT_EQ(environment->getBadWeatherFactor(), badWeatherBefore);
}

namespace {
// A mesh scene object of nothing but its box.
class PlacedBox : public M3DSceneObject {
public:
    PlacedBox() : M3DSceneObject(M3D_SCENE_OBJECT_INSTANCE), box_(Point3D(0, 0, 0), Point3D(1, 1, 1)) {}
    void update(double, const char*) override {}
    void createRenderCommands(float, float) override {}
    // Returns a reference to the member, so the bound is valid only as long as the object lives.
    const AABB& getBound() const override { return box_; }
    float getLODDistanceNear() const override { return 0.0f; }
    float getLODDistanceFar() const override { return 100.0f; }
    bool isInvisible() const override { return false; }
    void setInvisible(bool) override {}
    bool wasCulled() const override { return false; }
    bool raycast(const Ray&, Point3D&, Point3D&) override { return false; }
    bool raycast(const Ray&) override { return false; }
    const char* getName() const override { return "box"; }
    // The count must be set to 0 even though no instance is written, because the caller reads it
    // to know how much of the array is filled.
    void getM3DInstances(M3DInstance**, int, int& count, float, float) override { count = 0; }

private:
    AABB box_;
};
}  // namespace

TEST_F(LevelLoadingTest, FinishingBuildsTheStaticScenesAndUnloadingEmptiesTheMeshScene) {
    startEngine();
    ASSERT_TRUE(engineAccess().addEntityIfMissing<M3DScene>("M3DScene"));
    ref_ptr<M3DScene> meshes = engineAccess().getEntityAs<M3DScene>("M3DScene");
    ASSERT_TRUE(meshes);
    ASSERT_NE(LightScene::getInstance(), nullptr);
    // One object goes in each list, so the unload has to empty both the static and the dynamic
    // one.
    meshes->addInstanceStatic(ref_ptr<M3DSceneObject>(new PlacedBox()));
    meshes->addInstanceDynamic(ref_ptr<M3DSceneObject>(new PlacedBox()));
    ASSERT_EQ(meshes->getSceneStaticTree(), nullptr) << "a new static instance leaves the tree to be built";
    // Read before finishing and later compared only for a difference, as the version is a running
    // number whose value depends on what ran earlier.
    const int32_t litBefore = LightScene::getCurrentLitVersion();
    Korvane::finalizeLevelLoading();
    EXPECT_NE(meshes->getSceneStaticTree(), nullptr);
    EXPECT_NE(LightScene::getInstance()->getStaticTree(), nullptr);
    EXPECT_NE(LightScene::getCurrentLitVersion(), litBefore);
    // The level's instances go with it, so the next level does not draw them.
    Korvane::unloadLevel();
    EXPECT_TRUE(meshes->getStaticInstances().empty());
    EXPECT_TRUE(meshes->getDynamicInstances().empty());
    EXPECT_EQ(logged("no mesh instances are cleared"), 0u);
}

TEST_F(LevelLoadingTest, FileNamesLeavingTheMediaFolderAreRefused) {
    struct Case {
        const char* path;
        bool allowed;
    };
    // A path is refused for a ".." that is a whole part, with either slash, for a leading slash,
    // and for a drive or scheme before a colon. "levels/..snow/ok" passes because its dots only
    // begin a longer name, so a plain search for ".." would be too strict.
    const Case cases[] = {
        {"levels/snow/height.raw", true},
        {"", true},
        {"../secret.raw", false},
        {"levels/../../x", false},
        {"levels\\..\\x", false},
        {"/etc/passwd", false},
        {"\\share\\x", false},
        {"C:\\windows\\x", false},
        {"c:x", false},
        {"media:/levels/x", false},
        {"pmedia:/x", false},
        {"levels/..snow/ok", true},
    };
    // Runs before the engine is started: the check works on the text of the path alone.
    for (const Case& c : cases) EXPECT_EQ(Korvane::isLevelPathAllowed(c.path), c.allowed) << c.path;

    startEngine();
    Settings level;
    level.set("asset_list", "../../outside.lst");
    level.set("use_out_of_bounds_plane", "true");
    level.set("level_name", "/tmp");
    level.set("foliage", "C:\\foliage.cfg");
    // Set so that the level itself asks for no asset entity, while its asset list is still named
    // and must still be refused.
    level.set("doNotAddAssetEntity", true);
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    recordCalls();
    EXPECT_FALSE(Korvane::loadLevel(level, description));
    EXPECT_GE(logged("the level field level_name \"/tmp\" leaves the media folder"), 1u);
    EXPECT_GE(logged("the level field asset_list \"../../outside.lst\" leaves the media folder"), 1u);
    EXPECT_GE(logged("the level field foliage"), 1u);
    // A false result and a log line could also come after an attempt to load. Looking through the
    // recorded calls shows that the refused names never reached the three loaders.
    for (const std::string& call : calls_) {
        EXPECT_EQ(call.find("loadFromSettings"), std::string::npos) << call;
        EXPECT_EQ(call.find("loadAssets"), std::string::npos) << call;
        EXPECT_EQ(call.find("loadFoliageFromFile"), std::string::npos) << call;
    }
}

namespace {

// Adds nothing to the fixture and gives the asset and event tests a suite name of their own.
class LevelAssetsTest : public KorvaneEngineTest {};

TEST_F(LevelAssetsTest, ALevelsAssetListPlacesRealInstancesFiledInTheirCells) {
    startEngine();
    writeMedia("assets/yard/crate.xml", "<Entity></Entity>");
    // An instance line holds a GUID and sixteen matrix values, with the translation in the
    // thirteenth to fifteenth: crate-1 stands at (3, 0, 4) and crate-2 at (-40, 0, 12).
    writeMedia("levels/yard/assets.list",
               "4\n1\nassets/yard/crate.xml 0\n2\ncrate-1 1 0 0 0 0 1 0 0 0 0 1 0 3 0 4 1 \n"
               "crate-2 1 0 0 0 0 1 0 0 0 0 1 0 -40 0 12 1 \n");
    Settings level;
    level.set("asset_list", "levels/yard/assets.list");
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    EXPECT_TRUE(Korvane::loadLevel(level, description));
    ref_ptr<AssetEntity> assets = engineAccess().getEntityAs<AssetEntity>("AssetEntity");
    ASSERT_TRUE(assets);
    std::vector<ref_ptr<AssetInstance>> placed;
    assets->getDefaultInstanceScene()->getAssetListPerType(placed, "assets/yard/crate.xml");
    ASSERT_EQ(placed.size(), 2u);
    // Taking crate-2 from index 1 relies on the scene returning instances of a type in the order
    // of the list.
    EXPECT_EQ(placed[1]->getGUID(), "crate-2");
    EXPECT_FLOAT_EQ(placed[1]->getPose().getTrans().x, -40.0f);
    Korvane::unloadLevel();
}

TEST_F(LevelAssetsTest, TheEventModuleIsInstalledOnceWithItsThreeScenes) {
    // Has to come before startEngine, as it checks that installing without an engine fails instead
    // of crashing.
    EXPECT_FALSE(Korvane::installEventModule()) << "no engine, no module";
    startEngine();
    ASSERT_TRUE(Korvane::installEventModule());
    ref_ptr<EventModule> module = engineAccess().getEntityAs<EventModule>("EventModule");
    ASSERT_TRUE(module);
    EXPECT_EQ(EventModule::getInstance(), module.get());
    EXPECT_NE(module->getScene(EventModule::SCENE_ASSETS), nullptr);
    AbstractEventNode* contact = module->createNode("ContactAssetNode");
    ASSERT_NE(contact, nullptr) << "the contact node's prototype is registered";
    EXPECT_EQ(contact->getTypeName(), "ContactAssetNode");
    // createNode hands over a raw pointer that the caller owns, so each node made here is deleted
    // by the test.
    delete contact;
    for (const char* sound : {"SoundEvent", "JukeboxTrackEvent", "JukeboxActionEvent"}) {
        AbstractEventNode* node = module->createNode(sound);
        EXPECT_NE(node, nullptr) << "a level's " << sound << " can be read";
        delete node;
    }
    EXPECT_NE(module->getNodeManager("SoundEventManager"), nullptr);
    // Counted before the second install, which returns true as well. Only an unchanged count and
    // the same module show that it did nothing.
    const size_t types = module->getNodeTypeCount();
    EXPECT_TRUE(Korvane::installEventModule());
    EXPECT_EQ(module->getNodeTypeCount(), types) << "a second install registers nothing twice";
    EXPECT_EQ(engineAccess().getEntityAs<EventModule>("EventModule"), module) << "the first module stays";
}

}  // namespace
