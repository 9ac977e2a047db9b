// Firing, heat, lock-on, area damage and the bullet pool of weapons.
#include <gtest/gtest.h>

#include <cmath>

#include "Scene/EntityFactory.h"
#include "ParticleModule/Particle.h"
#include "TestSupport/Eventually.h"
#include "TestSupport/LogCapture.h"
#include "WeaponFixture.h"

namespace {
using weapon_test::RecordingModel;
using weapon_test::RecordingShooter;
using weapon_test::Target;
using weapon_test::WeaponFixture;

// At 33 ms a frame, the first frame at or past a tenth of a second is the fourth, at 132 ms. A
// cooldown that restarted in full from there would fire only every fourth frame, 23 shots in 91
// frames. Reaching 30 needs the overshoot of one shot to count towards the next.
TEST_F(WeaponFixture, ATenthOfASecondIntervalAt33MsFiresThirtyShotsInThreeSeconds) {
    ref_ptr<WeaponInstance> gun = weapon();
    gun->getWeaponType()->bullet_.BulletLifetime = 0.05f;
    int shots = 0;
    for (int i = 0; i < 91; ++i) {  // 91 frames of 33 ms: 3.0 s
        if (gun->firePullTrigger()) ++shots;
        frame(33.0);
    }
    EXPECT_NEAR(shots, 30, 1);
    // The time still to wait may not exceed one interval, so carrying over the remainder must not
    // build up a longer wait either.
    EXPECT_LE(gun->getFireCooldown(), 0.1f);
}

TEST_F(WeaponFixture, HeatOfAQuarterPerShotBlocksTheFourthShotUntilCooled) {
    ref_ptr<WeaponInstance> gun = weapon();
    WeaponType& type = *gun->getWeaponType();
    // A quarter is exact in binary floating point, so four shots add up to exactly 1.0 and the
    // block cannot be missed by a rounding error.
    type.overheat_per_shot_ = 0.25f;
    type.overheat_cooldown_per_second_ = 2.0f;
    // With no interval, pulls in a row without a frame between them each get their slot, which
    // leaves heat as the only limit.
    type.fire_interval_ = 0.0f;
    RecordingShooter shooter;
    gun->setShooter(&shooter, false);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(gun->firePullTrigger());
    EXPECT_FALSE(gun->getOverheatBlocked());
    EXPECT_TRUE(gun->firePullTrigger()) << "the fourth takes its slot";
    EXPECT_TRUE(gun->getOverheatBlocked());
    EXPECT_EQ(shooter.emitted, 4);
    // The return value tells whether the slot was taken, not whether a bullet left. The shooter's
    // emit count is what shows the block.
    EXPECT_TRUE(gun->firePullTrigger());
    EXPECT_EQ(shooter.emitted, 4) << "blocked: the slot is taken but nothing fires";
    // Cooling of 2.0 per second takes 0.2 off in a 100 ms frame, so these two frames bring the
    // heat from 1.0 down to 0.6. That is below the level that blocked the weapon, yet it must not
    // release it.
    frame(100.0);
    frame(100.0);
    EXPECT_TRUE(gun->getOverheatBlocked()) << "partly cooled is still blocked";
    for (int i = 0; i < 4; ++i) frame(100.0);  // one more than the sum needs: float steps may leave a trace
    EXPECT_FALSE(gun->getOverheatBlocked());
    gun->firePullTrigger();
    EXPECT_EQ(shooter.emitted, 5);
}

TEST_F(WeaponFixture, AShooterThatEmitsItsOwnBulletsGetsNoneFromTheWeapon) {
    ref_ptr<WeaponInstance> gun = weapon();
    RecordingShooter external(true);
    gun->setShooter(&external, false);
    // The pull still takes its slot, but the weapon creates no bullet and does not tell the
    // shooter of one. Only the external emit below raises the count, by exactly one.
    EXPECT_TRUE(gun->firePullTrigger());
    EXPECT_TRUE(gun->getBullets().empty());
    EXPECT_EQ(external.emitted, 0);
    ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(1, 2, 3), Point3D(0, 0, 1), &external);
    ASSERT_TRUE(bullet);
    EXPECT_EQ(external.emitted, 1);
    // No frame has run since the emit, so the bullet has not yet flown along z and the exact
    // comparison holds.
    EXPECT_EQ(bullet->getPosition().z, 3.0f) << "an external bullet starts where it is told";
}

