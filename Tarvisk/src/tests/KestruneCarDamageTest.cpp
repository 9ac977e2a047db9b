/*
 * Drives the car's damage handling: bullets, collisions, shields, wheel loss, death and who is
 * credited for it. Hits and collisions are first collected as pending records, and the post-physic
 * update then applies them to the health and notifies the driver and the shooter. Most tests
 * therefore add damage, call update() and compare health and notices. Time moves just when a test
 * advances it, which makes the time windows exact. The last part runs real physics frames against
 * a wall, to tie the reported impulse to the car's loss of speed.
 */
#include <gtest/gtest.h>

#include <win32/win32_crt.h>

#include <cmath>

#include "Physic/PhysicModel.h"
#include "KestruneCarTestSupport.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "Tarvisk/vehicle/KestruneCar/KestrneCarShield.h"
#include "Asset/AssetInstance.h"

using kestrune_car_test::CarFixture;
using kestrune_car_test::TestShooter;

namespace {

class KestruneCarDamageTest : public CarFixture {
protected:
    // This car starts with 50 health, which the expected values below rely on. Its collisions cost
    // 0.1 of that in the low grade, 0.2 in the high grade and 0.5 for the roof.
    KestruneCar* armoured() { return car("vehicle/armoured.vehicle"); }
    // One post-physic update in a frame of its own.
    void update(KestruneCar* c) {
        advance(kFrameMs);
        c->onPostPhysicUpdate();
    }
};

TEST_F(KestruneCarDamageTest, TwoBulletsOf30And40KillAFiftyHealthCarOnce) {
    // Both hits wait for one update: 50 - 30 leaves 20, and 20 - 40 is held at 0. The driver hears
    // of two hits, two health fractions (0.4 and 0) and a single kill.
    KestruneCar* c = armoured();
    ASSERT_NE(c, nullptr);
    TestShooter* gunner = shooter(7);
    Bullet* first = bullet(gunner);
    Bullet* second = bullet(gunner);
    // The later bullet sits lower in memory; the records still apply in arrival order.
    hit(c, std::max(first, second), 30.0f);
    hit(c, std::min(first, second), 40.0f);
    update(c);
    EXPECT_FLOAT_EQ(c->getHealth(), 0.0f);
    EXPECT_EQ(driver()->count("onVehicleHitByBullet"), 2u);
    EXPECT_EQ(driver()->count("onVehicleKilledByBullet"), 1u);
    std::vector<float> fractions;
    for (const auto& n : driver()->getNotices()) {
        if (n.name == "onHealthChange") fractions.push_back(n.b);
    }
    ASSERT_EQ(fractions.size(), 2u);
    EXPECT_FLOAT_EQ(fractions[0], 20.0f / 50.0f);
    EXPECT_FLOAT_EQ(fractions[1], 0.0f);
    // The kill comes after the second hit.
    EXPECT_EQ(driver()->getNotices().back().name, "onVehicleKilledByBullet");
    ASSERT_EQ(gunner->kills.size(), 1u);
    EXPECT_EQ(gunner->kills[0], c);
    EXPECT_TRUE(c->hasKiller());
    EXPECT_EQ(c->getKillerID().guid_, 7u);
}

TEST_F(KestruneCarDamageTest, ATurretPlayerHearsOfEachHitItDealsAndOfTheKill) {
    KestruneCar* c = armoured();
    ASSERT_NE(c, nullptr);
    // A turret player keeps its own list of hits and kills. The second hit is reported with the
    // bullet's full 40, although the car had just 20 health left.
    KestruneTurretGamePlayer* gunner = turretPlayer(8, 4);
    hit(c, bullet(gunner), 30.0f);
    update(c);
    hit(c, bullet(gunner), 40.0f);
    update(c);
    ASSERT_EQ(gunner->getShootableHits().size(), 2u);
    EXPECT_EQ(gunner->getShootableHits()[0].first, c);
    EXPECT_FLOAT_EQ(gunner->getShootableHits()[0].second, 30.0f);
    EXPECT_FLOAT_EQ(gunner->getShootableHits()[1].second, 40.0f);
    ASSERT_EQ(gunner->getKills().size(), 1u);
    EXPECT_EQ(gunner->getKills()[0], c);
}

// Several damages from one bullet don't add up; the one of largest size decides. From 10, 25 and 5
// the 25 counts, leaving 50 - 25 = 25. From 10 and -15 the -15 counts and heals 35 to 50.
TEST_F(KestruneCarDamageTest, OnlyTheDecidingDamageOfEachBulletCounts) {
    const struct {
        std::vector<float> damages;
        float health;
    } cases[] = {
        {{10.0f, 25.0f, 5.0f}, 25.0f},
        {{10.0f, -15.0f}, 50.0f},
    };
    for (const auto& k : cases) {
        KestruneCar* c = armoured();
        ASSERT_NE(c, nullptr);
        // The healing case starts at 35, because health can't rise above 50 and a full car would
        // hide the gain.
        c->setHealth(k.damages.size() == 2 ? 35.0f : 50.0f);
        Bullet* b = bullet(nullptr);
        for (float d : k.damages) hit(c, b, d);
        update(c);
        EXPECT_FLOAT_EQ(c->getHealth(), k.health);
    }
}

TEST_F(KestruneCarDamageTest, AWindshieldHitKillsWhateverTheHealthOnlyWithTheWeaponsFlag) {
    for (bool allowed : {true, false}) {
        KestruneCar* c = armoured();
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->getDestructableCompound());
        DestructiblePiece* glass = c->getDestructableCompound()->getPieceByName("glass");
        ASSERT_NE(glass, nullptr);
        TestShooter* gunner = shooter(allowed ? 11 : 12);
        Bullet* b = bullet(gunner);
        // The flag has to be set before the hit, since the hit itself decides whether it counts as
        // a windshield hit.
        b->getWeaponType()->allow_windshield_hit_ = allowed;
        hit(c, b, 5.0f, glass);
        EXPECT_EQ(c->getWindshieldHit(), allowed);
        update(c);
        // The bullet does 5 damage, so without the flag 45 health remain; with it the car dies at
        // once.
        EXPECT_FLOAT_EQ(c->getHealth(), allowed ? 0.0f : 45.0f) << allowed;
        EXPECT_EQ(gunner->kills.size(), allowed ? 1u : 0u);
        // The mark lasts from the hit to the update that applies it, so a later bullet doesn't
        // inherit it.
        EXPECT_FALSE(c->getWindshieldHit());
    }
}

