/*
 * Drives a car through power-up pickups, nitro boosts, shield switching, side hops and a wreck,
 * and checks the results on the car, on its team partner, in the log and in the calls recorded by
 * the driver. Power-ups are handed straight to onPickup, so no test has to steer the car into one.
 * Recorded calls are looked up by name, and their arguments are read back as the numbers a and b.
 * The last two tests copy the car's PhysX actor into a Bullet body before the event, apply the
 * expected velocity changes to that body by hand, step both equally and compare where they end up.
 */
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <string>

#include "Asset/AssetInstance.h"
#include "KestruneCarTestSupport.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/powerups/WeaponPowerUp.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "Tarvisk/vehicle/KestruneCar/KestrneCarShield.h"
#include "TestSupport/LogCapture.h"

using kestrune_car_test::CarFixture;

namespace {

class KestruneCarPowerupTest : public CarFixture {
protected:
    // Returns an owning reference. Tests pass powerup(...).get() directly as an argument, which
    // works because the temporary lives until the end of the full expression, so the raw pointer
    // is valid for the whole onPickup call. Keeping that pointer past the statement would leave it
    // dangling unless something else holds a reference.
    ref_ptr<PowerUp> powerup(int type, float amount) {
        ref_ptr<PowerUp> p(new PowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, matrix_t(), "pu")), type));
        p->setAmount(amount);
        return p;
    }
    // Steps only the physics, four substeps a frame, as the engine does.
    void physicsFrames(int n) {
        // Steps the engine's scene without running the fixture's full frame, so per-frame car
        // logic cannot alter the velocities that the flight tests compare.
        PhysicEngine* physics = engine_->getPhysicEngine();
        physics->setTimeStepMethod(true);
        for (int i = 0; i < n; ++i) {
            advance(kFrameMs);
            // A step may still be running from the previous round, so its results are fetched
            // before the next one starts.
            if (PhysicEngine::isSimulating()) physics->FetchResults();
            physics->Simulate(static_cast<float>(kFrameMs), 4);
        }
        // Collects the last step, so that a caller reading the actor's pose afterwards sees all n
        // frames.
        if (PhysicEngine::isSimulating()) physics->FetchResults();
    }
};

TEST_F(KestruneCarPowerupTest, PickupsChangeTheCarAsTheirKindSays) {
    KestruneCar* c = car("vehicle/armoured.vehicle");
    ASSERT_NE(c, nullptr);
    // Starting at 0.9 shows that a pickup replaces the load: adding 0.3 would have ended at the
    // cap of 1.0, but 0.3 is expected. The direct addNitro call below does add, and 0.8 + 0.5 =
    // 1.3 is cut to 1.0.
    c->setNitroLoad(0.9f);
    c->onPickup(powerup(PowerUp::PT_NITRO, 0.3f).get());
    EXPECT_FLOAT_EQ(c->getCurrentNitroLoad(), 0.3f);
    EXPECT_EQ(driver()->count("nitroPicked"), 1u);
    c->setNitroLoad(0.8f);
    c->addNitro(0.5f);
    EXPECT_FLOAT_EQ(c->getCurrentNitroLoad(), 1.0f);
    c->setHealth(10.0f);
    c->onPickup(powerup(PowerUp::PT_HEALTH, 25.0f).get());
    // The amount is a percentage of full health, not points: 25 gives 12.5 here, which corresponds
    // to a full health of 50.
    EXPECT_FLOAT_EQ(c->getHealth(), 10.0f + 12.5f);
    EXPECT_EQ(driver()->count("healthPowerupPicked"), 1u);
    // A car at zero health is not revived by a health pickup. The health callback stays at one
    // call, while the general onPickupPowerup still counts this pick, giving three: one nitro and
    // two health.
    c->setHealth(0.0f);
    c->onPickup(powerup(PowerUp::PT_HEALTH, 25.0f).get());
    EXPECT_FLOAT_EQ(c->getHealth(), 0.0f);
    EXPECT_EQ(driver()->count("healthPowerupPicked"), 1u);
    EXPECT_EQ(driver()->count("onPickupPowerup"), 3u);
    c->onPickup(powerup(PowerUp::PT_WEAPON, 1.0f).get());
    ASSERT_NE(driver()->last("onWeaponAmmoUpgradePicked"), nullptr);
    // With no partner in the team nothing can be armed, and the callback is still made, with b at
    // 0.
    EXPECT_EQ(driver()->last("onWeaponAmmoUpgradePicked")->b, 0.0f);
}