TEST_F(WeaponFixture, LockOnGrowsOverTwoSecondsOnTheSameTarget) {
    ref_ptr<WeaponInstance> gun = weapon();
    BulletType& bullet = gun->getWeaponType()->bullet_;
    bullet.BulletHomingAngleFar = 30.0f;
    bullet.BulletHomingLockOnSeconds = 2.0f;
    bullet.BulletHomingFactorMax = 0.8f;
    // The target is straight ahead of the weapon set up below, at the same height and 50 units
    // along x, so it is well inside the 30 degree angle.
    Target target(Point3D(50, 10, 0));
    manager_->registerHomingShootable(&target);
    gun->setOrientation(Point3D(0, 10, 0), Point3D(1, 0, 0));
    for (int i = 0; i < 20; ++i) {
        frame(100.0);
        gun->updateHomingFactor(1.0f);
    }
    EXPECT_EQ(gun->getHomingID(), 0);
    // Twenty frames of 0.1 s less the one that finds the target make 19 * 0.1 = 1.9 s.
    EXPECT_NEAR(gun->getLockOnCount(), 1.9f, 1e-3f) << "the first frame finds the target";
    // The factor does not grow along with the count: just short of the full lock-on time it is
    // still zero.
    EXPECT_FLOAT_EQ(gun->getHomingFactor(), 0.0f);
    // Two more frames would bring the count to 2.1 s. The second one makes sure that the cap is
    // reached even if the sum of float steps falls slightly short of 2.0 after the first.
    frame(100.0);
    gun->updateHomingFactor(1.0f);
    frame(100.0);
    gun->updateHomingFactor(1.0f);
    EXPECT_FLOAT_EQ(gun->getLockOnCount(), 2.0f) << "capped at the lock-on time";
    EXPECT_FLOAT_EQ(gun->getLockonPercentage(), 1.0f);
    EXPECT_FLOAT_EQ(gun->getHomingFactor(), 0.8f);
    // The target is a local that dies at the end of the test body, while the manager lives on
    // until TearDown, so it is taken off the list here.
    manager_->releaseHomingShootable(&target);
}

// A target that goes away while listed would leave homing bullets steering at freed memory.
TEST_F(WeaponFixture, ADestroyedShootableLeavesTheHomingList) {
    // The weapon below looks along +z from z = 0, so this target is directly behind it and the
    // other one directly ahead.
    Target kept(Point3D(0, 10, -20));
    // It is made on the heap so that the test can end its life while the manager still lists it.
    auto* destroyed = new Target(Point3D(0, 10, 20));
    EXPECT_EQ(manager_->registerHomingShootable(destroyed), 0);
    EXPECT_EQ(manager_->registerHomingShootable(&kept), 1);
    ref_ptr<WeaponInstance> gun = weapon();
    gun->getWeaponType()->bullet_.BulletHomingAngleFar = 30.0f;
    gun->setOrientation(Point3D(0, 10, 0), Point3D(0, 0, 1));
    gun->updateHomingFactor(1.0f);
    EXPECT_EQ(gun->getHomingID(), 0) << "the weapon looks at the target ahead";
    delete destroyed;
    EXPECT_FALSE(manager_->isRegistered(destroyed));
    // The slot is emptied and the list does not close up. If it did, the kept target would move
    // from id 1 to id 0, and a weapon still holding id 0 would home on the wrong target.
    EXPECT_EQ(manager_->getShootable(0), nullptr);
    EXPECT_EQ(manager_->getShootable(1), &kept) << "the other target keeps its id";
    int id = -1;
    float factor = 0.0f, third = 0.0f, distance = 0.0f;
    Point3D toTarget;
    EXPECT_FALSE(manager_->getHomingShootableID(Point3D(0, 10, 0), Point3D(0, 0, 1), 30.0f, id, factor, third, toTarget,
                                                distance))
        << "nothing is left ahead to home on";
    manager_->releaseHomingShootable(&kept);
    EXPECT_FALSE(manager_->isRegistered(&kept));
}