TEST_F(KestruneCarDamageTest, ABulletOnAWheelPieceCountsForThatWheelsPieceNotTheFirstWheels) {
    // Wheel pieces all carry the name "wheel"; the struck body says which one was hit.
    folder_.write("media/cars/wheel.obj", kestrune_car_test::objBox(Point3D(0, 0, 0), Point3D(0.12f, 0.35f, 0.35f)));
    std::string shell = "Base[0]\n{\nmass=100\nname=\"shell\"\ncol_filename=\"cars/base.obj\"\n}\n";
    // The block index runs on without gaps (0, 1) while WheelID names the real wheel (0, 2), so
    // the test can tell an index from an id.
    for (int wheel : {0, 2}) {
        shell += "WheelDestInfo[" + std::to_string(wheel / 2) + "]\n{\nWheelColModelPath=\"cars/wheel.obj\"\n" +
                 "WheelMass=20\nWheelID=" + std::to_string(wheel) + "\ndetaching_allowed=true\n}\n";
    }
    folder_.write("media/vehicle/wheeled_shell.settings", shell);
    folder_.write("media/vehicle/wheeled.vehicle",
                  "includes[0]=\"vehicle/plain.vehicle\"\n"
                  "destructible_settings=\"vehicle/wheeled_shell.settings\"\n");
    KestruneCar* c = car("vehicle/wheeled.vehicle");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->getDestructableCompound());
    std::vector<DestructiblePiece*>& pieces = c->getDestructableCompound()->getAllDestructiblePieces();
    // The piece count serves as "not found", which the assertions below rule out before either
    // index is used.
    size_t front = pieces.size(), rear = pieces.size();
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i]->getWheelID() == 0) front = i;
        if (pieces[i]->getWheelID() == 2) rear = i;
    }
    ASSERT_LT(front, pieces.size());
    ASSERT_LT(rear, pieces.size());
    ASSERT_TRUE(pieces[front]->getActor() && pieces[rear]->getActor());
    // Detaching the front piece makes a mix-up visible: if the rear hit were taken for the first
    // piece named "wheel", it would meet a detached piece and leave no record.
    c->getDestructableCompound()->DetachPieceNo(static_cast<unsigned>(front));
    ASSERT_EQ(pieces[front]->getState(), DestructiblePiece::DESTRUCTIBLE_DETACHED);
    struct Case {
        size_t piece;
        size_t records;  // a detached piece takes no hit
    };
    for (const Case& k : {Case{rear, 1u}, Case{front, 0u}}) {
        Bullet* b = bullet(shooter(20 + k.piece));
        BulletHitData data;
        data.bullet = b;
        data.damage = 5.0f;
        PhysicContact contact;
        contact.events = 0x81;
        contact.bullet_hit = &data;
        // The physics actor's userData leads back to the PhysicActor that wraps it, and this is
        // how the contact says which body was struck.
        contact.own_actor = static_cast<PhysicActor*>(pieces[k.piece]->getActor()->userData);
        ASSERT_NE(contact.own_actor, nullptr);
        c->notifyDestructibleCollide(contact);
        EXPECT_EQ(c->getNumPendingBulletRecords(), k.records) << "wheel piece " << pieces[k.piece]->getWheelID();
        update(c);
    }
    // Just the rear hit was recorded, so the car loses 5 once.
    EXPECT_FLOAT_EQ(c->getHealth(), c->getInitialHealth() - 5.0f);
}

