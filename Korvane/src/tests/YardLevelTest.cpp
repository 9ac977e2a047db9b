// The yard level as committed: its level file names its asset list and its
// terrain, the level load places every instance of the list and loads the
// terrain and foliage, and the placed scene saved again gives the list back
// byte for byte, also after a trip through a level asset file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AttachedComponents.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Graphics/AbstractHeightField.h"
#include "Graphics/AbstractTerrain.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Forest/GroundFoliage/GroundFoliage.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "KorvaneFixture.h"
#include "Korvane/tools/KeptComponentData.h"
#include "TestSupport/RunProgram.h"

namespace {

const std::string kYardMedia = std::string(TARVISK_TEST_SOURCE_DIR) + "/../../Tarvisk/media/";

class YardLevelTest : public KorvaneEngineTest {
protected:
    // The game's media, read only; whatever the test writes goes to its user-data folder.
    GameEngine* startOnYardMedia() {
        GameEngine* engine = GameEngine::createInstance();
        demo_engine::registerTerrainEffects();
        engine->Initialize(settingsOn(kYardMedia));
        // The particle engine reads the effects the assets carry, as the game's own entity list makes it.
        EXPECT_NE(ParticleSystemEngine::ensureParticleEngine(), nullptr);
        return engine;
    }
    std::string savedList(AssetInstanceScene& scene) {
        std::string errors;
        EXPECT_TRUE(scene.saveMountainAssetListFile(IO_USERDATA_PREFIX + "saved.list", errors));
        EXPECT_EQ(errors, "");
        return readAll((folder_.root() / "userdata" / "saved.list").string());
    }
};

TEST_F(YardLevelTest, TheYardPlacesItsListAndSavesItBackUnchanged) {
    startOnYardMedia();
    Settings level;
    ASSERT_TRUE(level.load(IO_MEDIA_PREFIX + "levels/yard/yard.cfg"));
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    EXPECT_EQ(description.asset_list, "levels/yard/yard_assets.list");
    // The power-ups' records travel through the saves below as the game keeps them.
    engineAccess().addEntityIfMissing<AssetEntity>("AssetEntity");
    engineAccess().getEntityAs<AssetEntity>("AssetEntity")->ensureComponent<KeptPowerUpData>();
    const bool loaded = Korvane::loadLevel(level, description);
    std::string log;
    for (const std::string& line : lines()) log += line + "\n";
    ASSERT_TRUE(loaded) << log;

    // The terrain the level names: the 257-sample grid 4 units apart, centred on the yard, flat 10 cm under its
    // slab, with the yard's terrain material; its ground foliage is loaded too.
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(terrain->getHeightField(), nullptr);
    EXPECT_EQ(terrain->getHeightField()->getWidth(), 257u);
    EXPECT_EQ(terrain->getHeightField()->getVertexSpacing(), 4.0f);
    EXPECT_EQ(terrain->getBound().GetMax().x, 512.0f);
    EXPECT_EQ(terrain->getMaterialName(), "yard_terrain");
    float height = 1.0f;
    ASSERT_TRUE(terrain->getHeight(2.0f, 2.0f, height));
    EXPECT_NEAR(height, -0.1f, 1e-4f);
    ref_ptr<GroundFoliage> foliage = engineAccess().getEntityAs<GroundFoliage>("GroundFoliage");
    ASSERT_TRUE(foliage);
    EXPECT_TRUE(foliage->hasCellStructur());
    EXPECT_EQ(foliage->getFileVersion(), 4u);
    ref_ptr<AssetEntity> assets = engineAccess().getEntityAs<AssetEntity>("AssetEntity");
    ASSERT_TRUE(assets);
    AssetInstanceScene& scene = *assets->getDefaultInstanceScene();
    struct Expected {
        const char* definition;
        size_t count;
    };
    for (const Expected& e :
         {Expected{"assets/yard/crate.xml", 3}, Expected{"assets/yard/ground.xml", 1},
          Expected{"assets/yard/lamp_post.xml", 2}, Expected{"assets/yard/rock.xml", 2},
          Expected{"assets/yard/smoke_stack.xml", 1}, Expected{"assets/yard/turret_base.xml", 1},
          Expected{"assets/turrets/static_turret.xml", 1}, Expected{"assets/turrets/rail_turret.xml", 1},
          Expected{"assets/turrets/hover_turret.xml", 1}}) {
        std::vector<ref_ptr<AssetInstance>> placed;
        scene.getAssetListPerType(placed, e.definition);
        EXPECT_EQ(placed.size(), e.count) << e.definition;
    }
    // The smoke stack's idle smoke loops (the flight program shows it on the "top" mesh once streamed in).
    std::vector<ref_ptr<AssetInstance>> stacks;
    scene.getAssetListPerType(stacks, "assets/yard/smoke_stack.xml");
    ASSERT_EQ(stacks.size(), 1u);
    stacks[0]->load();
    const AttachedParticleEffect* smoke = nullptr;
    for (const ref_ptr<AssetComponent>& component : stacks[0]->getAllComponents()) {
        if (auto* effect = dynamic_cast<AttachedParticleEffect*>(component.get())) smoke = effect;
    }
    ASSERT_NE(smoke, nullptr);
    ASSERT_TRUE(smoke->effect_type_);
    EXPECT_TRUE(smoke->effect_type_->getLoop());
    EXPECT_EQ(smoke->effect_type_->getLife(), 10000);
    EXPECT_EQ(smoke->effect_type_->getFadeTime(), 0);
    const std::string source = readAll(kYardMedia + "levels/yard/yard_assets.list");
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(savedList(scene), source);

    // Through a level asset file: the definitions travel with the instances and come back whole.
    ASSERT_TRUE(scene.saveBinaryAssetsFile(IO_USERDATA_PREFIX + "yard.assets"));
    scene.clearAllAssets();
    EXPECT_EQ(scene.getNumRegisteredAssetInstances(), 0);
    ASSERT_TRUE(scene.loadBinaryAssetsFile(IO_USERDATA_PREFIX + "yard.assets", true));
    // The list's twenty-one (nine of them power-ups) and the turret its base carries.
    EXPECT_EQ(scene.getNumRegisteredAssetInstances(), 22);
    EXPECT_EQ(savedList(scene), source);
    Korvane::unloadLevel();
}

}  // namespace