// Every pick says in the log what it gave the car or its team, the picks that give nothing too.
TEST_F(KestruneCarPowerupTest, EveryPickLogsWhatItGave) {
    KestruneCar* c = car("vehicle/armoured.vehicle");
    ASSERT_NE(c, nullptr);
    // Health is put at 10 so that the health row has something to restore. No turret player is
    // added in this test, which is why the turret upgrade and weapon rows expect the "nothing"
    // texts.
    c->setHealth(10.0f);
    const struct {
        int type;
        float amount;
        const char* gave;
    } picks[] = {
        {PowerUp::PT_NITRO, 0.5f, " a nitro load of 0.5"},
        {PowerUp::PT_SHIELD, 0.25f, " shield energy +0.25"},
        {PowerUp::PT_HEALTH, 25.0f, " health +"},
        {PowerUp::PT_TURRET_UPGRADE, 1.0f, " nothing: no shooter of its team to upgrade"},
        {PowerUp::PT_TURRET_DOWNGRADE, 1.0f, " the other teams' turrets a downgrade"},
        {PowerUp::PT_WEAPON, 1.0f, " nothing: no shooter of its team to arm"},
        {PowerUp::PT_SMOKE, 1.0f, " a smoke screen"},
        {PowerUp::PT_PROJECTION, 1.0f, " nothing: a projection only celebrates the pass"},
        {PowerUp::PT_PLAIN, 1.0f, " nothing"},
    };
    for (const auto& pick : picks) {
        // A new capture for each pick keeps the count of " gave " at one per row instead of
        // growing with the loop.
        LogCapture log;
        c->onPickup(powerup(pick.type, pick.amount).get());
        EXPECT_EQ(log.count(" gave "), 1u) << PowerUp::kindName(pick.type);
        EXPECT_TRUE(log.has({std::string("power-up ") + PowerUp::kindName(pick.type), pick.gave}))
            << PowerUp::kindName(pick.type);
    }
}

TEST_F(KestruneCarPowerupTest, TurretPowerupsGoToTheDriversPartnerAndDowngradeTheOthers) {
    KestruneCar* c = car("vehicle/armoured.vehicle");
    ASSERT_NE(c, nullptr);
    // No partner yet: the upgrade is lost and the weapon pickup reports nothing added.
    c->onPickup(powerup(PowerUp::PT_TURRET_UPGRADE, 1.0f).get());
    EXPECT_EQ(driver()->count("onTurretUpgradePicked"), 0u);
    KestruneTurretGamePlayer* partner = turretPlayer(900, 0);
    // The second argument is the team: 0 is the driver's own, so 900 becomes the partner and 901
    // in team 7 is an opponent.
    KestruneTurretGamePlayer* rival = turretPlayer(901, 7);
    // The rival gets a second-tier weapon and a first-tier one, so that the downgrade has to
    // choose. It should take away the rocket launcher T2 and leave the sniper T1.
    rival->setWeaponIdAvailable(wID_ROCKET_LAUNCHER_T2, true);
    rival->setWeaponIdAvailable(wID_SNIPER_T1, true);
    c->onPickup(powerup(PowerUp::PT_TURRET_UPGRADE, 1.0f).get());
    EXPECT_EQ(driver()->count("onTurretUpgradePicked"), 1u);
    EXPECT_TRUE(partner->isWeaponIdAvailableForPlayer(wID_SNIPER_T1));
    c->onPickup(powerup(PowerUp::PT_TURRET_DOWNGRADE, 1.0f).get());
    EXPECT_EQ(driver()->count("onTurretDowngradePicked"), 1u);
    EXPECT_TRUE(partner->isWeaponIdAvailableForPlayer(wID_SNIPER_T1)) << "the own partner keeps its weapons";
    EXPECT_FALSE(rival->isWeaponIdAvailableForPlayer(wID_ROCKET_LAUNCHER_T2));
    EXPECT_TRUE(rival->isWeaponIdAvailableForPlayer(wID_SNIPER_T1)) << "one step down";
    c->onPickup(powerup(PowerUp::PT_WEAPON, 1.0f).get());
    ASSERT_NE(driver()->last("onWeaponAmmoUpgradePicked"), nullptr);
    // A plain PowerUp of the weapon kind names no weapon type, so a is -1 and b is 0 even though a
    // partner now exists. A WeaponPowerUp with a type reports 0 or above in a.
    EXPECT_EQ(driver()->last("onWeaponAmmoUpgradePicked")->a, -1.0f);
    EXPECT_EQ(driver()->last("onWeaponAmmoUpgradePicked")->b, 0.0f);
}