// Gunfire takes a wheel off when the bullet strikes within the wheel's radius of its centre (a sniper's
// within 1.2 radii); only a car with a breakable shell loses wheels, and a shield keeps them all.
TEST_F(KestruneCarDamageTest, ABulletWithinAWheelsRadiusTakesThatWheelOff) {
    // The offset of 0.4 must lie outside the wheel's radius but within 1.2 times it, so these
    // cases hold for radii between about 0.34 and 0.4. The plain car is struck at the very centre
    // of a wheel and still keeps it.
    struct Case {
        const char* file;
        const char* weapon;
        int wheel;       // the wheel the bullet strikes beside
        Point3D offset;  // from that wheel's centre
        bool shielded;
        int lost;  // the wheel lost, or -1
    } cases[] = {
        {"vehicle/armoured.vehicle", "GATLING", 1, Point3D(0.3f, 0.0f, 0.0f), false, 1},
        {"vehicle/armoured.vehicle", "GATLING", 2, Point3D(0.0f, 0.0f, 0.4f), false, -1},
        {"vehicle/armoured.vehicle", "SNIPER", 2, Point3D(0.0f, 0.0f, 0.4f), false, 2},
        {"vehicle/armoured.vehicle", "GATLING", 3, Point3D(0.0f, 0.1f, 0.0f), true, -1},
        {"vehicle/plain.vehicle", "GATLING", 0, Point3D(0.0f, 0.0f, 0.0f), false, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.file) + " " + k.weapon + " beside wheel " + std::to_string(k.wheel));
        KestruneCar* c = car(k.file);
        ASSERT_NE(c, nullptr);
        VehiclePhysicModel* model = c->getPhysicModel().get();
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->getWheels().size(), 4u);
        // Each wheel where its layout puts it, the car at the origin: the rule reads only the wheels' places.
        for (VehicleWheel* w : model->getWheels()) w->world_pose_.setTrans(w->getDesc().initial_position);
        if (k.shielded) {
            ASSERT_TRUE(c->getElectricShield());
            c->getElectricShield()->enableShield(c->getPose(), 10.0f);
        }
        Bullet* b = bullet(shooter(40), k.weapon);
        // The wheel test reads the bullet's position, so it is placed before the hit; no update is
        // needed, as the wheel comes off during the hit itself.
        b->setPosition(model->getWheels()[k.wheel]->world_pose_.getTrans() + k.offset);
        hit(c, b, 5.0f);
        // All four wheels are checked, so losing a neighbour in place of the struck one fails too.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(model->getWheel(i)->isDisabled(), i == k.lost) << "wheel " << i;
        EXPECT_EQ(model->getNumDisabledWheels(), k.lost < 0 ? 0 : 1);
    }
}

