// The yard as committed, loaded the way the game loads it with the turret
// listeners in place: the turret listener holds its static, rail and hover
// turret, the rail turret stands on the level's "rail_1", and each turret
// builds its gatling and rocket weapons from the committed guns; a pull of
// the static turret's gatling first winds its barrels up, and once the
// barrels' mesh animation has run its frames the held pull fires.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AttachedEventNode.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Thread.h"
#include "Physic/PhysicEngine.h"
#include "Scene/AbstractEventNode.h"
#include "Graphics/CellObjectStreamer.h"
#include "Scene/EventModule.h"
#include "Graphics/GraphicsEngine.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "Korvane/components/AssetAnimController.h"
#include "Scene/FrameClock.h"
#include "Tarvisk/NativeThreadOS.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "GameAssetsSupport.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/turrets/TurretWeapon.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"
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
    // As the game starts a level: the asset entity with the turret listeners, then the yard.
    void loadYard(ref_ptr<AssetEntity>& assets) {
        ASSERT_NO_FATAL_FAILURE(installGameAssets(*engine_.engine(), assets));
        Settings level;
        ASSERT_TRUE(level.load(IO_MEDIA_PREFIX + "levels/yard/yard.cfg"));
        Korvane::fillLevelDescription(level, description_);
        scene_.setLevelDescription(description_);
        ASSERT_TRUE(Korvane::loadLevel(level, description_));
    }
    // The yard, streamed in about its middle, and its static gun.
    void loadYardGun(ref_ptr<AssetEntity>& assets, ref_ptr<Turret>& gun) {
        ASSERT_NO_FATAL_FAILURE(loadYard(assets));
        engine_.engine()->getCellObjectStreamer()->Update(Point3D(0.0f, 2.0f, 0.0f));
        TurretListener* listener = assets->getComponent<TurretListener>();
        ASSERT_NE(listener, nullptr);
        for (const ref_ptr<Turret>& t : listener->getAllTurrets())
            if (t->getTurretType() == Turret::TT_STATIC) gun = t;
        ASSERT_TRUE(gun);
    }
    // One frame of the game's timers and graphics at the fixed frame time, without a physics step.
    void frame() {
        GameEngine* engine = engine_.engine();
        engine->setHwFrameTimeOverride(kFrameMs);
        engine->UpdateGameTimers();
        engine->getGraphicsEngine()->FrameMoveNoPhysic(FrameClock::frame());
        engine->getGraphicsEngine()->FrameMove(FrameClock::frame());
    }
    // The yard's gun after a first frame, and a human shooter yet to take it.
    void loadYardGunAndShooter(ref_ptr<AssetEntity>& assets, ref_ptr<Turret>& gun,
                               ref_ptr<KestruneTurretGamePlayer>& player) {
        ASSERT_NO_FATAL_FAILURE(loadYardGun(assets, gun));
        frame();
        player = newShooter();
    }
    // Sixty frames of the gun held on one aim: time enough for it to turn there.
    void holdAim(const ref_ptr<Turret>& gun, const Point3D& aim) {
        for (int i = 0; i < 60; ++i) {
            gun->setShootingDirection(aim);
            frame();
        }
    }
    // A human shooter of team 1.
    static ref_ptr<KestruneTurretGamePlayer> newShooter() {
        GamePlayerDescription d;
        d.controller_type = GamePlayerDescription::CT_HUMAN;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.team_id = 1;
        return ref_ptr<KestruneTurretGamePlayer>(new KestruneTurretGamePlayer(d));
    }
    void TearDown() override {
        engine_.end();
        if (TurretManager::getInstance()) TurretManager::removeInstance();
        Thread::setThreadOSInterface(nullptr);
    }

    TempFolder folder_;
    NativeThreadOS threads_;
    KestruneGameScene scene_;
    LevelDescription description_;
    demo_engine::HeadlessEngine engine_{[] { Korvane::unloadLevel(); }};
};