TEST_F(KestruneCarPowerupTest, AWeaponCrateGivesThePartnerAmmunitionOfTheTypeItShowed) {
    // The draw of weapon types is shared between crates, so it is reset here to make the next type
    // predictable, and again at the end so that later tests do not inherit its position.
    WeaponPowerUp::resetSharedState();
    KestruneCar* c = car("vehicle/armoured.vehicle");
    ASSERT_NE(c, nullptr);
    KestruneTurretGamePlayer* partner = turretPlayer(900, 0);
    ref_ptr<WeaponPowerUp> crate(new WeaponPowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, matrix_t(), "pu"))));
    crate->setWeaponType("rocket_launcher");
    // As the listener does: the crate's pick first, then the picker's.
    crate->pick(c);
    c->onPickup(crate.get());
    EXPECT_TRUE(partner->isWeaponIdAvailableForPlayer(wID_ROCKET_LAUNCHER_T1));
    // Without the gameplay configuration a missile upgrade is its default 7 rockets, a burst upgrade 200 rounds.
    EXPECT_EQ(partner->getAvailableAmmoForWeaponId(wID_ROCKET_LAUNCHER_T1, 0), 7);
    ASSERT_NE(driver()->last("onWeaponAmmoUpgradePicked"), nullptr);
    // Here a is the weapon type, 1 for the rocket launcher and 0 for the gatling further down, and
    // b is 1 because ammunition was added.
    EXPECT_EQ(driver()->last("onWeaponAmmoUpgradePicked")->a, 1.0f);
    EXPECT_EQ(driver()->last("onWeaponAmmoUpgradePicked")->b, 1.0f);
    // It now shows the gatling (the first draw from seed 5), whose burst ammunition the next pick adds.
    crate->setVisible(true);
    crate->pick(c);
    c->onPickup(crate.get());
    EXPECT_EQ(driver()->last("onWeaponAmmoUpgradePicked")->a, 0.0f);
    // A lower bound is used because the partner may hold gatling rounds before this pick; the
    // crate has to account for at least 200.
    EXPECT_GE(partner->getAvailableAmmoForWeaponId(wID_GATLING_T1, 0), 200);
    WeaponPowerUp::resetSharedState();
}

TEST_F(KestruneCarPowerupTest, APartnerIsTheFirstOtherPlayerOfTheTeamAndAnotherClass) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    auto* manager = static_cast<KestrunePlayerManager*>(players_.get());
    const ref_ptr<GamePlayer> self(driver());
    EXPECT_FALSE(manager->getPlayerPartner(self)) << "alone in its team";
    EXPECT_FALSE(manager->getPlayerPartner(ref_ptr<GamePlayer>()));
    // A player of team 3 joins before the real partner, so a search that took the first other
    // player without looking at the team would return the wrong one.
    turretPlayer(910, 3);
    KestruneTurretGamePlayer* partner = turretPlayer(911, 0);
    EXPECT_EQ(manager->getPlayerPartner(self).get(), partner);
    // The relation works both ways: asked for the turret player's partner, the manager returns the
    // driver.
    EXPECT_EQ(manager->getPlayerPartner(ref_ptr<GamePlayer>(partner)).get(), driver());
    EXPECT_EQ(c->partnerShooter(driver()), partner);
}