TEST_F(KestruneCarDamageTest, AShieldedCarIsUntouchedByBullets) {
    KestruneCar* c = armoured();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->getElectricShield());
    c->getElectricShield()->enableShield(c->getPose(), 10.0f);
    ASSERT_TRUE(c->vehicleIsShielded());
    hit(c, bullet(nullptr), 30.0f);
    // The shield stops the hit before it is recorded, so it doesn't count as an impact either, and
    // the update finds nothing to apply.
    EXPECT_EQ(c->getNumPendingBulletRecords(), 0u);
    EXPECT_EQ(c->getBulletImpactsPerTime(1000.0f), 0);
    update(c);
    EXPECT_FLOAT_EQ(c->getHealth(), 50.0f);
}

TEST_F(KestruneCarDamageTest, AHighCollisionLosesTheWheelOfItsQuadrantOrElseAPiece) {
    KestruneCar* c = armoured();
    ASSERT_NE(c, nullptr);
    // An impulse of 1500 falls in the high grade, which costs 50 * 0.2 = 10. The contact point
    // lies in wheel 0's quadrant, so that wheel goes.
    c->addCarDamageFromAsset(3u, Point3D(0.7f, 0.0f, 0.7f), Point3D(1500.0f, 0.0f, 0.0f), false);
    EXPECT_TRUE(c->getPhysicModel()->getWheel(0)->isDisabled());
    EXPECT_EQ(c->getPhysicModel()->getNumDisabledWheels(), 1);
    ASSERT_EQ(c->getAssetDamages().size(), 1u);
    EXPECT_FLOAT_EQ(c->getAssetDamages()[0].second, 50.0f * 0.2f);
    // The piece is the C runtime generator's draw modulo the piece count.
    const std::vector<DestructiblePiece*>& pieces = c->getDestructableCompound()->getAllDestructiblePieces();
    crt_srand(7);
    const size_t expected = static_cast<size_t>(crt_rand()) % pieces.size();
    // Seeding again makes the car's draw repeat the one used for the expected index. This holds as
    // long as choosing the piece is the first draw the call makes.
    crt_srand(7);
    c->addCarDamageFromAsset(3u, Point3D(0.7f, 0.0f, 0.3f), Point3D(1500.0f, 0.0f, 0.0f), false);
    int detached = 0;
    for (DestructiblePiece* piece : pieces) detached += piece->getState() == DestructiblePiece::DESTRUCTIBLE_DETACHED;
    EXPECT_EQ(detached, 1);
    EXPECT_EQ(pieces[expected]->getState(), DestructiblePiece::DESTRUCTIBLE_DETACHED);
    EXPECT_EQ(c->getPhysicModel()->getNumDisabledWheels(), 1);
    // Amounts of one id are summed.
    ASSERT_EQ(c->getAssetDamages().size(), 1u);
    EXPECT_FLOAT_EQ(c->getAssetDamages()[0].second, 20.0f);
}

