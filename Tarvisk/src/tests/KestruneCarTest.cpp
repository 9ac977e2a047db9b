/*
 * Checks a car against small vehicle files that the tests write into a temporary media folder, and
 * against the shipped cars. Most tests follow one path: write a .vehicle text and the settings it
 * includes, load it through the fixture's car(), set a pose, health or velocity directly, run one
 * update step and read back the result. Frames are either advanced by hand with advance(),
 * followed by a direct call to the update under test, or run whole by frames(). Some state
 * outlives a single car, such as the engine display flag, the terrain's physic material id and
 * environment variables, so tests that change it put it back. The last tests need no car at all
 * and call the static helpers for driven wheels and for the ground under a wheel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "NaturalMotion/AttachedAssetContainer.h"
#include "Input/InputEngine.h"
#include "Asset/AssetBase.h"
#include "Asset/CollisionMesh.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicPose.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Vehicle/VehicleWheel.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialConfig.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Renderer/AbstractPrimitives.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/SpotLight.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/VehicleWheelParticleEffect.h"
#include "FrameOnlyHost.h"
#include "KestruneCarTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/vehicle/KestruneCar/AiVehicleConfig.h"
#include "Tarvisk/vehicle/KestruneCar/KestrneCarShield.h"

using kestrune_car_test::CarFixture;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class KestruneCarTest : public CarFixture {};

// An include wins over the text of the file that names it, and it does so wherever the line
// stands: 80 is written last here, yet the 250 from tough.settings is what counts.
TEST_F(KestruneCarTest, AnIncludeOverridesTheFilesOwnInitialHealth) {
    folder_.write("media/vehicle/tough.settings", "initial_health=250.0\n");
    folder_.write(
        "media/vehicle/tough.vehicle",
        "includes[0]=\"vehicle/plain.vehicle\"\nincludes[1]=\"vehicle/tough.settings\"\ninitial_health=80.0\n");
    KestruneCar* c = car("vehicle/tough.vehicle");
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->getInitialHealth(), 250.0f);
    // The current health starts at the final initial health, so it has to be set after the
    // includes are merged and not while the file's own 80 is in force.
    EXPECT_FLOAT_EQ(c->getHealth(), 250.0f);
    EXPECT_EQ(c->getVehicleSettingIncludes().size(), 2u);
    EXPECT_EQ(c->getLastLoadedSettings(), "media:/vehicle/tough.vehicle");
    // Neither file written here gives a top speed and a car with nothing loaded reports 100, so
    // 200 shows that values of the first include came through as well.
    EXPECT_FLOAT_EQ(c->getAproxTopSpeed(), 200.0f);
    ASSERT_TRUE(c->getAiVehicleConfig());
}

// A car can lack a physic model in two ways, never having loaded one or having had it removed, and
// the frame update has to get through both.
TEST_F(KestruneCarTest, ACarWithoutAPhysicModelTakesItsFrameUpdate) {
    ref_ptr<KestruneCar> fresh(new KestruneCar());
    advance(kFrameMs);
    fresh->onPostPhysicUpdate();
    EXPECT_FALSE(fresh->getPhysicModel());
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    c->removeVehicleModel();
    advance(kFrameMs);
    c->onPostPhysicUpdate();
    EXPECT_FALSE(c->getPhysicModel());
}

TEST_F(KestruneCarTest, ACarTimesItsBoostByTheFrameOfItsOwnHostNotTheEngines) {
    FrameContext frame;
    frame.time_step_ms = 40.0f;
    // The car keeps a reference to this host, as the address check below shows. The host is
    // therefore declared before the car and destroyed after it.
    const FrameOnlyHost host(frame);
    ref_ptr<KestruneCar> hosted(new KestruneCar(host));
    EXPECT_EQ(&hosted->host(), &host);
    ref_ptr<KestruneCar> alone(new KestruneCar());
    advance(kFrameMs);
    for (KestruneCar* c : {hosted.get(), alone.get()}) {
        c->setNitroLoad(1.0f);
        // Each call adds one frame of the car's host to the time on nitro. Two calls at 40 ms give
        // the hosted car 80 ms, while the other car gets twice the engine's own step.
        c->enableBoost(1.0f);
        c->enableBoost(1.0f);
    }
    EXPECT_FLOAT_EQ(hosted->getTimeOnNitro(), 80.0f);
    // One made alone asks the engine running.
    EXPECT_FLOAT_EQ(alone->getTimeOnNitro(), 2.0f * GameHost::running().frame().time_step_ms);
    EXPECT_GT(alone->getTimeOnNitro(), 0.0f);
    // Guards the comparison itself: if the engine's step happened to be 40 ms too, both cars would
    // read 80 and the test could not tell the two hosts apart.
    EXPECT_NE(alone->getTimeOnNitro(), 80.0f);
}

// One unreadable include is enough to give up the whole car, even though the first include is
// good. The log has to name the missing file, since the caller just gets a null pointer.
TEST_F(KestruneCarTest, AMissingIncludeFailsTheLoad) {
    LogCapture log;
    folder_.write("media/vehicle/broken.vehicle",
                  "includes[0]=\"vehicle/plain.vehicle\"\nincludes[1]=\"vehicle/gone.settings\"\n");
    EXPECT_EQ(car("vehicle/broken.vehicle"), nullptr);
    EXPECT_TRUE(log.has({"gone.settings", "cannot be read"}));
}

// Names that leave the media folder, and include chains that come back on themselves, are refused, logged.
TEST_F(KestruneCarTest, IncludesOutsideTheMediaFolderAndCyclesAreRefused) {
    // Each text becomes the content of self.vehicle in turn. The third names one file twice side
    // by side, differing only in case: a repeat counts as a cycle even when it is not nested, and
    // names are compared without regard to case. The fourth is the plain case of a file that
    // includes itself.
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        {"includes[0]=\"../outside.vehicle\"\n", "is not a path under the media folder"},
        {"includes[0]=\"/etc/passwd\"\n", "is not a path under the media folder"},
        {"includes[0]=\"vehicle/plain.vehicle\"\nincludes[1]=\"vehicle/PLAIN.vehicle\"\n", "is a cycle"},
        {"includes[0]=\"vehicle/self.vehicle\"\n", "is a cycle"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each text, so a message logged for an earlier case cannot satisfy a
        // later one.
        LogCapture log;
        folder_.write("media/vehicle/self.vehicle", c.text);
        EXPECT_EQ(car("vehicle/self.vehicle"), nullptr) << c.text;
        EXPECT_TRUE(log.has({c.logged})) << c.text;
    }
}

// The path rule holds for files named deep inside a block as well as for includes, and also when
// the block arrives through an include. A refused hull fails the load; the car is not built
// without it.
TEST_F(KestruneCarTest, ACollisionModelOutsideTheMediaFolderFailsTheLoad) {
    LogCapture log;
    folder_.write("media/vehicle/escape.settings",
                  "chassis_actor_desc\n{\ncollision_model_path=\"../../hull.obj\"\n}\n");
    folder_.write("media/vehicle/escape.vehicle",
                  "includes[0]=\"vehicle/plain.vehicle\"\nincludes[1]=\"vehicle/escape.settings\"\n");
    EXPECT_EQ(car("vehicle/escape.vehicle"), nullptr);
    EXPECT_TRUE(log.has({"is not a path under the media folder"}));
}

TEST_F(KestruneCarTest, WithoutADamageBlockNothingReachesAGrade) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    const KestruneCar::CollisionDamageDesc& d = c->getCollisionDamageDesc();
    for (float threshold : {d.velo_low_damage, d.velo_high_damage, d.velo_full_damage, d.impulse_low_damage,
                            d.impulse_high_damage, d.impulse_full_damage, d.impulse_roof_damage}) {
        // The largest finite float. A threshold left at this value is out of reach for real speeds
        // and impulses, so a car without a damage block takes no collision damage.
        EXPECT_EQ(threshold, 3.4028235e38f);
    }
    for (float fraction : {d.damage_low_damage, d.damage_high_damage, d.damage_full_damage, d.damage_roof_damage,
                           d.damage_roof_per_sec, d.damage_lost_wheel_per_collision}) {
        EXPECT_EQ(fraction, 0.0f);
    }
    // An extreme input on purpose: 1e30 lies below the thresholds, but its square does not fit in
    // a float, so a length worked out in float would become infinite. Even then no damage may be
    // recorded.
    c->addCarDamageFromAsset(7u, Point3D(1, 0, 0), Point3D(1e30f, 0, 0), false);
    c->addCarDamageFromVeloChange(Point3D(1e30f, 0, 0));
    EXPECT_TRUE(c->getAssetDamages().empty());
}

// Negative numbers and nan are refused one by one and each leaves its default standing. The good
// damage_low_damage in the same block is still taken, so a bad value spoils neither its block nor
// the load.
TEST_F(KestruneCarTest, DamagedAndLyingValuesAreRefusedAndKeepTheirDefaults) {
    LogCapture log;
    folder_.write("media/vehicle/lying.vehicle",
                  "includes[0]=\"vehicle/plain.vehicle\"\ninitial_health=-5.0\nnitro_consumption_rate=-1.0\n"
                  "collision_damage_desc\n{\nimpulse_low_damage=-3.0\nimpulse_high_damage=nan\n"
                  "damage_low_damage=0.25\n}\n");
    KestruneCar* c = car("vehicle/lying.vehicle");
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->getInitialHealth(), 100.0f);
    EXPECT_FLOAT_EQ(c->getNitroConsumptionRate(), 0.01f);
    EXPECT_EQ(c->getCollisionDamageDesc().impulse_low_damage, 3.4028235e38f);
    EXPECT_EQ(c->getCollisionDamageDesc().impulse_high_damage, 3.4028235e38f);
    EXPECT_FLOAT_EQ(c->getCollisionDamageDesc().damage_low_damage, 0.25f);
    // The message names the key and the accepted range, which is how someone editing a vehicle
    // file finds out why a value had no effect.
    EXPECT_TRUE(log.has({"\"initial_health\"", "finite value of 0 or more"}));
    EXPECT_TRUE(log.has({"\"impulse_low_damage\""}));
}

TEST_F(KestruneCarTest, ResetTurnsAnUpsideDownCarUprightAndLiftsIt) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    matrix_t flipped;
    // Up and sideways are both negated, which is a half turn about the forward axis. Negating up
    // alone would leave a mirrored matrix that is no rotation and no valid actor pose.
    flipped.setUpward(Point3D(0, -1, 0));
    flipped.setSideways(Point3D(-1, 0, 0));
    flipped.setTrans(Point3D(3, 2, 4));
    c->setActorPose(flipped);
    c->setHealth(10.0f);
    // Reset rights the car, raises it by 1 (y goes from 2 to 3), leaves x where it was and
    // restores the initial health.
    c->reset();
    const matrix_t pose = matrixOfPhysicPose(c->getPhysicModel()->getNxActorCurrent()->getGlobalPose());
    EXPECT_NEAR(pose.getUpward().y, 1.0f, 1e-5f);
    EXPECT_NEAR(pose.getTrans().y, 3.0f, 1e-5f);
    EXPECT_NEAR(pose.getTrans().x, 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(c->getHealth(), c->getInitialHealth());
    // An upright car keeps its pose.
    matrix_t upright;
    // The lift belongs to the righting: a car already upright stays at y 5, so repeated resets do
    // not make it climb.
    upright.setTrans(Point3D(1, 5, 1));
    c->setActorPose(upright);
    c->reset();
    EXPECT_NEAR(matrixOfPhysicPose(c->getPhysicModel()->getNxActorCurrent()->getGlobalPose()).getTrans().y, 5.0f,
                1e-5f);
}

// Respawning treats a living car and a dead one differently. A living car is only moved, keeping
// its damage, its lost pieces and its empty shield; a car at health 0 is also repaired and given
// shield energy.
TEST_F(KestruneCarTest, ADeadCarRespawnsRepairedWithFourUnitsOfShieldEnergy) {
    KestruneCar* c = car("vehicle/armoured.vehicle");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->getElectricShield());
    DestructibleCompound* shell = c->getDestructableCompound().get();
    ASSERT_NE(shell, nullptr);
    // A piece is taken off first, so that the repair has something visible to put back and the
    // respawn of the living car has something to leave alone.
    shell->DetachPieceNo(0);
    ASSERT_EQ(shell->getPieceStatus(0), DestructiblePiece::DESTRUCTIBLE_DETACHED);
    c->setHealth(20.0f);
    matrix_t at;
    at.setTrans(Point3D(0, 1, 10));
    c->respawnToPose(at);
    EXPECT_FLOAT_EQ(c->getHealth(), 20.0f);
    EXPECT_EQ(shell->getPieceStatus(0), DestructiblePiece::DESTRUCTIBLE_DETACHED);
    EXPECT_FLOAT_EQ(c->getElectricShield()->getRemainingShieldEnergy(), 0.0f);
    // The respawn mark is set for a living car too, since it stands for the move and not for the
    // repair.
    EXPECT_TRUE(c->getRespawn());
    // Exactly 0 counts as dead. The same call with the same pose now takes the repairing branch.
    c->setHealth(0.0f);
    c->respawnToPose(at);
    EXPECT_FLOAT_EQ(c->getHealth(), 50.0f);
    EXPECT_NE(shell->getPieceStatus(0), DestructiblePiece::DESTRUCTIBLE_DETACHED);
    EXPECT_EQ(c->getPhysicModel()->getNumDisabledWheels(), 0);
    EXPECT_FLOAT_EQ(c->getElectricShield()->getRemainingShieldEnergy(), 4.0f);
    EXPECT_FALSE(c->hasKiller());
}

TEST_F(KestruneCarTest, OneAirborneAxleChoosesTheAirModeAndADeadCarTheWreck) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    matrix_t flipped;
    flipped.setUpward(Point3D(0, -1, 0));
    flipped.setSideways(Point3D(-1, 0, 0));
    flipped.setTrans(Point3D(0, 3, 0));
    c->setActorPose(flipped);
    // A zero time step lets the model take up the new pose without any time passing, so the air
    // times written next are the ones the car reads.
    c->getPhysicModel()->updateManaged(0.0f);
    // Wheels 0 and 1 are the front axle, 2 and 3 the rear. An axle is in the air only as long as
    // the wheel that left the ground last, giving 10 for the front and 40 for the rear. The
    // all-wheels time is the smaller of these, 10, and the axle time the larger, 40.
    const float air[4] = {10.0f, 10.0f, 40.0f, 40.0f};
    for (int i = 0; i < 4; ++i) c->getPhysicModel()->getWheel(i)->time_in_air_ = air[i];
    c->calculateWheelAirGroundTimes();
    EXPECT_FLOAT_EQ(c->getAllWheelsAirTime(), 10.0f);
    EXPECT_FLOAT_EQ(c->getAxleAirTime(), 40.0f);
    c->updateCustomPhysics();
    // Upside down in the air: the wrecked material, wheels still simulated.
    EXPECT_EQ(c->getPhysicModel()->getCurrentChassisMaterial().get(),
              VehiclePhysicModel::getChassisPhysicMaterialWrecked().get());
    EXPECT_TRUE(c->getPhysicModel()->isWheelSimEnabled());
    // The car is still upside down, but no axle has been up for longer than 10 now. The ordinary
    // material comes back, so lying on its back is not enough to choose the air mode; the axle's
    // air time decides as well.
    for (int i = 0; i < 4; ++i) c->getPhysicModel()->getWheel(i)->time_in_air_ = 10.0f;
    c->calculateWheelAirGroundTimes();
    c->updateCustomPhysics();
    EXPECT_EQ(c->getPhysicModel()->getCurrentChassisMaterial().get(),
              VehiclePhysicModel::getChassisPhysicMaterial().get());
    // Death outranks the air and ground modes: the wheel times are unchanged, yet the next update
    // applies the wreck's damping and stops the wheel simulation.
    c->setHealth(0.0f);
    c->updateCustomPhysics();
    physx::PxRigidDynamic* actor = c->getPhysicModel()->getNxActorCurrent();
    EXPECT_FLOAT_EQ(actor->getLinearDamping(), 0.3f);
    EXPECT_FLOAT_EQ(actor->getAngularDamping(), 10.0f);
    EXPECT_FALSE(c->getPhysicModel()->isWheelSimEnabled());
    // With this flag set the usual physic parameters are not written over the wreck's damping on
    // later updates.
    EXPECT_TRUE(c->getPhysicModel()->getSkipUpdatePhysicParameters());
}

// A dead car smokes: its wreck smoke starts with the wreck mode, once, over the chassis and upright however the
// wreck lies, follows it, and is let out to fade when the car is repaired; the particle manager runs it meanwhile.
TEST_F(KestruneCarTest, AWreckSmokesOverItsChassisUntilItIsRepaired) {
    const std::filesystem::path committed =
        std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media" / "particle_config" / "wreck_smoke.pfx";
    std::filesystem::create_directories(folder_.root() / "media" / "particle_config");
    // The car looks for its smoke file in the media folder of the test, so the committed effect
    // has to be there before the car dies.
    std::filesystem::copy_file(committed, folder_.root() / "media" / KestruneCar::kWreckSmokeFile);
    ParticleSystemEngine* particles = ParticleSystemEngine::ensureParticleEngine();
    ASSERT_NE(particles, nullptr);
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    // Counted relative to what is already registered, so effects of other origin do not disturb
    // the checks.
    const size_t before = particles->getParticleLoader()->getRegisteredEffectCount();
    c->updateCustomPhysics();
    EXPECT_FALSE(c->getWreckSmoke()) << "a live car does not smoke";
    matrix_t flipped;
    flipped.setUpward(Point3D(0, -1, 0));
    flipped.setSideways(Point3D(-1, 0, 0));
    // An off-centre place, so that smoke left at the origin would fail the position checks.
    flipped.setTrans(Point3D(2, 3, -4));
    c->setActorPose(flipped);
    c->getPhysicModel()->updateManaged(0.0f);
    c->setHealth(0.0f);
    c->updateCustomPhysics();
    // The test holds a reference of its own. The effect can then be examined after the car has let
    // it go, and its address cannot be given to the second smoke, which keeps the last comparison
    // of this test meaningful.
    const ref_ptr<ParticleEffectInstance> smoke = c->getWreckSmoke();
    ASSERT_TRUE(smoke);
    EXPECT_TRUE(smoke->getLoop());
    EXPECT_TRUE(smoke->isAutoUpdated());
    EXPECT_EQ(particles->getParticleLoader()->getRegisteredEffectCount(), before + 1);
    const matrix_t& pose = smoke->getGlobalPose();
    EXPECT_NEAR(pose.getTrans().x, 2.0f, 1e-3f);
    EXPECT_NEAR(pose.getTrans().y, 3.0f, 1e-3f);
    EXPECT_NEAR(pose.getTrans().z, -4.0f, 1e-3f);
    EXPECT_FLOAT_EQ(pose.getUpwardFast().y, 1.0f) << "upright over an upside-down wreck";
    // It follows the wreck and stays the one effect.
    flipped.setTrans(Point3D(5, 1, 6));
    c->setActorPose(flipped);
    c->getPhysicModel()->updateManaged(0.0f);
    c->updateCustomPhysics();
    // Updating a wreck again moves the effect it has. Starting a new one each frame would pile up
    // effects in the manager, which the unchanged count rules out.
    EXPECT_EQ(c->getWreckSmoke().get(), smoke.get());
    EXPECT_EQ(particles->getParticleLoader()->getRegisteredEffectCount(), before + 1);
    EXPECT_NEAR(smoke->getGlobalPose().getTrans().x, 5.0f, 1e-3f);
    EXPECT_NEAR(smoke->getGlobalPose().getTrans().z, 6.0f, 1e-3f);
    // Repaired, the car lets its smoke go: no more puffs, and the manager drops it once the last has faded.
    c->setHealth(50.0f);
    c->updateCustomPhysics();
    EXPECT_FALSE(c->getWreckSmoke());
    // Letting go means the loop is switched off, not that the effect is removed at once: puffs
    // already in the air live out their time.
    EXPECT_FALSE(smoke->getLoop());
    // Runs the particles until the manager has dropped the effect. The limit of 600 frames of 32
    // ms, 19.2 seconds of effect time, makes an effect that never ends fail the check below and
    // not hang the test.
    for (int frame = 0; frame < 600 && particles->getParticleLoader()->getRegisteredEffectCount() > before; ++frame)
        particles->frameMoveLegacyParticles(32.0f);
    EXPECT_EQ(particles->getParticleLoader()->getRegisteredEffectCount(), before);
    // Wrecked again, it smokes again.
    c->setHealth(0.0f);
    c->updateCustomPhysics();
    EXPECT_TRUE(c->getWreckSmoke());
    EXPECT_NE(c->getWreckSmoke().get(), smoke.get());
}

// Where no particle engine runs (nothing could draw the smoke) a wreck asks for none and says nothing.
TEST_F(KestruneCarTest, AWreckWithoutAParticleEngineAsksForNoSmoke) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    // A precondition and not a result: an engine left running by another test would turn this into
    // a different case.
    ASSERT_EQ(ParticleSystemEngine::getInstance(), nullptr);
    LogCapture log;
    c->setHealth(0.0f);
    c->updateCustomPhysics();
    EXPECT_FALSE(c->getWreckSmoke());
    EXPECT_FALSE(log.has({"wreck's smoke"}));
}

// Without its smoke file a wreck says so once and goes on without smoke.
TEST_F(KestruneCarTest, AWreckWithoutItsSmokeFileSaysSoOnce) {
    // The engine is running but the smoke file was not copied into the folder, so the wreck tries
    // to load it and fails.
    ASSERT_NE(ParticleSystemEngine::ensureParticleEngine(), nullptr);
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    LogCapture log;
    c->setHealth(0.0f);
    // Three updates of the same wreck may give one message between them. A wreck that tried again
    // on each update would fill the log for as long as it lay there.
    for (int i = 0; i < 3; ++i) c->updateCustomPhysics();
    EXPECT_FALSE(c->getWreckSmoke());
    const std::vector<std::string> texts = log.texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("wreck's smoke") != std::string::npos; }),
              1);
    EXPECT_TRUE(c->getPhysicModel()->getSkipUpdatePhysicParameters()) << "the wreck mode itself runs";
}

TEST_F(KestruneCarTest, ADriftRewardsOnlyAfterItsMinimumTimeAndStartsAgainAfterAStraightFrame) {
    folder_.write("media/vehicle/drifter.vehicle",
                  "includes[0]=\"vehicle/plain.vehicle\"\ndrift_min_time_for_nitro_xp=500.0\n");
    KestruneCar* c = car("vehicle/drifter.vehicle");
    ASSERT_NE(c, nullptr);
    // Half sideways at 20 m/s, all wheels on the ground.
    const float s = 20.0f * std::sqrt(0.75f);
    const auto drive = [&](const Point3D& v) {
        c->getPhysicModel()->setLinearVelocity(physx::PxVec3(v.x, v.y, v.z));
        c->getPhysicModel()->updateManaged(0.0f);
        // Ground times are written after updateManaged, so that the update cannot replace them,
        // and before calculateWheelAirGroundTimes, which sums them up for the drift logic.
        for (int i = 0; i < 4; ++i) c->getPhysicModel()->getWheel(i)->time_on_ground_ = 100.0f;
        c->calculateWheelAirGroundTimes();
    };
    drive(Point3D(10.0f, 0.0f, s));
    const float before = driver()->getDriftXP();
    // Five frames of 100 ms reach the minimum of 500 ms without passing it, and earn nothing: the
    // drift has to last longer than the minimum.
    for (int i = 0; i < 5; ++i) {
        advance(100.0);
        c->updateDriftingXPLogic();
    }
    EXPECT_FLOAT_EQ(driver()->getDriftXP(), before);
    advance(100.0);
    c->updateDriftingXPLogic();
    // Only the sixth frame is paid, 0.1 s · 10 = 1 point. The 500 ms spent reaching the minimum
    // are not credited afterwards.
    EXPECT_NEAR(driver()->getDriftXP() - before, 0.1f * 10.0f, 1e-4f);
    // The nitro earned for the same frame is 0.1 · 0.1 · 3 = 0.03.
    EXPECT_NEAR(driver()->getNitroLoadEarned(), 0.1f * 0.1f * 3.0f, 1e-5f);
    // One frame of driving straight ahead puts the drift time back to 0, so short slides cannot be
    // added up to reach the minimum.
    drive(Point3D(0.0f, 0.0f, 20.0f));
    advance(100.0);
    c->updateDriftingXPLogic();
    EXPECT_FLOAT_EQ(c->getDriftTime(), 0.0f);
    // Standing still never rewards.
    drive(Point3D(0.0f, 0.0f, 0.0f));
    const float still = driver()->getDriftXP();
    // Ten frames make 1000 ms, twice the minimum, so time alone would be enough for a reward. At
    // zero speed the sideways share would be 0 divided by 0, and the car must not count that as a
    // drift.
    for (int i = 0; i < 10; ++i) {
        advance(100.0);
        c->updateDriftingXPLogic();
    }
    EXPECT_FLOAT_EQ(driver()->getDriftXP(), still);
}

TEST_F(KestruneCarTest, DamageModesFollowTheHealthPercentage) {
    const float none[5] = {0, 0, 0, 0, 0};
    const auto value = [](const std::vector<KestruneCar::ParticleMode>& modes, int mode) {
        for (const auto& m : modes)
            if (m.mode == mode) return m.value;
        // A value no mode has when switched off. It keeps a mode missing from the list apart from
        // one that is listed with 0, and the checks for 0 below ask for the latter.
        return -1.0f;
    };
    // The modes that are off are still listed, with value 0. At 60 percent mode 10 is the one that
    // is on among the damage modes checked here.
    const auto at60 = KestruneCar::particleModes(60, 0.5f, 0.0f, 0, none, 0.0f, 0.0f);
    EXPECT_EQ(value(at60, 10), 1.0f);
    EXPECT_EQ(value(at60, 11), 0.0f);
    EXPECT_EQ(value(at60, 12), 0.0f);
    EXPECT_EQ(value(at60, 5), 0.0f);
    const auto at0 = KestruneCar::particleModes(0, 0.5f, 0.0f, 0, none, 0.0f, 0.0f);
    EXPECT_EQ(value(at0, 5), 1.0f);
    EXPECT_EQ(value(at0, 13), 1.0f);
    // At 0 percent the milder modes 10 to 12 go off again: the damage modes replace one another
    // and do not build up.
    for (int mode : {10, 11, 12}) EXPECT_EQ(value(at0, mode), 0.0f) << mode;
    // The nitro mode of a class-2 car, the others off with alpha 0.
    const auto boost = KestruneCar::particleModes(100, 0.05f, 0.7f, 2, none, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(value(boost, 33), 0.7f);
    EXPECT_EQ(value(boost, 4), 0.0f);
    EXPECT_EQ(value(boost, 2), 1.0f);
    EXPECT_EQ(value(boost, 3), 0.0f);
}

// Light blocks are read from index 0 until one is missing. With Light[2] absent, Light[3] is not
// reached and two lights result, so lights in a file have to be numbered without gaps.
TEST_F(KestruneCarTest, TheLightListEndsAtItsFirstGapAndUnknownTypesMakeNoLight) {
    folder_.write("media/vehicle/lit.vehicle",
                  "includes[0]=\"vehicle/plain.vehicle\"\nchassis_model\n{\n"
                  "Light[0]\n{\ntype=\"POINT_LIGHT\"\nrange=4.0\ncolor_r=1.0\n}\n"
                  "Light[1]\n{\ntype=\"SPOT_LIGHT\"\nrange=20.0\ninner_angle=20.0\nouter_angle=30.0\n}\n"
                  "Light[3]\n{\ntype=\"POINT_LIGHT\"\n}\n}\n");
    KestruneCar* c = car("vehicle/lit.vehicle");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getLights().size(), 2u);
    // The key is the mesh the light hangs on; -1 marks a light that hangs on none.
    for (const auto& light : c->getLights()) EXPECT_EQ(light.first, -1);
    Settings lower;
    // Type names are matched exactly, so the lower-case spelling is unknown and makes no light.
    // The call also leaves the two lights already there in place.
    ASSERT_TRUE(lower.loadFromString("chassis_model\n{\nLight[0]\n{\ntype=\"point_light\"\n}\n}\n"));
    c->createCarLights(lower);
    EXPECT_EQ(c->getLights().size(), 2u);
}

TEST_F(KestruneCarTest, AReloadTakesTheEarlierLightsOutOfTheSceneFirst) {
    folder_.write("media/vehicle/lit.vehicle",
                  "includes[0]=\"vehicle/plain.vehicle\"\nchassis_model\n{\n"
                  "Light[0]\n{\ntype=\"POINT_LIGHT\"\nrange=4.0\n}\n}\n");
    KestruneCar* c = car("vehicle/lit.vehicle");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->getLights().size(), 1u);
    const Light* first = c->getLights().begin()->second.get();
    std::vector<ref_ptr<Light>> involved;
    // The box around the origin is large enough to take in the car's light. The number found may
    // include lights that are not the car's, so later counts are compared with this one.
    lights_->getInvolvedLights(AABB(Point3D(0, 0, 0), 1000.0f, 1000.0f, 1000.0f), involved);
    const size_t lit = involved.size();
    ASSERT_TRUE(c->reload(""));
    EXPECT_EQ(c->getLights().size(), 1u);
    // The list filled above still holds a reference to the first light, so its address cannot be
    // used again for the new one. For that reason the list is cleared after this comparison and
    // not before.
    EXPECT_NE(c->getLights().begin()->second.get(), first);
    involved.clear();
    lights_->getInvolvedLights(AABB(Point3D(0, 0, 0), 1000.0f, 1000.0f, 1000.0f), involved);
    // The same number as before the reload: the old light has left the scene. Had it stayed, there
    // would be one more.
    EXPECT_EQ(involved.size(), lit);
    c->removeVehicleModel();
    involved.clear();
    lights_->getInvolvedLights(AABB(Point3D(0, 0, 0), 1000.0f, 1000.0f, 1000.0f), involved);
    EXPECT_EQ(involved.size(), lit - 1);
}

TEST_F(KestruneCarTest, ACarMadeBeforeTheWeaponManagerRegistersOnceItExists) {
    // Takes the manager away before the car is made, so that the car finds nothing to register
    // with while it loads.
    weapons_ = ref_ptr<WeaponManager>();
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    weapons_ = ref_ptr<WeaponManager>(new WeaponManager());
    // Creating the manager does not by itself find the car. The car registers during its next
    // frame, which is why one frame is run before the second check.
    EXPECT_FALSE(weapons_->isRegistered(c));
    frames(1);
    EXPECT_TRUE(weapons_->isRegistered(c));
    c->removeVehicleModel();
    EXPECT_FALSE(weapons_->isRegistered(c));
}

// One push of an action has to reach both cars, although it is used up by the end of the frame.
// Two cars are needed here, since with one a car that consumed the action for itself would go
// unnoticed.
TEST_F(KestruneCarTest, TheConsoleActionsRestEveryCarAndToggleTheEngineDisplay) {
    KestruneCar* a = car();
    KestruneCar* b = car();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (KestruneCar* c : {a, b}) c->getPhysicModel()->setLinearVelocity(physx::PxVec3(0, 0, 15));
    engine_->getInputEngine()->pushAction("restVehicle");
    frames(1);
    for (KestruneCar* c : {a, b}) {
        EXPECT_LT(c->getPhysicModel()->getNxActorCurrent()->getLinearVelocity().magnitude(), 0.5f);
    }
    EXPECT_FALSE(engine_->getInputEngine()->getAction("restVehicle", false));
    // The flag is static and shared by all cars, so the test works from whatever value it finds
    // and toggles it twice to leave it as it was.
    const bool was = KestruneCar::rpm_display_on_;
    engine_->getInputEngine()->pushAction("visVehicleRPM");
    frames(1);
    EXPECT_NE(KestruneCar::rpm_display_on_, was);
    // The display is switched once for each push and not once for each car; with two cars a switch
    // in each would cancel out and nothing would change.
    EXPECT_EQ(a->getPhysicModel()->isDrawDebugEnabled(), !was);
    EXPECT_EQ(b->getPhysicModel()->isDrawDebugEnabled(), !was);
    engine_->getInputEngine()->pushAction("visVehicleRPM");
    frames(1);
    EXPECT_EQ(KestruneCar::rpm_display_on_, was);
    EXPECT_EQ(a->getPhysicModel()->isDrawDebugEnabled(), was);
}

TEST_F(KestruneCarTest, ChassisFrameConversionsRotateOnly) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    // A quarter turn about the vertical that sends the car's forward axis to world x. A world
    // velocity of (4, 0, 0) is therefore 4 along local z.
    matrix_t turned;
    turned.setSideways(Point3D(0, 0, -1));
    turned.setForward(Point3D(1, 0, 0));
    // The place is far from the origin on purpose: velocities are directions, and a conversion
    // that also applied the translation would be off by tens of units.
    turned.setTrans(Point3D(50, 3, -20));
    c->setActorPose(turned);
    physx::PxRigidDynamic* actor = c->getPhysicModel()->getNxActorCurrent();
    actor->setLinearVelocity(physx::PxVec3(4, 0, 0));
    const Point3D local = c->calcLocalLinearVelocity();
    EXPECT_NEAR(local.z, 4.0f, 1e-4f);
    EXPECT_NEAR(local.x, 0.0f, 1e-4f);
    EXPECT_NEAR(local.y, 0.0f, 1e-4f);
    c->setLocalAngularVelocity(Point3D(0, 0, 2));
    // The way back: 2 about the local forward axis becomes 2 about world x, and reading it again
    // in the car's frame gives local z.
    EXPECT_NEAR(actor->getAngularVelocity().x, 2.0f, 1e-4f);
    EXPECT_NEAR(c->getLocalAngularVelocity().z, 2.0f, 1e-4f);
}

// The getters return references, so without a wheel they need something lasting to refer to. They
// give one shared default wheel, as the equal addresses show, and a caller need not check for
// null.
TEST_F(KestruneCarTest, WheelGettersOfAMissingWheelGiveOneDefaultWheel) {
    ref_ptr<KestruneCar> bare(new KestruneCar());
    const VehicleWheel& w = bare->getFrontWheelRight();
    EXPECT_EQ(&w, &bare->getFrontWheelRight());
    EXPECT_FLOAT_EQ(w.getDesc().radius, 1.0f);
    EXPECT_EQ(bare->getLastKnownPhysicIDUnderWheel(0), 0);
    EXPECT_FLOAT_EQ(bare->getAproxTopSpeed(), 100.0f);
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    // Index 4 is one past the last of the four wheels. It gives -1 for no sound material, while
    // the physic id of a missing wheel is 0 above, so the two getters differ in what stands for
    // nothing.
    EXPECT_EQ(c->getLastKnownSoundMaterialIDUnderWheel(4), -1);
    EXPECT_EQ(&c->getRearWheelRight(), c->getPhysicModel()->getWheel(3));
    // Removing the model of a car that never had one has to be harmless too.
    bare->removeVehicleModel();
}

// The sound material under a wheel: a terrain material's configured sound material (never its running number,
// which the wheel keeps as its surface id), an asset mesh's from the asset's definition, none in the air.
TEST_F(KestruneCarTest, TheSoundMaterialUnderAWheelIsTheTerrainsConfiguredOneOrTheAssetsOwn) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    VehicleWheel* w = c->getPhysicModel()->getWheel(1);
    // The config is made with 4 but given sound material 1. The numbers differ so that returning
    // the wrong one of them cannot pass.
    ref_ptr<TerrainMaterialConfig> config(new TerrainMaterialConfig(4, "road"));
    config->setSoundMaterialID(1);
    ref_ptr<TerrainRenderMaterial> road(new TerrainRenderMaterial(config));
    // This id is static and shared by all terrains; it is kept here and put back after the rows.
    const int32_t terrainPhysic = AbstractTerrain::terrain_physic_material_id_;
    // With the terrain material set, the answer is 1 whether the terrain's physic material id is
    // -1 or 0, so the lookup does not depend on that id. The last row is a wheel in the air, with
    // neither terrain nor contact shape.
    struct Row {
        int32_t terrainPhysicMaterial;
        bool onTerrain;
        int32_t expected;
    } rows[] = {{-1, true, 1}, {0, true, 1}, {-1, false, -1}};
    for (const Row& row : rows) {
        AbstractTerrain::terrain_physic_material_id_ = row.terrainPhysicMaterial;
        w->terrain_render_material_ = row.onTerrain ? road : ref_ptr<TerrainRenderMaterial>();
        w->surface_id_ = row.onTerrain ? road->getMaterialID() : -1;
        w->contact_shape_ = nullptr;
        EXPECT_EQ(c->getLastKnownSoundMaterialIDUnderWheel(1), row.expected) << row.terrainPhysicMaterial;
    }
    AbstractTerrain::terrain_physic_material_id_ = terrainPhysic;
    // The terrain material has to go before the asset case, so that the contact shape alone
    // decides the answer.
    w->terrain_render_material_ = nullptr;
    w->surface_id_ = -1;

    ref_ptr<AssetBase> base(new AssetBase(nullptr));
    base->setSoundMaterialID(3);
    ref_ptr<AssetInstance> asset(new AssetInstance(base, matrix_t(), "floor"));
    ref_ptr<CollisionMeshInstance> mesh(
        new CollisionMeshInstance(ref_ptr<CollisionMeshBase>(new CollisionMeshBase({})), PHYT_Static));
    physx::PxRigidStatic* actor = PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(physx::PxIdentity));
    physx::PxShape* shape = actor->createShape(physx::PxBoxGeometry(1.0f, 1.0f, 1.0f),
                                               *PhysicEngine::getInstance()->getDefaultMaterial()->getPxMaterial());
    ASSERT_NE(shape, nullptr);
    // Builds the chain that the lookup walks: the wheel's contact shape belongs to this actor, the
    // actor to the collision mesh, the mesh's user data is the asset instance, and its base holds
    // sound material 3.
    mesh->AddActor(actor, 0, "floor");
    mesh->setUserData(asset.get());
    w->contact_shape_ = shape;
    EXPECT_EQ(c->getLastKnownSoundMaterialIDUnderWheel(1), 3);
    mesh->setUserData(nullptr);
    EXPECT_EQ(c->getLastKnownSoundMaterialIDUnderWheel(1), -1) << "a mesh of no asset names no sound";
    // The wheel holds a bare pointer to a shape made by this test, so it is cleared before the
    // objects around it go away.
    w->contact_shape_ = nullptr;
}

}  // namespace

namespace {

// The fuzz target's seeds are real vehicle texts: each gives the car what its name says.
TEST_F(KestruneCarTest, TheVehicleFileFuzzSeedsReadAsTheirNamesSay) {
    const std::filesystem::path seeds =
        std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / "fuzz" / "corpus" / "vehicle_file_fuzzer";
    // Each seed is written to the same settings file and loaded as the second include, so it
    // overrides the plain car. Reusing the file is fine because each car is loaded before the next
    // seed is written.
    const auto load = [&](const std::string& name) -> KestruneCar* {
        std::ifstream in(seeds / name, std::ios::binary);
        // An EXPECT because the lambda returns a value, and the ASSERT macros work only where the
        // function returns nothing. An unreadable seed is reported here, and the test goes on with
        // an empty text.
        EXPECT_TRUE(in) << name;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        folder_.write("media/vehicle/seed.settings", text);
        folder_.write("media/vehicle/seed.vehicle",
                      "includes[0]=\"vehicle/plain.vehicle\"\nincludes[1]=\"vehicle/seed.settings\"\n");
        return car("vehicle/seed.vehicle");
    };
    KestruneCar* damage = load("damage_block");
    ASSERT_NE(damage, nullptr);
    EXPECT_FLOAT_EQ(damage->getInitialHealth(), 120.0f);
    EXPECT_FLOAT_EQ(damage->getCollisionDamageDesc().impulse_high_damage, 1000.0f);
    KestruneCar* drift = load("drift_and_ram");
    ASSERT_NE(drift, nullptr);
    EXPECT_EQ(drift->getSideHopType(), KestruneCar::RAMM_BOCK);
    EXPECT_FLOAT_EQ(drift->getDriftMinTimeForNitroXP(), 250.0f);
    KestruneCar* lit = load("lights");
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->getLights().size(), 2u);
    // Capturing starts just before the seed with the refused values, so that the message checked
    // below comes from that seed and not from an earlier one.
    LogCapture log;
    KestruneCar* lying = load("lying_values");
    ASSERT_NE(lying, nullptr);
    EXPECT_FLOAT_EQ(lying->getInitialHealth(), 100.0f);
    EXPECT_EQ(lying->getCollisionDamageDesc().velo_low_damage, 3.4028235e38f);
    EXPECT_TRUE(log.has({"\"impulse_full_damage\""}));
    EXPECT_EQ(lying->getCollisionDamageDesc().impulse_full_damage, 3.4028235e38f);
    KestruneCar* ai = load("ai_and_camera");
    ASSERT_NE(ai, nullptr);
    ASSERT_TRUE(ai->getAiVehicleConfig());
    EXPECT_FLOAT_EQ(ai->getAiVehicleConfig()->ai_min_gas, 0.4f);
}

}  // namespace

namespace {

// The shipped cars: the sandbox car and the gunner built on it.
TEST_F(KestruneCarTest, TheShippedGunnerIsTheSandboxCarArmouredAndLit) {
    // The shipped media folder is added to the engine's paths, so these cars load from their real
    // files and not from texts written by the test. Changing those files can therefore fail the
    // numbers below.
    engine_->addMediaPath((std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media").string() + "/");
    KestruneCar* sandbox = car("vehicle_config/sandbox/DestructibleCar.vehicle");
    ASSERT_NE(sandbox, nullptr);
    KestruneCar* gunner = car("vehicle_config/gunner/VehicleConfig.vehicle");
    ASSERT_NE(gunner, nullptr);
    EXPECT_EQ(gunner->getVehicleSettingIncludes().size(), 3u);
    EXPECT_FLOAT_EQ(gunner->getInitialHealth(), 150.0f);
    EXPECT_FLOAT_EQ(gunner->getHealth(), 150.0f);
    EXPECT_FLOAT_EQ(gunner->getAproxTopSpeed(), 160.0f);
    EXPECT_EQ(gunner->getSideHopType(), KestruneCar::RAMM_BOCK);
    EXPECT_FLOAT_EQ(gunner->getCollisionDamageDesc().impulse_high_damage, 18000.0f);
    EXPECT_FLOAT_EQ(gunner->getCollisionDamageDesc().damage_roof_damage, 0.25f);
    EXPECT_EQ(gunner->getLights().size(), 2u);
    EXPECT_FALSE(gunner->getCameraSettings().empty());
    EXPECT_TRUE(gunner->getDestructableCompound());
    EXPECT_EQ(gunner->getPhysicModel()->getNumWheels(), 4u);
    // The car the gunner is built on keeps its own side hop, which shows that the gunner's ramming
    // comes from its own settings and that loading it leaves the other car alone.
    EXPECT_EQ(sandbox->getSideHopType(), KestruneCar::SIDE_HOP);
    // The lights hang on the body's mesh; a spot light is turned along it by a unit direction.
    matrix_t tilted;
    // Up and forward are unit vectors at right angles: 0.8 · -0.6 + 0.6 · 0.8 = 0. The sideways
    // axis stays as it was, so this is a plain tilt about x.
    tilted.setUpward(Point3D(0.0f, 0.8f, 0.6f));
    tilted.setForward(Point3D(0.0f, -0.6f, 0.8f));
    tilted.setTrans(Point3D(2.0f, 1.0f, 3.0f));
    gunner->setActorPose(tilted);
    gunner->getPhysicModel()->updateManaged(0.0f);
    int spots = 0;
    for (const auto& light : gunner->getLights()) {
        // Unlike the lights of a car without a body model, which have -1, these name a mesh of the
        // body and are carried along by its pose.
        EXPECT_GE(light.first, 0);
        if (light.second->getType() != Light::LT_SPOT) continue;
        ++spots;
        // The renderer takes a dynamic light's pending direction when it draws.
        light.second->commitChanges();
        const Point3D d = static_cast<SpotLight*>(light.second.get())->getDirection();
        // Before scaling, the direction is sqrt(0.93² + 0.6²), about 1.107 long, so this check
        // catches a direction handed on without being made a unit vector. Scaled, its y is about
        // -0.84.
        EXPECT_NEAR(d.mag(), 1.0f, 1e-5f);
        // (0, -(0.8 + 0.13), -0.6) made a unit vector.
        EXPECT_NEAR(d.y, -0.93f / std::sqrt(0.93f * 0.93f + 0.36f), 0.02f);
    }
    // Also proves that the loop above really reached the direction checks, which a car without a
    // spot light would skip without failing.
    EXPECT_EQ(spots, 1);
}

TEST_F(KestruneCarTest, TheShippedFightingSandboxCarHasItsShellWheelsDamageAndLamps) {
    engine_->addMediaPath((std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media").string() + "/");
    KestruneCar* fighter = car("vehicle_config/sandbox/CombatCar.vehicle");
    ASSERT_NE(fighter, nullptr);
    EXPECT_EQ(fighter->getVehicleSettingIncludes().size(), 2u);
    EXPECT_FLOAT_EQ(fighter->getInitialHealth(), 100.0f);
    EXPECT_FLOAT_EQ(fighter->getCollisionDamageDesc().impulse_high_damage, 15000.0f);
    EXPECT_FLOAT_EQ(fighter->getCollisionDamageDesc().damage_lost_wheel_per_collision, 0.03f);
    EXPECT_EQ(fighter->getLights().size(), 2u);
    EXPECT_FALSE(fighter->getCameraSettings().empty());
    EXPECT_TRUE(fighter->getPlasmaShield());
    EXPECT_TRUE(fighter->getElectricShield());
    ASSERT_TRUE(fighter->getDestructableCompound());
    // Six body pieces and a piece for each of the four wheels, each wheel piece on its own wheel.
    int wheels = 0, body = 0;
    for (const DestructiblePiece* piece : fighter->getDestructableCompound()->getAllDestructiblePieces()) {
        if (piece->isWheel()) {
            // The counter doubles as the next wheel number expected, so the wheel pieces have to
            // come in the order 0, 1, 2, 3. Two pieces on one wheel would fail here even though
            // the total is right.
            EXPECT_EQ(piece->getWheelID(), wheels);
            ++wheels;
        } else {
            ++body;
        }
    }
    EXPECT_EQ(wheels, 4);
    EXPECT_EQ(body, 6);
}

}  // namespace

namespace {

TEST_F(KestruneCarTest, TheDriverMakesItsCarHandsItsCameraTheListsAndKeepsNoCarThatFails) {
    folder_.write("media/vehicle/camera.settings",
                  "SpeedRange[0]\n{\nfov=72.0\ndistance=6.0\n}\nSpeedRange[1]\n{\nfov=80.0\n}\n"
                  "FixedCamera[0]\n{\nposition=(0.0,1.0,-3.0)\nfov=55.0\n}\n");
    folder_.write("media/vehicle/filmed.vehicle",
                  "includes[0]=\"vehicle/plain.vehicle\"\ncamera_settings=\"vehicle/camera.settings\"\n");
    GamePlayerDescription d;
    d.controller_type = GamePlayerDescription::CT_HUMAN;
    ref_ptr<KestruneVehiclePlayer> player(new KestruneVehiclePlayer(d));
    ref_ptr<GenericCarCamera> camera(new GenericCarCamera());
    player->setCarCamera(camera.get());
    LogCapture log;
    // A failed load leaves the player without a car, not with a half-made one, and the same player
    // can still make a car with the next call.
    EXPECT_FALSE(player->createVehicle("media:/vehicle/none.vehicle", VehicleLoadingConfig(), "human", 0));
    EXPECT_FALSE(player->getCar());
    EXPECT_TRUE(log.has({"none.vehicle", "does not load"}));
    ASSERT_TRUE(player->createVehicle("media:/vehicle/filmed.vehicle", VehicleLoadingConfig(), "human", 2));
    KestruneCar* c = player->getCar().get();
    // Creating the car also links it up: the player becomes its driver and its collision listener,
    // and the last argument becomes its class.
    EXPECT_EQ(c->getGamePlayer(), player.get());
    EXPECT_EQ(c->getCarClass(), 2u);
    EXPECT_EQ(c->getCollisionListener(), player.get());
    EXPECT_EQ(camera->getSpeedRanges().size(), 2u);
    EXPECT_EQ(camera->getFixedCameras().size(), 1u);
    // A reload hands the camera the lists again.
    camera->setSpeedRanges({});
    ASSERT_TRUE(c->reload(""));
    EXPECT_EQ(camera->getSpeedRanges().size(), 2u);
    matrix_t at;
    at.setTrans(Point3D(4, 1, 4));
    player->respawnToPose(at);
    // Respawning through the player reaches the car: it is marked as respawned and its actor
    // stands at the new place.
    EXPECT_TRUE(c->getRespawn());
    EXPECT_NEAR(c->getPhysicModel()->getNxActorCurrent()->getGlobalPose().p.x, 4.0f, 1e-5f);
    // The car is taken down while its player and the camera still exist.
    c->removeVehicleModel();
}

}  // namespace

namespace {

TEST_F(KestruneCarTest, TheGunnersYardTurretFollowsItsChassis) {
    engine_->addMediaPath((std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media").string() + "/");
    // Attached assets are placed through this entity, so it has to be there before the car that
    // carries the turret is loaded.
    ASSERT_TRUE(engine_->addEntityIfMissing<AssetEntity>("AssetEntity"));
    KestruneCar* gunner = car("vehicle_config/gunner/VehicleConfig.vehicle");
    ASSERT_NE(gunner, nullptr);
    ASSERT_TRUE(gunner->getAttachedAssetContainer());
    const std::vector<AttachedAsset>& attached = gunner->getAttachedAssetContainer()->getAttachedAssets();
    ASSERT_EQ(attached.size(), 1u);
    ASSERT_TRUE(attached[0].instance_) << "the yard turret is placed";
    EXPECT_EQ(attached[0].attachment_name_, "roof_turret");
    matrix_t turned;
    turned.setUpward(Point3D(0.0f, 1.0f, 0.0f));
    turned.setForward(Point3D(1.0f, 0.0f, 0.0f));
    turned.setSideways(Point3D(0.0f, 0.0f, -1.0f));
    // Two places with the same turn. The first could be met by a turret placed once at loading;
    // the second shows that it is moved along with the car.
    for (const Point3D& at : {Point3D(0.0f, 2.0f, 0.0f), Point3D(12.0f, 3.0f, -7.0f)}) {
        turned.setTrans(at);
        gunner->setActorPose(turned);
        gunner->getPhysicModel()->updateManaged(0.0f);
        advance(kFrameMs);
        // The turret is moved in this step, so it comes after the pose has been set and the model
        // updated.
        gunner->onPostPhysicUpdate();
        const matrix_t body = gunner->getPhysicModel()->getChassisModel(0)->getPose();
        // The turret sits 0.55 up and 0.6 back along the body's own axes, not the world's. With
        // forward along world x, a body at exactly (12, 3, -7) would put it at (11.4, 3.55, -7).
        const Point3D expected = body.getTrans() + body.getUpward() * 0.55f + body.getForward() * -0.6f;
        const matrix_t& pose = attached[0].instance_->getPose();
        EXPECT_NEAR((pose.getTrans() - expected).mag(), 0.0f, 1e-4f) << at.x;
        EXPECT_NEAR(pose.getForward().dot(body.getForward()), 1.0f, 1e-4f) << "turned with the body";
        // A loose limit, because the body may be drawn a little away from its actor. It rules out
        // the case where body and turret agree with each other but have both stayed behind.
        EXPECT_NEAR((body.getTrans() - at).mag(), 0.0f, 1.0f) << "the body is where the chassis is";
    }
}

}  // namespace

namespace {

class KestruneCarTuningTest : public CarFixture {
protected:
    // Where a graph point lands, as the recorded 2-D lines hold it (−1 to 1 across, 1 at the top): graph x −0.5
    // to 1.5 across the screen, y 1.25 at the top to 0 three quarters down.
    Point2D screenOf(float x, float y) const {
        // For example, the graph point (0.5, 1.25) gives sx 0.5 and sy 0 and lands at (0, 1), the
        // middle of the top edge.
        const float sx = (x + 0.5f) * 0.5f;
        const float sy = (1.25f - y) * 0.75f;
        return Point2D(sx * 2.0f - 1.0f, 1.0f - sy * 2.0f);
    }
    // Looks for a recorded line with these ends in this order. The same line drawn the other way
    // round does not count, so callers have to name the ends as the display draws them.
    bool drewLine(const Point2D& from, const Point2D& to) const {
        for (const auto& l : renderer_->getPrimitivesRenderer()->recordingBatch().lines2D_) {
            if (std::fabs(l.from.x - from.x) < 1e-5f && std::fabs(l.from.y - from.y) < 1e-5f &&
                std::fabs(l.to.x - to.x) < 1e-5f && std::fabs(l.to.y - to.y) < 1e-5f)
                return true;
        }
        return false;
    }
};

TEST_F(KestruneCarTuningTest, TheTuningDisplayDrawsEachTelemetryGraphsAxesAndFirstPoints) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    const physx::PxVehicleTelemetryData* telemetry = c->getPhysicModel()->getPxTelemetry();
    ASSERT_NE(telemetry, nullptr) << "a human driver's car keeps telemetry";
    c->getPhysicModel()->setMotorInput(1.0f);
    // With the throttle open, twenty frames give the graphs samples that differ, so that the
    // segments looked for below are real lines.
    frames(20);
    // Drops what those frames recorded; the lines found afterwards come from the tuning display
    // alone.
    renderer_->getPrimitivesRenderer()->clearPrimitives();
    c->drawTuningDebugHud();
    std::vector<const physx::PxVehicleGraph*> graphs{&telemetry->getEngineGraph()};
    for (physx::PxU32 w = 0; w < telemetry->getNbWheelGraphs(); ++w) graphs.push_back(&telemetry->getWheelGraph(w));
    // The engine's graph and one for each of the four wheels.
    ASSERT_EQ(graphs.size(), 5u);
    for (size_t g = 0; g < graphs.size(); ++g) {
        SCOPED_TRACE(g);
        float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
        graphs[g]->getBackgroundCoords(x0, y0, x1, y1);
        EXPECT_TRUE(drewLine(screenOf(x0, y1), screenOf(x0, y0))) << "the left edge";
        EXPECT_TRUE(drewLine(screenOf(x0, y0), screenOf(x1, y0))) << "the bottom edge";
        // Samples are stored as x, y pairs, so point i is at 2i and 2i + 1. The buffers have room
        // for the largest number of samples because computeGraphChannel fills them without being
        // told their size.
        std::vector<float> xy(2 * physx::PxVehicleGraph::eMAX_NB_SAMPLES);
        std::vector<physx::PxVec3> colours(physx::PxVehicleGraph::eMAX_NB_SAMPLES);
        char title[physx::PxVehicleGraph::eMAX_NB_TITLE_CHARS] = {};  // titles need a font, which this media lacks
        graphs[g]->computeGraphChannel(9, xy.data(), colours.data(), title);
        EXPECT_TRUE(drewLine(screenOf(xy[0], xy[1]), screenOf(xy[2], xy[3]))) << "the first segment";
        // The eleventh segment joins points 10 and 11, which are elements 20 to 23: twelve points
        // are drawn out of all the samples.
        EXPECT_TRUE(drewLine(screenOf(xy[20], xy[21]), screenOf(xy[22], xy[23]))) << "the eleventh, the last";
        // The segment from point 11 to point 12 must be missing. If both points have the same
        // coordinates the check is waived, since then the two ends of the segment cannot be told
        // apart.
        EXPECT_FALSE(drewLine(screenOf(xy[22], xy[23]), screenOf(xy[24], xy[25])) &&
                     (xy[22] != xy[24] || xy[23] != xy[25]))
            << "no twelfth";
    }
}

}  // namespace

namespace {

TEST(KestruneCarWheelDrive, TheDifferentialNamesTheWheelsItTurns) {
    using Differential = physx::PxVehicleDifferential4WData;
    struct Case {
        uint8_t differential;
        std::vector<bool> driven;  // wheels 0 to 4: front left, front right, rear left, rear right, a fifth
    };
    // The limited-slip and the open form of a differential turn the same wheels. A fifth wheel is
    // not driven by any of them, and the end-of-list value, which is no real differential, drives
    // none.
    const std::vector<Case> cases = {
        {Differential::eDIFF_TYPE_LS_4WD, {true, true, true, true, false}},
        {Differential::eDIFF_TYPE_OPEN_4WD, {true, true, true, true, false}},
        {Differential::eDIFF_TYPE_LS_FRONTWD, {true, true, false, false, false}},
        {Differential::eDIFF_TYPE_OPEN_FRONTWD, {true, true, false, false, false}},
        {Differential::eDIFF_TYPE_LS_REARWD, {false, false, true, true, false}},
        {Differential::eDIFF_TYPE_OPEN_REARWD, {false, false, true, true, false}},
        {Differential::eMAX_NB_DIFF_TYPES, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        for (size_t w = 0; w < c.driven.size(); ++w) {
            EXPECT_EQ(KestruneCar::isWheelDrivenByDifferential(c.differential, w), c.driven[w])
                << "differential " << int(c.differential) << ", wheel " << w;
        }
    }
}

// Sea water is the terrain below the water line of an enabled sea; models stay models, whatever their height.
TEST(KestruneCarWheelGround, AWheelOnTheTerrainBelowTheSeasLevelTouchesSeaWater) {
    ref_ptr<SeaWaterLevel> sea(new SeaWaterLevel());
    sea->setLevelHeight(-2.0f);
    // The kinds are 1 for terrain, 2 for sea water and 0 for anything else. With the sea at -2, a
    // height of -2.3 is under water, but it counts as such only on terrain and with a sea that is
    // both given and enabled.
    struct Case {
        uint32_t modelType;
        float height;
        bool withSea, enabled;
        uint32_t kind;
    } cases[] = {
        {PHYT_Terrain, 0.5f, true, true, 1u},   {PHYT_Terrain, -2.3f, true, true, 2u},
        {PHYT_Terrain, -2.3f, true, false, 1u}, {PHYT_Terrain, -2.3f, false, true, 1u},
        {PHYT_Static, -2.3f, true, true, 0u},   {PHYT_Unknown, 0.5f, true, true, 0u},
    };
    for (const Case& c : cases) {
        sea->setEnabled(c.enabled);
        EXPECT_EQ(KestruneCar::wheelTouchedKind(c.modelType, c.height, c.withSea ? sea.get() : nullptr), c.kind)
            << "model type " << c.modelType << ", height " << c.height << ", sea " << c.withSea << c.enabled;
    }
}

// Sets an environment variable for the scope of a test and puts back what was there.
class ScopedEnvironment {
public:
    // A null value removes the variable for the scope, which is not the same as setting it to an
    // empty text.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // The old value is copied before the variable is changed, because the pointer from getenv
        // may no longer be valid after setenv or unsetenv.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // A variable that was not set before is removed again and not left behind empty.
    ~ScopedEnvironment() {
        if (had_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    // A copy would restore the variable a second time, at the end of its own scope, so copying is
    // ruled out.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_, old_;
    // Tells a variable that was absent from one that was set to an empty text; old_ looks the same
    // in both cases.
    bool had_ = false;
};

class KestruneCarWheelParticlesTest : public CarFixture {
protected:
    // A wheel file of two sub-systems and a car naming it.
    void writeWheelCar() {
        // The file is produced by the effect's own writer, so the car reads the real binary format
        // and no sample file has to be kept in step with it.
        VehicleWheelParticleEffect effect;
        effect.createParticleSubSystem()->getType().name_ = "dust";
        effect.createParticleSubSystem()->getType().name_ = "flames";
        ASSERT_TRUE(effect.writeBinaryFile((folder_.root() / "media/vehicle/wheels.vwp").string()));
        folder_.write("media/vehicle/wheels.vehicle",
                      "includes[0]=\"vehicle/plain.vehicle\"\nwheel_particle_file=\"vehicle/wheels.vwp\"\n");
    }
};

TEST_F(KestruneCarWheelParticlesTest, ACarThrowsFromTheWheelsItsDifferentialDrives) {
    writeWheelCar();
    // A variable that is not set counts as switched on, just like 1, so wheel particles are the
    // default.
    for (const char* value : {static_cast<const char*>(nullptr), "1"}) {
        // Set before the car is loaded, as the switch is read while the wheel file is being
        // loaded.
        ScopedEnvironment on("TARVISK_WHEEL_PARTICLES", value);
        KestruneCar* c = car("vehicle/wheels.vehicle");
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->getWheelParticles());
        ASSERT_EQ(c->getWheelParticles()->getParticleSubSystems().size(), 2u);
        EXPECT_EQ(c->getWheelParticles()->getParticleSubSystemType(1)->name_, "flames");
        c->getPhysicModel()->setMotorInput(1.0f);
        // The wheel states are filled in by the car's frames; they are read here after three
        // frames with the throttle open.
        frames(3);
        const WheelParticleVehicleState& state = c->getWheelParticles()->getVehicleState();
        ASSERT_EQ(state.wheels.size(), 4u);
        // The car names no wheel as driven; its four-wheel differential (the default) turns them all.
        for (const WheelParticleWheelState& w : state.wheels) EXPECT_TRUE(w.driven);
        // Each round makes its own car, and this one is taken down before the variable is put back
        // and the next car is loaded.
        c->removeVehicleModel();
    }
}

TEST_F(KestruneCarWheelParticlesTest, TheSwitchLoadsNoWheelParticlesAndSaysSo) {
    writeWheelCar();
    ScopedEnvironment off("TARVISK_WHEEL_PARTICLES", "0");
    LogCapture log;
    KestruneCar* c = car("vehicle/wheels.vehicle");
    ASSERT_NE(c, nullptr);
    // Switched off, the car still has its wheel particle object, but with no sub-systems in it, so
    // code that uses the object needs no special case. The log names the file that was passed
    // over.
    ASSERT_TRUE(c->getWheelParticles());
    EXPECT_TRUE(c->getWheelParticles()->getParticleSubSystems().empty());
    EXPECT_TRUE(log.has({"wheel particles switched off", "vehicle/wheels.vwp"}));
    c->removeVehicleModel();
}

}  // namespace