TEST_F(KestruneCarPowerupTest, ASpectatorListedFirstInTheTeamIsPassedForThePartner) {
    ASSERT_NE(car(), nullptr);
    GamePlayerDescription d;
    // The object added is a turret player like the real partner, so only the class in its
    // description marks it as a spectator. It joins first, so that it is met before player 921.
    d.player_class = GamePlayerDescription::PC_SPECTATOR;
    d.player_id.guid_ = 920;
    players_->addPlayer(ref_ptr<GamePlayer>(new KestruneTurretGamePlayer(d)));
    KestruneTurretGamePlayer* partner = turretPlayer(921, 0);
    auto* manager = static_cast<KestrunePlayerManager*>(players_.get());
    EXPECT_EQ(manager->getPlayerPartner(ref_ptr<GamePlayer>(driver())).get(), partner);
}

TEST_F(KestruneCarPowerupTest, AHealthPowerupOf25GivesAQuarterOfTheFullHealth200) {
    // Writes a vehicle that includes the plain one and overrides its initial health, making the
    // percentage visible: 25 percent of 200 is 50 points, so 150 becomes 200 and 50 becomes 100.
    folder_.write("media/vehicle/big.vehicle", "includes[0]=\"vehicle/plain.vehicle\"\ninitial_health=200.0\n");
    KestruneCar* c = car("vehicle/big.vehicle");
    ASSERT_NE(c, nullptr);
    for (const float before : {150.0f, 50.0f}) {
        c->setHealth(before);
        c->onPickup(powerup(PowerUp::PT_HEALTH, 25.0f).get());
        EXPECT_FLOAT_EQ(c->getHealth(), before + 50.0f) << before;
    }
}

// A nitro power-up replaces the load with its duration, capped at a full load.
TEST_F(KestruneCarPowerupTest, ANitroPowerupSetsTheLoadToItsDurationCappedAtOne) {
    KestruneCar* c = car("vehicle/armoured.vehicle");
    ASSERT_NE(c, nullptr);
    const struct {
        // The first row tests the cap, 2.5 down to 1.0. The second tells replacing from adding or
        // keeping the larger value, since 0.9 has to fall to 0.3. The third lands exactly on the
        // limit.
        float before, duration, after;
    } cases[] = {{0.0f, 2.5f, 1.0f}, {0.9f, 0.3f, 0.3f}, {0.2f, 1.0f, 1.0f}};
    for (const auto& k : cases) {
        c->setNitroLoad(k.before);
        c->onPickup(powerup(PowerUp::PT_NITRO, k.duration).get());
        EXPECT_FLOAT_EQ(c->getCurrentNitroLoad(), k.after) << k.duration;
    }
}

TEST_F(KestruneCarPowerupTest, ANetworkCarRefusesPickups) {
    KestruneCar* c = car("vehicle/plain.vehicle", GamePlayerDescription::CT_NETWORK);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->allowPicking());
    KestruneCar* local = car();
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(local->allowPicking());
}

TEST_F(KestruneCarPowerupTest, BoostNeedsALoadUnlessAutoBoostIsOnAndDrainsIt) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    // Without any load the request is ignored and the nitro factor stays at 0.
    c->enableBoost(1.0f);
    EXPECT_FLOAT_EQ(c->getNitroFactor(), 0.0f);
    c->setNitroLoad(1.0f);
    c->setNitroConsumptionRate(1.0f);
    c->enableBoost(1.0f);
    EXPECT_FLOAT_EQ(c->getPhysicModel()->getMotorOverdrive(), 1.0f);
    // A rate of 1 empties a full load in five seconds of boost.
    frames(150, 1000.0 / 60.0);
    EXPECT_NEAR(c->getCurrentNitroLoad(), 0.5f, 0.01f);
    c->setAutoBoostEnabled(true);
    // With auto boost on, even a request of 0 gives full boost, and the load read before the next
    // 30 frames must come out unchanged.
    c->enableBoost(0.0f);
    EXPECT_FLOAT_EQ(c->getNitroFactor(), 1.0f);
    const float load = c->getCurrentNitroLoad();
    frames(30);
    EXPECT_FLOAT_EQ(c->getCurrentNitroLoad(), load);
}