TEST_F(KestruneCarDamageTest, ARoofContactBelowTheRoofImpulseIsRatedTwice) {
    KestruneCar* c = armoured();
    ASSERT_NE(c, nullptr);
    // The last argument marks a roof contact. At 150, below the roof impulse, both calls get the
    // low grade of 50 * 0.1 = 5 and add up to 10 under id 9. At 2500 the roof grade applies: 50 *
    // 0.5 = 25, under an id of its own.
    c->addCarDamageFromAsset(9u, Point3D(0, 1, 0), Point3D(150.0f, 0, 0), false);
    c->addCarDamageFromAsset(9u, Point3D(0, 1, 0), Point3D(150.0f, 0, 0), true);
    ASSERT_EQ(c->getAssetDamages().size(), 1u);
    EXPECT_FLOAT_EQ(c->getAssetDamages()[0].second, 2.0f * 50.0f * 0.1f);
    c->addCarDamageFromAsset(10u, Point3D(0, 1, 0), Point3D(2500.0f, 0, 0), true);
    EXPECT_FLOAT_EQ(c->getAssetDamages()[1].second, 50.0f * 0.5f);
}

TEST_F(KestruneCarDamageTest, ACollisionDeathWrecksTheCarAndCreditsAnEarlierShooter) {
    KestruneCar* c = armoured();
    ASSERT_NE(c, nullptr);
    TestShooter* gunner = shooter(21);
    hit(c, bullet(gunner), 10.0f);
    update(c);
    ASSERT_FLOAT_EQ(c->getHealth(), 40.0f);
    // The velocity change alone has to use up the 40 health left. The kill still goes to the
    // gunner, whose earlier bullet left its mark on the car, and the wreck loses all four wheels.
    c->addCarDamageFromVeloChange(Point3D(0, 0, 25.0f));
    update(c);
    EXPECT_FLOAT_EQ(c->getHealth(), 0.0f);
    EXPECT_EQ(gunner->kills.size(), 1u);
    EXPECT_EQ(driver()->count("onVehicleWrecked"), 1u);
    EXPECT_EQ(c->getPhysicModel()->getNumDisabledWheels(), 4);
    // Once dead, damage is discarded until a reset.
    c->addCarDamageFromAsset(1u, 30.0f);
    hit(c, bullet(gunner), 10.0f);
    update(c);
    EXPECT_FLOAT_EQ(c->getHealth(), 0.0f);
    EXPECT_EQ(gunner->kills.size(), 1u);
}

TEST_F(KestruneCarDamageTest, AShooterWhoLeftTheGameIsCreditedNothing) {
    KestruneCar* c = armoured();
    ASSERT_NE(c, nullptr);
    TestShooter* gunner = shooter(31);
    hit(c, bullet(gunner), 10.0f);
    update(c);
    // Keeps the shooter alive after its removal from the player list, so that its kills can still
    // be read at the end.
    const ref_ptr<TestShooter> kept(gunner);
    players_->removePlayer(gunner->getPlayerID());
    c->addCarDamageFromAsset(1u, 100.0f);
    update(c);
    EXPECT_FLOAT_EQ(c->getHealth(), 0.0f);
    EXPECT_TRUE(kept->kills.empty());
    // The car still remembers the id of whoever hit it, but the id no longer leads to a player who
    // could be credited.
    EXPECT_EQ(c->getKillerID().guid_, 31u);
}