TEST_F(WeaponFixture, AnAreaHitDamagesTheNearCarWithInnerAndTheFarCarWithOuterValuesOnce) {
    ref_ptr<WeaponInstance> gun = weapon();
    BulletType& bullet = gun->getWeaponType()->bullet_;
    bullet.BulletDamageFieldRadius = 5.0f;
    bullet.BulletDamageApplied = 40.0f;
    bullet.BulletDamageFieldRadialForce = 7.0f;
    bullet.BulletSparseDamageFieldRadius = 10.0f;
    bullet.BulletSparseDamageApplied = 15.0f;
    bullet.BulletLifetime = 1.0f;
    bullet.BulletVelocity = 0.0f;  // it stays where the test puts it
    // Measured from the origin, the near box at 3 is inside the inner radius of 5, and the far box
    // at 8 is between the inner radius and the outer one of 10. The wall at 4 would be in the
    // inner sphere too, but it is static.
    RecordingModel* near = body(physx::PxBoxGeometry(0.5f, 0.5f, 0.5f), Point3D(3, 0, 0));
    RecordingModel* far = body(physx::PxBoxGeometry(0.5f, 0.5f, 0.5f), Point3D(0, 0, 8));
    RecordingModel* wall = body(physx::PxBoxGeometry(0.5f, 0.5f, 0.5f), Point3D(0, 0, -4), false);
    RecordingShooter shooter;
    gun->setShooter(&shooter, false);
    // The weapon itself is 50 units above the scene, so damage around the origin can only come
    // from the bullet's hit position.
    gun->setOrientation(Point3D(0, 50, 0), Point3D(1, 0, 0));
    ref_ptr<Bullet> shot = gun->emitBulletExternal(Point3D(0, 0, 0), Point3D(1, 0, 0), &shooter);
    ASSERT_TRUE(shot);
    // The bullet ends at the origin: its hit position is where the damage is centred.
    Bullet::HitRecord ground;
    // The hit record is filled in by hand and passed straight to the bullet, so the test needs no
    // flight and picks the exact centre.
    ground.actor = wall->getActors().front();
    ground.position = Point3D(0, 0, 0);
    ground.normal = Point3D(0, 1, 0);
    shot->hit(ground);
    frame(16.0);
    ASSERT_EQ(near->contacts.size(), 1u);
    ASSERT_EQ(far->contacts.size(), 1u);
    EXPECT_EQ(near->contacts[0].events, 0x81u);
    EXPECT_FLOAT_EQ(near->contacts[0].data.damage, 40.0f);
    // The force points from the centre to the box, here along +x, and keeps its full 7.0 although
    // the box is at 3 of the 5 units: it does not fade with distance.
    EXPECT_NEAR(near->contacts[0].data.force.x, 7.0f, 1e-4f);
    EXPECT_NEAR(near->contacts[0].data.velocity.x, 10.0f, 1e-4f) << "half the radial velocity";
    EXPECT_FLOAT_EQ(far->contacts[0].data.damage, 15.0f);
    EXPECT_EQ(wall->contacts.size(), 1u) << "the wall gets only its direct hit, no area damage";
    // The three models record one contact each, but the shooter is told of two hits.
    EXPECT_EQ(shooter.hits.size(), 2u);
}

TEST_F(WeaponFixture, BulletsGoBackToOnePoolPerWeaponNameAndLeaveTheRegistry) {
    ref_ptr<WeaponInstance> a = weapon("shared");
    ref_ptr<WeaponInstance> b = weapon("shared");
    // With no lifetime the bullet expires in the first frame that moves it.
    a->getWeaponType()->bullet_.BulletLifetime = 0.0f;
    ASSERT_TRUE(a->firePullTrigger());
    ASSERT_EQ(a->getBullets().size(), 1u);
    // The plain pointer stays usable after the weapon drops the bullet, because the manager's pool
    // then holds it.
    Bullet* first = a->getBullets().front().get();
    ASSERT_TRUE(first->registerId(NetworkObjectID(7, 1)));
    EXPECT_EQ(manager_->getBulletsCreated(), 1u);
    frame(16.0);
    EXPECT_TRUE(a->getBullets().empty());
    EXPECT_EQ(manager_->getPoolSize("shared"), 1u);
    EXPECT_EQ(findBulletById(NetworkObjectID(7, 1)), nullptr) << "a retired bullet names nothing";
    EXPECT_EQ(first->getShooter(), nullptr);
    EXPECT_EQ(first->getWeaponInstance(), nullptr);
    ASSERT_TRUE(b->firePullTrigger());
    EXPECT_EQ(b->getBullets().front().get(), first) << "the other weapon of that name takes it back";
    EXPECT_EQ(first->getWeaponInstance(), b.get());
    // The count of created bullets has not moved, so the same address really is a reused bullet
    // and not a new one.
    EXPECT_EQ(manager_->getBulletsCreated(), 1u);
}