TEST_F(KestruneCarPowerupTest, TheDynamicShieldNeedsEnergyAndReportsEachChangeOnce) {
    KestruneCar* c = car("vehicle/armoured.vehicle");
    ASSERT_NE(c, nullptr);
    // The shield has no energy yet, so switching it on must neither take effect nor reach the
    // driver.
    c->enableDynamicShield(1.0f);
    EXPECT_FALSE(c->isElectricShieldEnabled());
    EXPECT_EQ(driver()->count("onShieldStatusChanged"), 0u);
    c->getElectricShield()->setRemainingShieldEnergy(10.0f);
    c->enableDynamicShield(1.0f);
    // The repeated call asks for the state the shield is already in. The count below must stay at
    // 1, and likewise at 2 after the doubled switch-off.
    c->enableDynamicShield(1.0f);
    EXPECT_TRUE(c->isElectricShieldEnabled());
    EXPECT_EQ(driver()->count("onShieldStatusChanged"), 1u);
    c->enableDynamicShield(0.0f);
    c->enableDynamicShield(0.0f);
    EXPECT_FALSE(c->isElectricShieldEnabled());
    EXPECT_EQ(driver()->count("onShieldStatusChanged"), 2u);
    EXPECT_EQ(driver()->last("onShieldStatusChanged")->a, 0.0f);
}

TEST_F(KestruneCarPowerupTest, ShieldPercentagesNeverExceedOne) {
    KestruneCar* c = car("vehicle/armoured.vehicle");
    ASSERT_NE(c, nullptr);
    c->getElectricShield()->enableShield(c->getPose(), 5.0f);
    // Energy is given as 5, set to 3, and then a second enable brings 10. Mixed top-ups like this
    // must still read as a share of at most 1.
    c->getElectricShield()->setRemainingShieldEnergy(3.0f);
    c->getElectricShield()->enableShield(c->getPose(), 10.0f);
    EXPECT_FLOAT_EQ(c->getElectricShieldPercentage(), 1.0f);
}

TEST_F(KestruneCarPowerupTest, AHopBlocksTheNextForItsDurationAndSetsTheHopFlag) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    ref_ptr<KestruneVehicleSoundlogic> sound(new KestruneVehicleSoundlogic());
    driver()->setVehicleSoundlogic(sound.get());
    matrix_t high;
    high.setTrans(Point3D(0, 50, 0));
    c->setActorPose(high);
    c->doSideHop(1.0f);
    const double first = c->getLastSideHopTimeStamp();
    EXPECT_GT(first, 0.0);
    EXPECT_TRUE(sound->takeHop());
    frames(60);  // 1.0 s
    c->doSideHop(-1.0f);
    // Exact equality is meant: a refused hop must not write the time stamp at all. At 1.0 s the
    // first hop still blocks, at 1.5 s it no longer does.
    EXPECT_EQ(c->getLastSideHopTimeStamp(), first);
    frames(30);  // 1.5 s: the first hop has ended
    c->doSideHop(-1.0f);
    EXPECT_GT(c->getLastSideHopTimeStamp(), first);
    c->setHealth(0.0f);
}