TEST_F(YardTurretsTest, LoadingTheYardGivesItsStaticRailAndHoverTurret) {
    GameEngine* engine = engine_.engine();
    ref_ptr<AssetEntity> assets;
    ASSERT_NO_FATAL_FAILURE(loadYard(assets));
    EXPECT_EQ(description_.splines_file, "assets/turrets/rail_turret.pth");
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

// The level's own weapon manager runs the weapons the level's gun scenes made:
// the gatling held in the yard climbs to its overheat and the turret lets go by
// itself. The rail turret's definition lets its speed follow the input, so a
// push along "rail_1" carries it down the rail.
TEST_F(YardTurretsTest, TheHeldGatlingOverheatsAndTheRailTurretRidesItsRail) {
    GameEngine* engine = engine_.engine();
    ref_ptr<AssetEntity> assets;
    ASSERT_NO_FATAL_FAILURE(loadYard(assets));
    engine->getCellObjectStreamer()->Update(Point3D(0.0f, 2.0f, 0.0f));
    ref_ptr<WeaponManager> weapons = engine->getEntityAs<WeaponManager>("WeaponManager");
    ASSERT_TRUE(weapons) << "the level brings its weapon manager";
    EXPECT_EQ(WeaponManager::getInstance(), weapons.get());

    TurretListener* listener = assets->getComponent<TurretListener>();
    ASSERT_NE(listener, nullptr);
    ref_ptr<Turret> gatling, rail;
    for (const ref_ptr<Turret>& t : listener->getAllTurrets()) {
        if (t->getTurretType() == Turret::TT_STATIC) gatling = t;
        if (t->getTurretType() == Turret::TT_RAIL) rail = t;
    }
    ASSERT_TRUE(gatling && rail);
    AssetAnimController* anims = assets->getComponent<AssetAnimController>();
    EventModule* events = EventModule::getInstance();
    ASSERT_TRUE(anims && events);
    const auto step = [&] {
        engine->setHwFrameTimeOverride(kFrameMs);
        engine->UpdateGameTimers();
        anims->update(kFrameMs);
        events->FrameMove(FrameClock::frame());
        events->FrameMoveNoPhysic(FrameClock::frame());
        weapons->frameMove(engine->getCurrentFrameTime());
        gatling->update(kFrameMs);
        rail->update(kFrameMs);
    };
    step();
    ASSERT_EQ(gatling->getWeapons().size(), 2u);
    const ref_ptr<WeaponInstance> barrel = gatling->getCurrentWeaponInstance();
    ASSERT_TRUE(barrel);
    const auto& live = weapons->getWeapons();
    EXPECT_NE(std::find(live.begin(), live.end(), barrel), live.end()) << "the gun's weapon is the level manager's";

    int frames = 0;
    float highest = 0.0f;
    for (; frames < 900 && !gatling->getOverheatBlocked(); ++frames) {
        gatling->pullFireTrigger();
        step();
        highest = std::max(highest, gatling->getOverheatFactor());
    }
    EXPECT_TRUE(gatling->getOverheatBlocked()) << "heat " << highest << " after " << frames << " frames";
    EXPECT_GT(frames, 60) << "the heat climbs shot by shot";
    EXPECT_FALSE(gatling->isShooting()) << "the overheated gun let go by itself";

    ASSERT_GT(rail->getRailLength(), 20.0f);
    const float start = rail->getCurrentWayPassed();
    for (int i = 0; i < 30; ++i) {
        rail->move(1.0f, false);
        step();
    }
    const float way = rail->getCurrentWayPassed() - start;
    EXPECT_GT(way, 2.0f) << "a second of push carries the turret along the rail";
    EXPECT_NEAR(
        rail->getMatrix().getTrans().dist2(rail->getPath()->getPositionAtAbsoluteWay(rail->getCurrentWayPassed())),
        0.0f, 1e-6f)
        << "the turret stands where its way is";
    weapons = nullptr;
    for (const ref_ptr<Turret>& t : listener->getAllTurrets())
        for (const ref_ptr<TurretWeapon>& w : t->getWeapons())
            for (const WeaponAmmoType& ammo : w->ammo_types_)
                for (const ref_ptr<WeaponInstance>& instance : ammo.weapon_instances_) instance->clearBullets();
}

// The yard's binary asset file written, read back in place of the level's
// assets and written again gives the same bytes: every instance, pose and
// component block survives, the turrets' blocks among them.
TEST_F(YardTurretsTest, TheYardsBinaryAssetFileReadBackKeepsEveryBlock) {
    ref_ptr<AssetEntity> assets;
    ASSERT_NO_FATAL_FAILURE(loadYard(assets));
    AssetInstanceScene* placed = assets->getDefaultInstanceScene();
    ASSERT_NE(placed, nullptr);
    TurretListener* listener = assets->getComponent<TurretListener>();
    ASSERT_NE(listener, nullptr);
    // A turret block that differs from its definition: the rail turret starts 5 along its rail, swapped controls.
    std::map<std::string, std::string> blocks;
    for (const ref_ptr<Turret>& t : listener->getAllTurrets()) {
        if (t->getTurretType() == Turret::TT_RAIL) {
            t->setInitialRailPos(5.0f);
            t->getSetupParams().invert_rail_controls_ = true;
        }
        const ByteWriter block = listener->getComponentInstanceData(t->getAssetInstance());
        blocks[t->getAssetInstance()->getGUID()] =
            std::string(reinterpret_cast<const char*>(block.getBuffer()), block.getBufferSize());
    }
    ASSERT_EQ(blocks.size(), 3u);
    const std::string first = (folder_.root() / "first.assets").string();
    const std::string second = (folder_.root() / "second.assets").string();
    ASSERT_TRUE(placed->saveBinaryAssetsFile(first));
    ASSERT_TRUE(placed->loadBinaryAssetsFile(first, true));
    ASSERT_TRUE(placed->saveBinaryAssetsFile(second));
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string written = bytes(first);
    EXPECT_GT(written.size(), 200u) << "the yard's instances are in the file";
    EXPECT_EQ(written, bytes(second));
    ASSERT_EQ(listener->getNumTurrets(), 3u) << "the read-back file places the three turrets again";
    for (const ref_ptr<Turret>& t : listener->getAllTurrets()) {
        const std::string guid = t->getAssetInstance()->getGUID();
        const ByteWriter block = listener->getComponentInstanceData(t->getAssetInstance());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.getBuffer()), block.getBufferSize()), blocks[guid])
            << guid;
        if (t->getTurretType() != Turret::TT_RAIL) continue;
        EXPECT_FLOAT_EQ(t->getInitialRailPos(), 5.0f);
        EXPECT_TRUE(t->getSetupParams().invert_rail_controls_);
    }
}

