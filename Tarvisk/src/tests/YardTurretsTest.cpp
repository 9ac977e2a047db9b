// The yard as committed, loaded the way the game loads it with the turret
// listeners in place: the turret listener holds its static, rail and hover
// turret, the rail turret stands on the level's "rail_1", and each turret
// builds its gatling and rocket weapons from the committed guns; a pull of
// the static turret's gatling first winds its barrels up, and once the
// barrels' mesh animation has run its frames the held pull fires.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Asset/src/AssetBaseManager.h"
#include "Asset/src/AssetEntity.h"
#include "Asset/src/AssetInstance.h"
#include "Asset/src/AttachedEventNode.h"
#include "Asset/src/ms3d/M3DScene.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/Settings.h"
#include "Core/Kernel/Thread.h"
#include "Engine/AbstractEventNode.h"
#include "Engine/CellObjectStreamer.h"
#include "Engine/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "Korvane/components/AssetAnimController.h"
#include "Tarvisk/NativeThreadOS.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/turrets/TurretWeapon.h"
#include "TestSupport/TempFolder.h"

namespace {

constexpr float kFrameMs = 1000.0f / 30.0f;

class YardTurretsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Thread::setThreadOSInterface(&threads_);
        const std::string failed = engine_.start(folder_.root() / "work", TARVISK_SOURCE_DIR, 64, 64);
        if (!failed.empty()) GTEST_SKIP() << failed;
    }
    void TearDown() override {
        engine_.end();
        if (TurretManager::getInstance()) TurretManager::removeInstance();
        Thread::setThreadOSInterface(nullptr);
    }

    TempFolder folder_;
    NativeThreadOS threads_;
    KestruneGameScene scene_;
    demo_engine::HeadlessEngine engine_{[] { Korvane::unloadLevel(); }};
};

TEST_F(YardTurretsTest, LoadingTheYardGivesItsStaticRailAndHoverTurret) {
    GameEngine* engine = engine_.engine();
    // As the game starts: the event node module, then the asset entity with the turret listeners.
    ASSERT_TRUE(Korvane::installEventModule());
    // The mesh scene first, as the game starts: it brings the model loader the turrets' parts are drawn from.
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    engine->addEntityIfMissing<AssetEntity>("AssetEntity");
    ref_ptr<AssetEntity> assets = engine->getEntityAs<AssetEntity>("AssetEntity");
    ASSERT_TRUE(assets);
    ASSERT_TRUE(KestruneGameScene::setupComponentListeners(assets.get()));
    Settings level;
    ASSERT_TRUE(level.load(IO_MEDIA_PREFIX + "levels/yard/yard.cfg"));
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    EXPECT_EQ(description.splines_file, "assets/turrets/rail_turret.pth");
    scene_.setLevelDescription(description);
    ASSERT_TRUE(Korvane::loadLevel(level, description));
    // The cells around the yard's centre come in as a camera there brings them: the turrets' heads and guns with them.
    ASSERT_NE(engine->getCellObjectStreamer(), nullptr);
    engine->getCellObjectStreamer()->Update(Point3D(0.0f, 2.0f, 0.0f));

    TurretListener* listener = assets->getComponent<TurretListener>();
    ASSERT_NE(listener, nullptr);
    ASSERT_EQ(listener->getNumTurrets(), 3u);
    std::map<std::string, ref_ptr<Turret>> byName;
    for (unsigned i = 0; i < 3; ++i) {
        ref_ptr<Turret> t = listener->getTurretFromArrayPosition(i);
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->getAssetInstance());
        byName[t->getAssetInstance()->getBaseFileName()] = t;
    }
    const struct {
        const char* name;
        Turret::TurretType type;
    } expected[] = {{"assets/turrets/static_turret.xml", Turret::TT_STATIC},
                    {"assets/turrets/rail_turret.xml", Turret::TT_RAIL},
                    {"assets/turrets/hover_turret.xml", Turret::TT_HOVER}};
    for (const auto& e : expected) {
        ASSERT_EQ(byName.count(e.name), 1u) << e.name;
        ref_ptr<Turret> t = byName[e.name];
        EXPECT_EQ(t->getTurretType(), e.type) << e.name;
        t->update(30.0f);
        EXPECT_EQ(t->getWeapons().size(), 2u) << e.name << ": a gatling pair and a rocket pair";
    }
    const ref_ptr<Turret>& rail = byName["assets/turrets/rail_turret.xml"];
    EXPECT_EQ(rail->getPathName(), "rail_1");
    EXPECT_TRUE(rail->getPath()) << "the level's splines file holds the rail";
    EXPECT_FALSE(byName["assets/turrets/static_turret.xml"]->getPath());
    EXPECT_NE(TurretManager::getInstance(), nullptr);

    // The static turret's gatling, as placed.
    const ref_ptr<Turret>& gatling = byName["assets/turrets/static_turret.xml"];
    ASSERT_TRUE(gatling->getCurrentWeapon()->ammo_node_);
    const auto firing = [&gatling] {
        int n = 0;
        for (AbstractEventNode* node : gatling->getCurrentWeapon()->ammo_node_->getNodes())
            n += node->getTypeName() == "FxEvent" && node->isActive() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(firing(), 0);
    ASSERT_NE(gatling->getCurrentWeapon()->prewind_anim_, nullptr);
    gatling->pullFireTrigger();
    EXPECT_TRUE(gatling->isShooting());
    EXPECT_EQ(gatling->getCurrentWeapon()->prewind_anim_->getCurrentAnimState(),
              AnimationComponentInstance::ANIM_PLAYING)
        << "the barrels wind up first";
    EXPECT_EQ(firing(), 0) << "nothing fires during the prewind";

    // The held pull, frame by frame as the game runs the asset animations: the prewind plays its 15 mesh frames
    // (half a second) and ends, then the gun fires.
    AssetAnimController* anims = assets->getComponent<AssetAnimController>();
    ASSERT_NE(anims, nullptr);
    const AnimationComponentInstance* prewind = gatling->getCurrentWeapon()->prewind_anim_;
    int frames = 0;
    for (; frames < 60 && prewind->getCurrentAnimState() == AnimationComponentInstance::ANIM_PLAYING; ++frames) {
        anims->update(kFrameMs);
        gatling->update(kFrameMs);
        gatling->pullFireTrigger();
    }
    EXPECT_EQ(prewind->getCurrentAnimState(), AnimationComponentInstance::ANIM_HELD) << "the prewind ends";
    EXPECT_GE(frames, 14) << "it takes its frames";
    EXPECT_LE(frames, 17);
    EXPECT_EQ(firing(), 2) << "past the prewind the pull fires both barrels' weapon nodes";
    EXPECT_EQ(gatling->getCurrentWeapon()->shoot_anim_->getCurrentAnimState(),
              AnimationComponentInstance::ANIM_PLAYING);
    gatling->releaseFireTrigger(false);
    EXPECT_FALSE(gatling->isShooting());
    EXPECT_EQ(firing(), 0);
}

}  // namespace