// The reference: a Bullet body of the car's mass, inertia and damping, given the same changes of velocity.
class ReferenceBody {
public:
    ReferenceBody(physx::PxRigidDynamic& actor, const physx::PxVec3& gravity)
        : config_(),
          dispatcher_(&config_),
          broadphase_(),
          solver_(),
          world_(&dispatcher_, &broadphase_, &solver_, &config_),
          shape_(0.1f) {
        // The body takes the world's gravity when it is added at the end of the constructor.
        world_.setGravity(btVector3(gravity.x, gravity.y, gravity.z));
        // Bullet places a body's origin at its centre of mass, with axes along the principal
        // inertia. The actor's own origin may lie elsewhere, so its pose is combined with the
        // local mass pose first.
        const physx::PxTransform pose = actor.getGlobalPose() * actor.getCMassLocalPose();
        const physx::PxVec3 inertia = actor.getMassSpaceInertiaTensor();
        // Mass and inertia are passed in explicitly, so the small sphere only serves as the
        // required shape and has no effect on the rotation. There is no motion state, so the start
        // transform below sets the position.
        btRigidBody::btRigidBodyConstructionInfo info(actor.getMass(), nullptr, &shape_,
                                                      btVector3(inertia.x, inertia.y, inertia.z));
        info.m_startWorldTransform =
            btTransform(btQuaternion(pose.q.x, pose.q.y, pose.q.z, pose.q.w), btVector3(pose.p.x, pose.p.y, pose.p.z));
        body_ = std::make_unique<btRigidBody>(info);
        // Keeps Bullet from putting the body to sleep, which would stop it while the actor flies
        // on.
        body_->setActivationState(DISABLE_DEACTIVATION);
        const physx::PxVec3 v = actor.getLinearVelocity(), w = actor.getAngularVelocity();
        body_->setLinearVelocity(btVector3(v.x, v.y, v.z));
        body_->setAngularVelocity(btVector3(w.x, w.y, w.z));
        world_.addRigidBody(body_.get());
    }
    // The world holds a plain pointer, so the body has to leave it before the members are
    // destroyed.
    ~ReferenceBody() { world_.removeRigidBody(body_.get()); }
    btRigidBody& body() { return *body_; }
    void lift(const physx::PxVec3& by) {
        btTransform t = body_->getWorldTransform();
        t.setOrigin(t.getOrigin() + btVector3(by.x, by.y, by.z));
        body_->setWorldTransform(t);
    }
    void changeVelocity(const physx::PxVec3& linear, const physx::PxVec3& angular) {
        body_->setLinearVelocity(body_->getLinearVelocity() + btVector3(linear.x, linear.y, linear.z));
        body_->setAngularVelocity(body_->getAngularVelocity() + btVector3(angular.x, angular.y, angular.z));
    }
    // Damping as the physics engine means it: a share 1 / (1 + dt * d) kept each step.
    void run(int frames, double frameMs, int substeps, float linear, float angular) {
        const float dt = static_cast<float>(frameMs / 1000.0 / substeps);
        // Bullet multiplies velocity by (1 - damping)^dt each step, so the wanted share 1 / (1 +
        // dt * d) is turned round into 1 - (1 + dt * d)^(-1 / dt). With dt = 0.01 and d = 5.5 each
        // step keeps 1 / 1.055, about 0.948. The result depends on dt, so it is computed anew for
        // each run.
        body_->setDamping(1.0f - std::pow(1.0f + dt * linear, -1.0f / dt),
                          1.0f - std::pow(1.0f + dt * angular, -1.0f / dt));
        // Zero as the maximum of substeps makes Bullet take exactly one step of dt per call,
        // without accumulating or interpolating time.
        for (int i = 0; i < frames * substeps; ++i) world_.stepSimulation(dt, 0, dt);
    }

private:
    // The order of these members matters. The world is built from those above it, and destruction
    // runs backwards, so the body goes first, while its shape still exists.
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    btSphereShape shape_;
    std::unique_ptr<btRigidBody> body_;
};

void expectSameFlight(physx::PxRigidDynamic& actor, btRigidBody& reference) {
    const physx::PxTransform pose = actor.getGlobalPose() * actor.getCMassLocalPose();
    const btTransform& t = reference.getWorldTransform();
    const btVector3 d = t.getOrigin() - btVector3(pose.p.x, pose.p.y, pose.p.z);
    EXPECT_LT(d.length(), 0.01f);
    const btQuaternion q(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    // The shortest path treats q and -q as the same rotation, and the factor turns radians into
    // degrees.
    const float angle = q.angleShortestPath(t.getRotation()) * 57.29578f;
    EXPECT_LT(angle, 0.5f);
}

TEST_F(KestruneCarPowerupTest, ASideHopFliesAsARawBulletBodyGivenTheSameVelocityChanges) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    matrix_t pose;
    // The car is turned about the vertical axis, so its own axes differ from the world's and a hop
    // applied in the wrong frame would show up as a different path.
    pose.setSideways(Point3D(0.8f, 0.0f, -0.6f));
    pose.setForward(Point3D(0.6f, 0.0f, 0.8f));
    pose.setTrans(Point3D(0, 80, 0));
    c->setActorPose(pose);
    physx::PxRigidDynamic* actor = c->getPhysicModel()->getNxActorCurrent();
    actor->setLinearVelocity(physx::PxVec3(3, 0, 5));
    // Copied before the hop, so the body starts with the velocity (3, 0, 5) but without anything
    // the hop adds.
    ReferenceBody reference(*actor, PhysicEngine::getScene()->getGravity());
    const physx::PxQuat q = actor->getGlobalPose().q;
    c->doSideHop(1.0f);
    // Car axes: (-7, 13, 0) and a spin of 5 about the car's own z axis, then a lift of 0.2 along its up axis.
    reference.changeVelocity(q.rotate(physx::PxVec3(-7.0f, 13.0f, 0.0f)), q.rotate(physx::PxVec3(0.0f, 0.0f, 5.0f)));
    reference.lift(q.rotate(physx::PxVec3(0.0f, 0.2f, 0.0f)));
    EXPECT_FLOAT_EQ(actor->getLinearDamping(), 0.4f);
    EXPECT_FLOAT_EQ(actor->getAngularDamping(), 5.5f);
    physicsFrames(30);
    reference.run(30, kFrameMs, 4, 0.4f, 5.5f);
    expectSameFlight(*actor, reference.body());
}