// The head turns about the mount's upright axis and the gun tilts about its
// mount's level one, so the weapons of an occupied turret fire, and its laser
// points, where the turret is aimed, from the gun's mount above the base.
TEST_F(YardTurretsTest, AnOccupiedTurretsWeaponsAndLaserPointWhereItIsAimed) {
    ref_ptr<AssetEntity> assets;
    ref_ptr<Turret> gun;
    ref_ptr<KestruneTurretGamePlayer> player;
    ASSERT_NO_FATAL_FAILURE(loadYardGunAndShooter(assets, gun, player));
    ASSERT_TRUE(gun->onTurretEnter(player.get(), TimeStamp{1.0}));

    const Point3D base = gun->getMatrix().getTrans();
    const Point3D aims[] = {{0, 0, 1}, {1, 0, 0}, {-0.6f, 0, -0.8f}, {0.3f, -0.3f, 0.9f}, {-0.5f, 0.4f, 0.3f}};
    for (Point3D aim : aims) {
        aim.normalize();
        holdAim(gun, aim);
        const ref_ptr<WeaponInstance> weapon = gun->getCurrentWeaponInstance();
        ASSERT_TRUE(weapon);
        Point3D fired = weapon->getDirection();
        fired.normalize();
        EXPECT_NEAR(fired.dot(aim), 1.0f, 1e-3f) << "aimed " << aim.x << " " << aim.y << " " << aim.z << ", fires "
                                                 << fired.x << " " << fired.y << " " << fired.z;
        EXPECT_NEAR(gun->getGunPosition().y - base.y, 1.9f, 1e-3f) << "the gun sits on its mount";
        for (const ref_ptr<WeaponConfigComponent>& config : gun->getCurrentWeapon()->weapon_configs_) {
            if (!config || !config->hasLaser()) continue;
            Point3D beam = config->getBeamDirection();
            beam.normalize();
            EXPECT_GT(beam.dot(aim), 0.99f) << "the laser runs along the aim";
        }
    }
    gun->onTurretLeave(player.get());
}