TEST_F(KestruneCarDamageTest, ImpactTimesAreForgottenPastTheirWindowAndAnAiCarKeepsOne) {
    KestruneCar* c = armoured();
    ASSERT_NE(c, nullptr);
    Bullet* b = bullet(nullptr);
    // Hits without damage still count as impacts.
    hit(c, b, 0.0f);
    advance(600.0);
    hit(c, b, 0.0f);
    advance(700.0);
    hit(c, b, 0.0f);
    advance(200.0);
    // Hits 1.5 s, 0.9 s and 0.2 s ago.
    EXPECT_EQ(c->getBulletImpactsPerTime(1000.0f), 2);
    // The wider window doesn't bring back the hit 1.5 s ago, because the query before it has
    // already dropped that time. Asked in the opposite order, the wide query would have found it.
    EXPECT_EQ(c->getBulletImpactsPerTime(5000.0f), 2);
    KestruneCar* ai = car("vehicle/armoured.vehicle", GamePlayerDescription::CT_AI);
    ASSERT_NE(ai, nullptr);
    // An AI car keeps one impact time, so three hits still count as 1.
    for (int i = 0; i < 3; ++i) hit(ai, b, 0.0f);
    EXPECT_EQ(ai->getBulletImpactsPerTime(1000.0f), 1);
    EXPECT_EQ(ai->getMaxBulletImpactsPerTime(), 1);
}

// The answer depends on time and not on death: this car has lost 1 health and lives, yet it
// answers true 700 ms after the update and false after 900 ms.
TEST_F(KestruneCarDamageTest, KilledByBulletHoldsFor800Milliseconds) {
    KestruneCar* c = armoured();
    ASSERT_NE(c, nullptr);
    hit(c, bullet(nullptr), 1.0f);
    update(c);
    advance(700.0);
    EXPECT_TRUE(c->getIfKilledByBullet());
    advance(200.0);
    EXPECT_FALSE(c->getIfKilledByBullet());
}

TEST_F(KestruneCarDamageTest, HealthStaysWithinZeroAndTheInitialHealth) {
    KestruneCar* c = armoured();
    ASSERT_NE(c, nullptr);
    c->setHealth(80.0f);
    EXPECT_FLOAT_EQ(c->getHealth(), 50.0f);
    ASSERT_NE(driver()->last("onHealthChange"), nullptr);
    // The notice carries the fraction of the initial health after clamping, so setting 80 reports
    // 1.0 and not 1.6.
    EXPECT_FLOAT_EQ(driver()->last("onHealthChange")->b, 1.0f);
    c->setHealth(-3.0f);
    EXPECT_FLOAT_EQ(c->getHealth(), 0.0f);
}

TEST_F(KestruneCarDamageTest, TheWreckGeneratorRunsItsOwnSequenceFromFive) {
    KestruneCar::resetWreckRandom();
    uint32_t state = 5;
    for (int i = 0; i < 1000; ++i) {
        // The full 32-bit state is carried on and wraps on overflow; the top bit is masked off
        // just for the result. Masking the state itself would be another recurrence.
        state *= 16807u;
        const float expected = static_cast<float>(static_cast<double>(state & 0x7fffffffu) / 2147483648.0);
        // Compared exactly, so the division must be done in double and rounded to float once, as
        // here.
        ASSERT_EQ(KestruneCar::wreckRandom(), expected) << i;
    }
    // The sequence is shared by all cars, so it is put back to its start. The first value is then
    // 5 * 16807 = 84035, divided by 2^31.
    KestruneCar::resetWreckRandom();
    EXPECT_FLOAT_EQ(KestruneCar::wreckRandom(), 84035.0f / 2147483648.0f);
}

}  // namespace

namespace {

// Something the car's chassis touches: a static body of one model type.
class Ground : public PhysicModel {
public:
    // The body gets no shape and isn't added to the scene, so it never collides by itself; the
    // test hands the car a contact that names it.
    explicit Ground(PhysicModelType type) : PhysicModel(type, "ground") {
        physx::PxRigidStatic* actor = PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(physx::PxVec3(0)));
        AddActor(actor, 0, "ground");
    }
};