TEST_F(KestruneCarPowerupTest, TheWreckPushFliesAsARawBulletBodyGivenTheSameVelocityChanges) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    matrix_t pose;
    pose.setTrans(Point3D(5, 80, -3));
    c->setActorPose(pose);
    physx::PxRigidDynamic* actor = c->getPhysicModel()->getNxActorCurrent();
    actor->setLinearVelocity(physx::PxVec3(0, 0, 12));
    c->getPhysicModel()->updateManaged(0.0f);
    ReferenceBody reference(*actor, PhysicEngine::getScene()->getGravity());
    // Puts the wreck generator back at its start, so that the draws repeated below match those the
    // car will use.
    KestruneCar::resetWreckRandom();
    // The generator's first five draws, worked out here.
    float r[5];
    uint32_t state = 5;
    for (float& v : r) {
        // The state wraps at 32 bits and the mask applies only to the output, not to the state
        // carried on. From 5 the first state is 84035, giving about 0.00004, and the second is
        // 1412376245, giving about 0.658.
        state *= 16807u;
        v = static_cast<float>(static_cast<double>(state & 0x7fffffffu) / 2147483648.0);
    }
    // The damage is far above the car's health; the health is checked after the post-physics
    // update has run.
    c->addCarDamageFromAsset(1u, 1000.0f);
    advance(kFrameMs);
    c->onPostPhysicUpdate();
    ASSERT_FLOAT_EQ(c->getHealth(), 0.0f);
    EXPECT_EQ(driver()->count("onVehicleWrecked"), 1u);
    // Draws from 0 to 1 are spread over -1 to 1: the first, about 0.00004, makes a nearly -1, and
    // the second, about 0.658, makes b about 0.315. The fifth draw is left as it is and adds up to
    // 9 of upward speed.
    const float a = (r[0] - 0.5f) * 2.0f, b = (r[1] - 0.5f) * 2.0f, cc = (r[2] - 0.5f) * 2.0f, s = r[3] * 2.0f - 1.0f;
    reference.lift(physx::PxVec3(0.0f, 0.3f, 0.0f));
    // The part with 7 * s is a sideways kick: (a, -cc) is perpendicular to (cc, a) in the ground
    // plane, and s sets its side and strength. All of it adds to the 12 the car already has along
    // z.
    reference.changeVelocity(physx::PxVec3(4 * cc + 7 * s * a, 4 * b + 1.2f * 7.5f * r[4], 4 * a - 7 * s * cc),
                             physx::PxVec3(0.0f));
    // The spin is set, not added, so any rotation from before the wreck is dropped.
    reference.body().setAngularVelocity(btVector3(5 * cc, 5 * b, 5 * a));
    physicsFrames(30);
    // A wreck flies with damping of 0.3 and 10, unlike the 0.4 and 5.5 of a hop, so the reference
    // needs its own values here.
    reference.run(30, kFrameMs, 4, 0.3f, 10.0f);
    expectSameFlight(*actor, reference.body());
}

}  // namespace