// The shooter's own account of where its turret points, the turret's forward
// and its heading on the turret map, follows the barrels: the gun's part
// frame stands with its z up and its barrels along x, so wherever the turret
// is aimed both agree with the aim and with the direction its weapon fires in.
TEST_F(YardTurretsTest, TheShootersTurretForwardAndMapHeadingFollowTheBarrels) {
    ref_ptr<AssetEntity> assets;
    ref_ptr<Turret> gun;
    ref_ptr<KestruneTurretGamePlayer> player;
    ASSERT_NO_FATAL_FAILURE(loadYardGunAndShooter(assets, gun, player));
    ASSERT_TRUE(player->switchToTurret(gun, TimeStamp{1.0}));
    ASSERT_EQ(player->getCurrentTurret(), gun);
    ASSERT_TRUE(player->getMapScreenHud());

    const Point3D aims[] = {{0, 0, 1}, {1, 0, 0}, {-0.6f, 0, -0.8f}, {0.3f, -0.3f, 0.9f}, {-0.5f, 0.4f, 0.3f}};
    for (Point3D aim : aims) {
        aim.normalize();
        SCOPED_TRACE(testing::Message() << "aimed " << aim.x << " " << aim.y << " " << aim.z);
        holdAim(gun, aim);
        Point3D forward = player->getCurrentTurretForward();
        forward.normalize();
        EXPECT_GT(forward.dot(aim), 0.999f) << "forward " << forward.x << " " << forward.y << " " << forward.z;
        const ref_ptr<WeaponInstance> weapon = gun->getCurrentWeaponInstance();
        ASSERT_TRUE(weapon);
        Point3D fired = weapon->getDirection();
        fired.normalize();
        EXPECT_GT(forward.dot(fired), 0.999f) << "the weapon fires along the turret's forward";

        player->getMapScreenHud()->clearEntries();
        player->updateTurretMap();
        const HudInvokeLog::Entry* shown = nullptr;
        for (const HudInvokeLog::Entry& e : player->getMapScreenHud()->getEntries())
            if (e.method_ == "root.set_turret" && !e.args_.empty() && e.args_[0] == std::to_string(gun->getTurretID()))
                shown = &e;
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->args_.size(), 5u);
        // The aim's own heading, a degree either way for the whole degrees the map takes.
        const int expected = KestruneTurretGamePlayer::mapHeading(aim);
        const int heading = std::stoi(shown->args_[4]);
        const int apart = std::abs(heading - expected) % 360;
        EXPECT_LE(std::min(apart, 360 - apart), 1) << "the map shows " << heading << ", the aim is " << expected;
    }
    player->leaveCurrentTurret();
}

// Where a line from `from` along `along` enters the box of centre c and half
// size h (the slab formula); false when it misses the box or the box is behind.
bool entersBox(const Point3D& from, const Point3D& along, const Point3D& c, const Point3D& h, Point3D& at) {
    float enter = -1e30f, leave = 1e30f;
    const float o[3] = {from.x - c.x, from.y - c.y, from.z - c.z};
    const float d[3] = {along.x, along.y, along.z};
    const float e[3] = {h.x, h.y, h.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-9f) {
            if (std::fabs(o[i]) > e[i]) return false;
            continue;
        }
        const float t0 = (-e[i] - o[i]) / d[i], t1 = (e[i] - o[i]) / d[i];
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
    }
    if (enter > leave || enter < 0.0f) return false;
    at = from + along * enter;
    return true;
}