TEST_F(KestruneCarDamageTest, ARoofOnTheTerrainIsRatedTwiceAndCostsHealthEverySecond) {
    KestruneCar* c = armoured();
    ASSERT_NE(c, nullptr);
    ref_ptr<KestruneVehicleSoundlogic> sound(new KestruneVehicleSoundlogic());
    driver()->setVehicleSoundlogic(sound.get());
    ref_ptr<Ground> terrain(new Ground(PHYT_Terrain));
    matrix_t pose;
    pose.setTrans(Point3D(0, 2, 0));
    // The car stands at height 2 and the contact point lies at 3, directly above its origin, which
    // makes it a roof contact.
    c->setActorPose(pose);
    c->getPhysicModel()->updateManaged(0.0f);
    // One point on the roof pushing sideways with an impulse of 150 (the low grade).
    PhysicContact contact;
    contact.own_actor = c->getPhysicModel()->getActors().front();
    contact.other_actor = terrain->getActors().front();
    physx::PxContactPairPoint point{};
    point.position = physx::PxVec3(0.0f, 3.0f, 0.0f);
    point.impulse = physx::PxVec3(150.0f, 0.0f, 0.0f);
    contact.points.push_back(point);
    // One contact is rated twice, once as an ordinary contact and once as a roof contact, each at
    // the low grade: 5 + 5 = 10.
    c->OnContact(contact);
    ASSERT_EQ(c->getAssetDamages().size(), 1u);
    EXPECT_FLOAT_EQ(c->getAssetDamages()[0].second, 2.0f * 50.0f * 0.1f);
    EXPECT_FALSE(sound->getSoundContact().getEntry(SoundContact::GROUND).active)
        << "a contact without a touch event sounds nothing";
    EXPECT_EQ(driver()->getContacts(), 1);
    // The frame applies it and records the roof's share for one frame, applied by the next.
    update(c);
    EXPECT_FLOAT_EQ(c->getHealth(), 40.0f);
    EXPECT_EQ(driver()->count("onAssetAndTerrainCollision"), 1u);
    ASSERT_EQ(c->getAssetDamages().size(), 1u);
    // Lying on the roof costs 50 * 0.1 = 5 health a second, scaled here to one frame's length. It
    // is recorded after the pending damage has been applied, so health is still exactly 40 at this
    // point.
    EXPECT_NEAR(c->getAssetDamages()[0].second, 50.0f * 0.1f * static_cast<float>(kFrameMs) * 0.001f, 1e-3f);
    update(c);
    EXPECT_TRUE(c->getAssetDamages().empty());
    EXPECT_LT(c->getHealth(), 40.0f);
}

}  // namespace

namespace {

// A wall of the kind the level's props are: a static asset body in the loaded objects' actor group.
class Wall : public PhysicModel {
public:
    // The box is 1 thick and centred half of that behind the given face, so its near side lies
    // exactly at z = face. For 3.0 the centre is at 3.5 and the wall spans 3 to 4.
    explicit Wall(float face) : PhysicModel(PHYT_Static, "wall") {
        PhysicEngine* physics = PhysicEngine::getInstance();
        physx::PxRigidStatic* actor =
            PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(physx::PxVec3(0.0f, 0.0f, face + 0.5f)));
        actor->createShape(physx::PxBoxGeometry(10.0f, 10.0f, 0.5f), *physics->getDefaultMaterial()->getPxMaterial());
        // The actor gets its shape and its group before it enters the scene, so it is complete
        // from its first simulated frame.
        AddActor(actor, physics->getActorGroupID("ActorGroup_LoadedObjects"), "wall");
        PhysicEngine::getScene()->addActor(*actor);
    }
};