TEST_F(WeaponFixture, AnAirStrikeDropsItsGridFromTheSharedSeedFiveGenerator) {
    ref_ptr<WeaponInstance> gun = weapon();
    WeaponType& type = *gun->getWeaponType();
    type.airstrike_enable_ = true;
    type.airstrike_matrix_depth_ = 2;
    type.airstrike_matrix_width_ = 2;
    gun->setOrientation(Point3D(0, 10, 0), Point3D(0, -1, 0));
    // The generator is shared, so it is put back to its seed right before the shot and only the
    // draws of this strike count.
    weapon_random::reset();
    ASSERT_TRUE(gun->firePullTrigger());
    // Depth 2 times width 2 gives four bullets from a single pull.
    ASSERT_EQ(gun->getBullets().size(), 4u);
    EXPECT_FALSE(gun->getBullets()[0]->isSilent());
    EXPECT_TRUE(gun->getBullets()[3]->isSilent());
    // The noise phase of each bullet took one draw, the grid two per bullet: 4 + 8 draws from seed 5.
    uint32_t state = 5u;
    // Each draw multiplies the state by 16807, and unsigned overflow wraps modulo 2^32. The first
    // two steps give 84035 and 1412376245; the third already wraps. One draw too many or too few
    // anywhere in the strike ends in another state.
    for (int i = 0; i < 12; ++i) state *= 16807u;
    EXPECT_EQ(weapon_random::state(), state);
}

TEST_F(WeaponFixture, ImpactTimesArePrunedEveryFrameWithoutSound) {
    ref_ptr<WeaponInstance> gun = weapon();
    gun->getWeaponType()->bullet_.BulletVelocity = 1000.0f;
    body(physx::PxBoxGeometry(1, 1, 1), Point3D(20, 10, 0));
    gun->setOrientation(Point3D(0, 10, 0), Point3D(1, 0, 0));
    ASSERT_TRUE(gun->firePullTrigger());
    // At 1000 units per second this frame carries the bullet 50 units, far past the box that spans
    // x from 19 to 21. The hit is found along the path, not at the end point.
    frame(50.0);
    EXPECT_EQ(gun->getBulletImpactsPerTime(1e9), 1);
    // Frames go on until the clock is past the 100 ms reset time; each one prunes, sound or not.
    EXPECT_TRUE(eventually([&] {
        frame(16.0);
        // The argument is as large as in the check above, so the count can reach zero only when
        // the old entry itself is removed.
        return gun->getBulletImpactsPerTime(1e9) == 0;
    }));
}

}  // namespace