// The shooter's view hangs on the gun's sight: wherever an occupied turret is
// aimed its view looks down the barrels, and a shot of the gun, bent by the
// shooter's aim correction toward what the view sees, lands where the view's
// centre meets a block ahead: the aim point.
TEST_F(YardTurretsTest, AnOccupiedTurretsViewLooksDownItsBarrelsAndACorrectedShotLandsOnTheAimPoint) {
    ref_ptr<AssetEntity> assets;
    ref_ptr<Turret> gun;
    ref_ptr<KestruneTurretGamePlayer> player;
    ASSERT_NO_FATAL_FAILURE(loadYardGunAndShooter(assets, gun, player));
    ASSERT_TRUE(gun->onTurretEnter(player.get(), TimeStamp{1.0}));
    const WeaponID gatling = gun->getCurrentWeaponID();
    player->setWeaponIdAvailable(gatling, true);
    player->setAvailableAmmoForWeaponId(gatling, 0, 100000);
    EXPECT_TRUE(gun->getAttachedCamera()) << "the gun carries the shooter's view";

    physx::PxPhysics* sdk = PhysicEngine::getSDK();
    physx::PxScene* scene = PhysicEngine::getScene();
    ASSERT_TRUE(sdk && scene);
    physx::PxMaterial* material = sdk->createMaterial(0.5f, 0.5f, 0.1f);
    const Point3D half(2.0f, 2.0f, 2.0f);
    const Point3D aims[] = {{0, 0, 1}, {1, 0.1f, 0.2f}, {-0.6f, 0.15f, -0.8f}, {0.3f, 0.35f, 0.9f}};
    for (Point3D aim : aims) {
        aim.normalize();
        SCOPED_TRACE(testing::Message() << "aimed " << aim.x << " " << aim.y << " " << aim.z);
        holdAim(gun, aim);
        const ref_ptr<WeaponInstance> weapon = gun->getCurrentWeaponInstance();
        ASSERT_TRUE(weapon);
        Point3D barrel = weapon->getDirection();
        barrel.normalize();
        const matrix_t& view = gun->getCameraPose();
        const Point3D looks = view.getForward() * -1.0f;
        EXPECT_GT(looks.dot(barrel), 0.99999f) << "looks " << looks.x << " " << looks.y << " " << looks.z;
        EXPECT_GT(looks.dot(aim), 0.999f);

        // A block ahead, off the aim's line so that the view and the shot meet a face of it at a slant.
        const Point3D muzzle = weapon->getPosition();
        const Point3D centre = muzzle + aim * 16.0f + Point3D(0.7f, -0.5f, 0.4f);
        physx::PxRigidStatic* block =
            sdk->createRigidStatic(physx::PxTransform(physx::PxVec3(centre.x, centre.y, centre.z)));
        block->createShape(physx::PxBoxGeometry(half.x, half.y, half.z), *material);
        scene->addActor(*block);
        Point3D aimPoint;
        ASSERT_TRUE(entersBox(view.getTrans(), looks, centre, half, aimPoint)) << "the view sees the block";

        // The correction the weapon asks of its shooter for a shot from the muzzle down the barrels lands there...
        const Point3D corrected = player->alignBulletDirection(muzzle, barrel);
        Point3D lands;
        ASSERT_TRUE(entersBox(muzzle, corrected, centre, half, lands)) << "the corrected shot meets the block";
        EXPECT_LT((lands - aimPoint).mag(), 0.01f)
            << "lands at " << lands.x << " " << lands.y << " " << lands.z << ", the view sees " << aimPoint.x << " "
            << aimPoint.y << " " << aimPoint.z;
        // ... and a held pull fires along it, but for the gun's scattering.
        for (const ref_ptr<WeaponInstance>& instance : gun->getCurrentAllWeaponInstances()) instance->clearBullets();
        ref_ptr<Bullet> shot;
        ref_ptr<WeaponInstance> fired;
        for (int i = 0; i < 40 && !shot; ++i) {
            gun->setShootingDirection(aim);
            gun->pullFireTrigger();
            frame();
            for (const ref_ptr<WeaponInstance>& instance : gun->getCurrentAllWeaponInstances()) {
                if (shot || instance->getBullets().empty()) continue;
                shot = instance->getBullets().front();
                fired = instance;
            }
        }
        gun->releaseFireTrigger(false);
        ASSERT_TRUE(shot) << "the held pull fires";
        ASSERT_TRUE(gun->getWeaponType());
        // Each barrel fires from its own mouth, so the shot follows the correction for the barrel it left.
        Point3D firedBarrel = fired->getDirection();
        firedBarrel.normalize();
        const Point3D correctedForIt = player->alignBulletDirection(fired->getPosition(), firedBarrel);
        Point3D flies = shot->getDirection();
        flies.normalize();
        EXPECT_LT((flies - correctedForIt).mag(), gun->getWeaponType()->scattering_ * std::sqrt(3.0f) + 1e-3f);
        shot = nullptr;
        for (const ref_ptr<WeaponInstance>& instance : gun->getCurrentAllWeaponInstances()) instance->clearBullets();
        scene->removeActor(*block);
        block->release();
        for (int i = 0; i < 10; ++i) frame();
    }
    material->release();
    gun->onTurretLeave(player.get());
}