// The contacts the physics engine hands out for one actor, with the sum of their impulses.
class ContactSum : public CollisionListener {
public:
    // Registers itself with the physics engine for its whole lifetime, so it must be destroyed
    // while the engine still exists. As a local of a test body it is gone before the fixture's
    // teardown.
    explicit ContactSum(PhysicActor* of) : of_(of) { PhysicEngine::getInstance()->addGlobalCollisionListener(this); }
    ~ContactSum() override { PhysicEngine::getInstance()->removeGlobalCollisionListener(this); }
    void notifyCollide(PhysicContact& c) override {
        // The watched actor may be on either side of the pair. The impulses are added with the
        // sign they come with, so a user who doesn't check the side should compare sizes and not
        // directions.
        if (c.own_actor != of_ && c.other_actor != of_) return;
        ++contacts;
        for (const physx::PxContactPairPoint& p : c.points) impulse += p.impulse;
    }
    void notifyTrigger(PhysicTrigger&) override {}
    int contacts = 0;
    physx::PxVec3 impulse{0.0f};

private:
    PhysicActor* of_;
};

// Replaces the damage grades by ones that fit a real crash. A 1200 kg chassis stopped dead from 10
// m/s takes 1200 * 10 = 12000, which is just where the low grade begins.
class KestruneCarWallTest : public KestruneCarDamageTest {
protected:
    // The armoured car whose low grade starts at 12 kN s and whose high grade lies beyond any wall hit here;
    // velocity changes are not graded.
    std::string extraCarKeys() const override {
        return "collision_damage_desc\n{\nimpulse_low_damage=12000.0\nimpulse_high_damage=40000.0\n"
               "impulse_full_damage=80000.0\nimpulse_roof_damage=80000.0\ndamage_low_damage=0.1\n"
               "damage_high_damage=0.2\ndamage_full_damage=1.0\ndamage_roof_damage=0.5\n}\n";
    }
};

TEST_F(KestruneCarWallTest, AWallHitAtTenMetresASecondReportsAndGradesTheImpulseOfTheChassisVelocityChange) {
    KestruneCar* c = car("vehicle/plain.vehicle");
    ASSERT_NE(c, nullptr);
    VehiclePhysicModel* model = c->getPhysicModel().get();
    physx::PxRigidDynamic* chassis = model->getNxActorRiding();
    ASSERT_NE(chassis, nullptr);
    ref_ptr<Wall> wall(new Wall(3.0f));
    ContactSum sum(model->getActors().front());
    matrix_t pose;
    pose.setTrans(Point3D(0.0f, 2.0f, 0.0f));
    c->setActorPose(pose);
    // The car drives along z towards the wall's face at 3. Nothing but the contact should slow it
    // noticeably, which the check for more than 9.5 confirms later.
    chassis->setLinearVelocity(physx::PxVec3(0.0f, 0.0f, 10.0f));
    const float health = c->getHealth();
    float before = 10.0f;
    int frame = 0;
    // Steps until the first contact, at most 30 frames. The speed is stored before every frame, so
    // after the loop it holds the value from just before the impact frame.
    for (; frame < 30 && sum.contacts == 0; ++frame) {
        before = chassis->getLinearVelocity().z;
        frames(1);
    }
    ASSERT_GT(sum.contacts, 0) << "the chassis against a static prop is reported";
    const float after = chassis->getLinearVelocity().z;
    const float mass = chassis->getMass();
    // The vertical part is left out, since gravity and the ground act along y and have no part in
    // the speed lost against the wall.
    const float horizontal = std::sqrt(sum.impulse.x * sum.impulse.x + sum.impulse.z * sum.impulse.z);
    EXPECT_GT(before, 9.5f);
    // Impulse equals mass times change of velocity. The 5 % allowance leaves room for other small
    // forces acting within the same frame.
    EXPECT_NEAR(horizontal, mass * (before - after), 0.05f * mass * (before - after)) << frame;
    // Graded low (5 % of 100) and applied by the next frame.
    frames(1);
    EXPECT_FLOAT_EQ(c->getHealth(), health - 0.1f * 100.0f);
    EXPECT_EQ(driver()->count("onAssetAndTerrainCollision"), 1u);
}

}  // namespace