namespace {

TEST_F(WeaponFixture, MoreThanAThousandActorsInTheSphereDealNoAreaDamageAndSayWhy) {
    ref_ptr<WeaponInstance> gun = weapon();
    BulletType& bullet = gun->getWeaponType()->bullet_;
    bullet.BulletDamageFieldRadius = 30.0f;
    bullet.BulletVelocity = 0.0f;
    RecordingModel* first = nullptr;
    for (int i = 0; i < 1001; ++i) {
        // The spheres fill a grid with x and y from 0 to 9 and z from 0 to 10. Its farthest corner
        // is about 8.7 from the centre at (5, 5, 5), so all 1001 lie within the radius of 30, one
        // more than the limit.
        RecordingModel* box =
            body(physx::PxSphereGeometry(0.2f), Point3D(float(i % 10), float(i / 10 % 10), float(i / 100)));
        if (!first) first = box;
    }
    LogCapture log;
    ref_ptr<Bullet> shot = gun->emitBulletExternal(Point3D(5, 5, 5), Point3D(1, 0, 0), nullptr);
    Bullet::HitRecord record;
    record.actor = first->getActors().front();
    record.position = Point3D(5, 5, 5);
    shot->hit(record);
    frame(16.0);
    // This body is dynamic and inside the radius, so area damage would have given it a second
    // contact.
    EXPECT_EQ(first->contacts.size(), 1u) << "only the direct hit";
    EXPECT_TRUE(log.has({"more than 1000 actors"}));
}

TEST_F(WeaponFixture, AFiredBulletCarriesItsSpriteForItsLifeAndEndsIt) {
    writeMedia("weapons/sprites.settings",
               "Name = \"sprites\"\nBulletParticleEnabled = true\nBulletLifetime = 0.5\nMuzzleFlashEnabled = true\n"
               "TrailEnabled = true\n");
    ref_ptr<WeaponInstance> gun = manager_->createWeapon("weapons/sprites.settings");
    ASSERT_TRUE(gun);
    const WeaponType& type = *gun->getWeaponType();
    if (!type.getBulletParticles() || !type.getTrails()) GTEST_SKIP() << "no particle engine in this build";
    gun->setOrientation(Point3D(0, 10, 0), Point3D(1, 0, 0));
    ASSERT_TRUE(gun->firePullTrigger());
    ASSERT_EQ(gun->getBullets().size(), 1u);
    // The bullet is looked at again after the weapon has retired it, when the pool keeps it alive.
    Bullet* bullet = gun->getBullets().front().get();
    Particle* sprite = bullet->getBulletParticle();
    Particle* trail = bullet->getTrailParticle();
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(trail, nullptr);
    EXPECT_FLOAT_EQ(sprite->lifetime, 505.0f) << "the bullet's lifetime times 1010";
    frame(16.0);
    EXPECT_NEAR(sprite->position.x, bullet->getPosition().x, 1e-4f) << "the sprite is drawn where the bullet is";
    // Up to 40 frames of 20 ms make 800 ms, enough for the lifetime of 500 ms, and the bound keeps
    // a bullet that never ends from hanging the test.
    for (int i = 0; i < 40 && !gun->getBullets().empty(); ++i) frame(20.0);
    EXPECT_TRUE(gun->getBullets().empty());
    EXPECT_EQ(bullet->getBulletParticle(), nullptr);
}

}  // namespace

namespace {

TEST_F(WeaponFixture, TheEntityFactoryMakesTheWeaponManagerByItsName) {
    ref_ptr<AbstractEntity> made(EntityFactory::getInstance()->createEntity("WeaponManager", "WeaponManager", ""));
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->GetType(), "WeaponManager");
    EXPECT_EQ(made->GetRenderStage(), 6);
    // The fixture made its own manager in SetUp, so this shows that a later one takes its place.
    EXPECT_EQ(static_cast<AbstractEntity*>(WeaponManager::getInstance()), made.get()) << "the newest is the instance";
}

TEST_F(WeaponFixture, AReflectedBulletFliesBackAtItsShooterAndCanHitAgain) {
    struct HomeShooter : RecordingShooter {
        Point3D getShooterPosition() override { return Point3D(-30, 0, 0); }
    } shooter;
    ref_ptr<WeaponInstance> gun = weapon();
    gun->getWeaponType()->bullet_.BulletVelocity = 200.0f;
    RecordingModel* shield = body(physx::PxBoxGeometry(1, 1, 1), Point3D(20, 0, 0));
    // This box stands between the origin and the shooter at x = -30, so a bullet flying home must
    // meet it.
    RecordingModel* behind = body(physx::PxBoxGeometry(1, 1, 1), Point3D(-10, 0, 0));
    ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(0, 0, 0), Point3D(1, 0, 0), &shooter);
    // Frames step the bullet by hand, so the weapon does not retire it on its hit.
    engine_->setHwFrameTimeOverride(20.0);
    engine_->UpdateGameTimers();
    // Each update covers 200 * 0.02 = 4 units, so the shield's face at x = 19 is reached in the
    // fifth step. The way back to the face at x = -9 is about 28 units, or 7 steps.
    for (int i = 0; i < 10 && !bullet->isHit(); ++i) bullet->update();
    ASSERT_TRUE(bullet->isHit());
    EXPECT_EQ(shield->contacts.size(), 1u);
    bullet->reflect();
    EXPECT_FALSE(bullet->isHit());
    // Shooter, bullet and shield all lie on the x axis, so the direction to the shooter is exactly
    // -x.
    EXPECT_NEAR(bullet->getDirection().x, -1.0f, 1e-6f);
    EXPECT_EQ(bullet->getHomingTargetId(), -1);
    for (int i = 0; i < 20 && !bullet->isHit(); ++i) bullet->update();
    ASSERT_TRUE(bullet->isHit());
    EXPECT_EQ(behind->contacts.size(), 1u);
    // No manager frame has run to retire the bullet, so the weapon's list is emptied by hand while
    // the shooter is still alive.
    gun->clearBullets();
}

}  // namespace