// A team's logo goes where a weapon's head has an attached asset that is not made and whose definition names the
// logo; an asset named as the logo itself is not searched.
TEST_F(YardTurretsTest, TeamLogosAreFoundAtTheHeadsUnmadeAttachmentsNamingThem) {
    ref_ptr<AssetEntity> assets;
    ASSERT_NO_FATAL_FAILURE(loadYard(assets));
    engine_.engine()->getCellObjectStreamer()->Update(Point3D(0.0f, 2.0f, 0.0f));
    TurretListener* listener = assets->getComponent<TurretListener>();
    ASSERT_NE(listener, nullptr);
    ref_ptr<Turret> turret = listener->getTurretFromArrayPosition(0);
    ASSERT_TRUE(turret);
    turret->update(30.0f);
    ASSERT_EQ(turret->getWeapons().size(), 2u);
    const ref_ptr<AssetInstance> head = turret->getWeapons()[0]->head_asset_;
    ASSERT_TRUE(head);
    const auto& entries = head->getAssetBase()->getAssetDefinition()->getAttachedAssets();
    ASSERT_FALSE(entries.empty());
    const std::string gun = entries[0].path_;
    const std::string gunName = gun.substr(gun.find_last_of('/') + 1, gun.rfind('.') - gun.find_last_of('/') - 1);

    KestruneSettings::initialize("gameplay/missing.config");
    Settings teams;
    Settings team0, team1;
    team0.set("logo_ecfg", gunName);
    team1.set("logo_ecfg", "no_such_logo");
    teams.setIndexedSetting("team", 0, team0);
    teams.setIndexedSetting("team", 1, team1);
    KestruneSettings::getInstance()->getGameConfig().set("team_settings", teams, false);

    turret->setTeamLogosForTurret();
    ASSERT_EQ(turret->getTeamLogoProjections().size(), 2u);
    EXPECT_TRUE(turret->getTeamLogoProjections()[0].empty()) << "the gun is made: it is searched and is the logo";

    ASSERT_TRUE(head->releaseSingeAttachedAsset(0));
    turret->setTeamLogosForTurret();
    ASSERT_EQ(turret->getTeamLogoProjections().size(), 2u);
    const auto& found = turret->getTeamLogoProjections()[0];
    ASSERT_EQ(found.size(), 1u) << "the unmade gun entry names the logo";
    EXPECT_EQ(found[0].owner_asset_.get(), head.get());
    EXPECT_EQ(found[0].root_asset_.get(), turret->getAssetInstance().get());
    EXPECT_EQ(found[0].attached_index_, 0);
    EXPECT_EQ(found[0].team_, 1);
    EXPECT_FALSE(found[0].green_);
    EXPECT_TRUE(turret->getTeamLogoProjections()[1].empty());
    KestruneSettings::destroy();
}

}  // namespace
