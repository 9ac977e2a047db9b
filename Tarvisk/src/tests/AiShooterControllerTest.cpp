/*
 * Drives an AI turret controller against real turrets, shooters and cars, and checks when shooters
 * take seats, whom they aim at, how they lead, hover and fire, and what reaches a network peer.
 * Each test places turrets and players through the fixture's helpers, then either runs whole
 * frames or calls one step of the controller directly. Whole frames go through run(), which moves
 * the world on and then the controller. Per-slot state such as play time, entry delay and aim
 * point lives in the controller, so it carries over between calls until the controller is dropped.
 * Turrets are found through the TurretManager singleton, which is set up before each test and
 * removed after it.
 */
#include <gtest/gtest.h>
#include <win32/win32_crt.h>

#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "ArmedTurretSupport.h"
#include "Kernel/ByteReader.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Network/TurretUpdateMsgData.h"
#include "KestruneCarTestSupport.h"
#include "Tarvisk/players/AITurretController.h"
#include "Tarvisk/players/ai/AiPathInfluenceListener.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {

using kestrune_car_test::CarFixture;

// The controller with its steps in reach.
class ShooterProbe : public AITurretController {
public:
    ShooterProbe() : AITurretController(nullptr) {}
    using AITurretController::attemptTurretChange;
    using AITurretController::getBestTurret;
    using AITurretController::getClosestShootableToTurret;
    using AITurretController::updateAiming;
    using AITurretController::updateHover;
    using AITurretController::updateTeamShourcutShootable;
};

// Owns everything a test creates. The helpers hand out raw pointers to shooters, and these stay
// valid because the fixture's own references last until teardown.
class AiShooterController : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        if (!TurretManager::getInstance()) TurretManager::createInstance();
        // The weapon settings have to be in the folder before a turret is armed. A test that wants
        // another gun rewrites this file first and calls turretAt() afterwards.
        folder_.write("media/weapons/gun.settings", turret_test::kGunSettings);
    }
    void TearDown() override {
        // Teardown runs from user to used: the controller goes first, then the seats are emptied,
        // then the turrets and their manager go, and the shooters only after that. The base
        // fixture, whose player manager the shooters were built on, comes last.
        controller_ = nullptr;
        // Loops over a copy of the occupants, because onTurretLeave() may change the turret's own
        // list while it is being walked.
        for (const ref_ptr<Turret>& t : turrets_)
            for (auto occupant : std::vector(t->getAllOccupyingPlayers())) t->onTurretLeave(occupant.first);
        armed_.release();
        turrets_.clear();
        TurretManager::removeInstance();
        armed_.releaseNodes();
        gunners_.clear();
        // Set only by the path switch test; in the others it is already null and this does
        // nothing.
        assets_ = nullptr;
        CarFixture::TearDown();
    }
    // Places a turret, registers it and keeps a reference. The order of calls matters to the tests
    // on ties, which expect the list from the manager to run in order of registration.
    ref_ptr<Turret> turretAt(const Point3D& at, bool armed = false, bool hover = false) {
        ref_ptr<Turret> t(new Turret());
        matrix_t pose;
        pose.setTrans(at);
        t->setPose(pose);
        // The hover flag counts only together with armed; turretAt(at, false, true) gives a plain
        // turret without a weapon.
        if (armed) armed_.arm(t, at, 1, hover);
        TurretManager::getInstance()->registerTurret(t);
        turrets_.push_back(t);
        return t;
    }
    // An AI shooter of the fixture's player manager, racing unless told otherwise.
    KestruneTurretGamePlayer* gunner(uint64_t guid, uint16_t team, bool racing = true) {
        GamePlayerDescription d;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.controller_type = GamePlayerDescription::CT_AI;
        d.player_id.guid_ = guid;
        d.team_id = team;
        ref_ptr<KestruneTurretGamePlayer> p(
            new KestruneTurretGamePlayer(static_cast<KestrunePlayerManager*>(players_.get()), d, "ai"));
        players_->addPlayer(ref_ptr<GamePlayer>(p.get()));
        if (racing) p->setPlayingState(GamePlayerDescription::PS_RACING);
        // This reference is what keeps the returned raw pointer usable for the rest of the test.
        gunners_.push_back(p);
        return p.get();
    }
    // A car of a driver of that team, standing at the position.
    KestruneCar* carAt(const Point3D& at, uint16_t team, int rank = 0) {
        KestruneCar* c = car();
        EXPECT_NE(c, nullptr);
        // EXPECT_NE records a failure but carries on, and an ASSERT cannot be used in a function
        // that returns a value, so this return keeps a null car from being dereferenced below.
        if (!c) return nullptr;
        // The newest entry of drivers_ is taken to be the driver of the car just made, so no other
        // driver may be added between car() and this line.
        KestruneVehiclePlayer* d = driver(drivers_.size() - 1);
        d->getEditablePlayerDesc().team_id = team;
        d->setRaceProgress(0, 0.0f, rank);
        matrix_t pose;
        pose.setTrans(at);
        c->respawnToPose(pose);
        return c;
    }
    // Builds the controller on first use, not in SetUp(). The moment of the first call therefore
    // matters where construction reads the world, and setting controller_ to null gives the next
    // call a controller with fresh slots.
    ShooterProbe& probe() {
        if (!controller_) controller_ = new ShooterProbe();
        return *controller_;
    }
    // Frames of the controller and the players at that frame time.
    void run(int frames, double ms) {
        for (int i = 0; i < frames; ++i) {
            // The world moves before the controller, so update() sees the clock and positions of
            // the frame it is told about.
            advance(ms);
            probe().update(float(ms));
        }
    }

    std::vector<ref_ptr<Turret>> turrets_;
    std::vector<ref_ptr<KestruneTurretGamePlayer>> gunners_;
    turret_test::ArmedTurretBuilder armed_;
    ref_ptr<ShooterProbe> controller_;
    ref_ptr<AssetEntity> assets_;
};

void expectNear(const Point3D& a, const Point3D& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace

TEST_F(AiShooterController, OnlyAsManyShootersAsThereAreTurretsActAndOnlyWhileRacing) {
    turretAt(Point3D(0, 0, 0));
    turretAt(Point3D(5, 0, 0));
    // Created but left out of the racing state; it serves the second half of the test.
    KestruneTurretGamePlayer* waiting = gunner(1, 1, false);
    for (uint64_t g = 2; g <= 4; ++g) probe().registerPlayer(ref_ptr<GamePlayer>(gunner(g, uint16_t(g))));
    probe().registerPlayer(ref_ptr<GamePlayer>(waiting));  // registered last: beyond the turrets
    // Four shooters are registered for two turrets, so only slots 0 and 1 may gain the 100 ms.
    run(1, 100.0);
    EXPECT_FLOAT_EQ(probe().getSlot(0).time_playing_, 100.0f);
    EXPECT_FLOAT_EQ(probe().getSlot(1).time_playing_, 100.0f);
    EXPECT_FLOAT_EQ(probe().getSlot(2).time_playing_, 0.0f) << "a third shooter with two turrets never acts";

    // A shooter that is not racing keeps its slot idle.
    probe().clearPlayers();
    probe().registerPlayer(ref_ptr<GamePlayer>(waiting));
    run(3, 100.0);
    // The 100 ms are left over from the first run, since clearing the players does not reset a
    // slot's time. Had the waiting shooter acted, three more frames would have made it 400.
    EXPECT_FLOAT_EQ(probe().getSlot(0).time_playing_, 100.0f);
}

TEST_F(AiShooterController, AtMostEightShootersTakeTurretsEachTheNearestFreeOne) {
    // Distances are measured from the car's shootable pose and not from where it was put down, so
    // the offsets below are the true distances to the target.
    const Point3D at = carAt(Point3D(0, 0.5f, 0), 9)->getShootablePose().getTrans();
    // Nearer with each index, so each shooter in turn finds a free turret nearer than the first.
    for (int k = 0; k < 10; ++k) turretAt(at + Point3D(100.0f - 5.0f * float(k), 0, 0));
    std::vector<KestruneTurretGamePlayer*> gunners;
    for (uint64_t g = 1; g <= 9; ++g) {
        gunners.push_back(gunner(g, uint16_t(g)));
        probe().registerPlayer(ref_ptr<GamePlayer>(gunners.back()));
    }
    // 60 frames are 6 s, comfortably past the 4.6 s that the slowest entry can take. With ten
    // turrets for nine shooters, the ninth stays out for want of a slot and not of a turret.
    run(60, 100.0);  // 2 s idle and at most 2.6 s of delay
    for (size_t i = 0; i < 8; ++i) {
        ASSERT_TRUE(gunners[i]->getCurrentTurret()) << i;
        // Checks the seat from the turret's side too, so that a player pointing at a turret held
        // by someone else would fail.
        EXPECT_EQ(gunners[i]->getCurrentTurret()->getControllingPlayer(), gunners[i]) << i;
    }
    EXPECT_FALSE(gunners[8]->getCurrentTurret()) << "the ninth shooter has no slot";
    // Every seated shooter sits in a turret of its own.
    for (size_t i = 0; i < 8; ++i)
        for (size_t j = i + 1; j < 8; ++j) EXPECT_NE(gunners[i]->getCurrentTurret(), gunners[j]->getCurrentTurret());
}

TEST_F(AiShooterController, TheFirstEntryWaitsTwoSecondsOfPlayThenTheDrawnDelay) {
    const unsigned seeds[] = {1u, 7u, 12345u};
    for (unsigned seed : seeds) {
        controller_ = nullptr;
        crt_srand(seed);
        // Repeats the controller's draw: a random value of 16384 gives about 0.5, plus 1.6, so
        // 2100 ms. The ends of the range are 1600 and 2600 ms.
        const float expected = (float(crt_rand()) * 3.051851e-05f + 1.6f) * 1000.0f;
        // Seeding again makes the controller draw the same number as the line above. Any other
        // draw before the twentieth frame would shift the sequence and break the comparison.
        crt_srand(seed);
        turretAt(Point3D(0, 0, float(turrets_.size())));
        KestruneTurretGamePlayer* p = gunner(seed, 1);
        probe().registerPlayer(ref_ptr<GamePlayer>(p));
        run(19, 100.0);
        // -1 stands for a delay not yet drawn. Frame 20 brings the play time to 2000 ms and with
        // it the draw.
        EXPECT_FLOAT_EQ(probe().getSlot(0).turret_switch_delay_, -1.0f) << "nothing is drawn within 1900 ms";
        run(1, 100.0);
        const float delay = probe().getSlot(0).turret_switch_delay_;
        EXPECT_FLOAT_EQ(delay, expected);
        EXPECT_GE(delay, 1600.0f);
        EXPECT_LE(delay, 2600.0f);
        int frames = 0;
        // The bound of 40 frames, 4 s against a delay of at most 2.6 s, ends the loop if the
        // shooter never enters.
        while (!p->getCurrentTurret() && frames < 40) {
            run(1, 100.0);
            ++frames;
        }
        ASSERT_TRUE(p->getCurrentTurret()) << seed;
        const float waited = probe().getSlot(0).time_without_turret_;
        EXPECT_GE(waited, delay);
        // Entry falls on the first frame at or after the delay, so the wait overshoots by less
        // than one 100 ms frame.
        EXPECT_LT(waited, delay + 100.0f);
        // Frees the turret, since those of earlier seeds stay registered in the later rounds.
        p->leaveCurrentTurret();
    }
}

TEST_F(AiShooterController, TheBestTurretKeepsTheCurrentOneOnTiesAndOtherwiseTheEarlierOne) {
    const Point3D at = carAt(Point3D(0, 0.5f, 0), 9)->getShootablePose().getTrans();
    // t0 and t1 are both 10 from the target, which makes the tie; the third turret, at 30, is the
    // one to be beaten.
    ref_ptr<Turret> t0 = turretAt(at + Point3D(10, 0, 0));
    ref_ptr<Turret> t1 = turretAt(at + Point3D(-10, 0, 0));
    ref_ptr<Turret> far = turretAt(at + Point3D(0, 0, 30));
    KestruneTurretGamePlayer* p = gunner(1, 1);
    KestruneTurretGamePlayer* other = gunner(2, 2);
    const std::vector<ref_ptr<Turret>> list = TurretManager::getInstance()->getAllTurrets();
    EXPECT_EQ(probe().getBestTurret(list, *p), t0) << "without a turret the earlier of two equal ones";
    ASSERT_TRUE(p->switchToTurret(t1, TimeStamp()));
    EXPECT_EQ(probe().getBestTurret(list, *p), t1) << "the current turret wins the tie";
    ASSERT_TRUE(p->switchToTurret(far, TimeStamp()));
    EXPECT_EQ(probe().getBestTurret(list, *p), t0) << "a strictly nearer free turret is better";
    // With t0 taken, t1 is the only free turret nearer than the held one at 30.
    ASSERT_TRUE(other->switchToTurret(t0, TimeStamp()));
    EXPECT_EQ(probe().getBestTurret(list, *p), t1) << "an occupied turret is never better";
    EXPECT_FALSE(probe().getBestTurret({}, *p));
}

// A car passing between two turrets must not swap them at every step: a free turret beats the held one only
// when its target is nearer than three quarters of the held one's.
TEST_F(AiShooterController, AnotherTurretIsBetterOnlyWhenItsTargetIsClearlyNearer) {
    const Point3D at = carAt(Point3D(0, 0.5f, 0), 9)->getShootablePose().getTrans();
    ref_ptr<Turret> held = turretAt(at + Point3D(20, 0, 0));
    KestruneTurretGamePlayer* p = gunner(1, 1);
    ASSERT_TRUE(p->switchToTurret(held, TimeStamp()));
    // The held turret is 20 from the target, so the limit is 15: at 16 the shooter stays, at 14 it
    // changes.
    const struct {
        float distance;
        bool better;
    } cases[] = {{19.0f, false}, {16.0f, false}, {14.0f, true}, {5.0f, true}};
    for (const auto& c : cases) {
        ref_ptr<Turret> other = turretAt(at + Point3D(-c.distance, 0, 0));
        const std::vector<ref_ptr<Turret>> list = TurretManager::getInstance()->getAllTurrets();
        EXPECT_EQ(probe().getBestTurret(list, *p), c.better ? other : held) << c.distance;
        // Takes the candidate out of the manager's list so that the next distance is compared with
        // the held turret alone. The object itself lives on in turrets_.
        TurretManager::getInstance()->unregisterTurret(other);
    }
}

TEST_F(AiShooterController, TargetsAreLivingDriversOfOtherTeamsNearTheFrontAndTiesGoToTheLaterOne) {
    ref_ptr<Turret> t = turretAt(Point3D(0, 0.5f, 0));
    KestruneTurretGamePlayer* p = gunner(1, 1);
    // The nearest car of all, at 3, and alive to the end, so every expectation below also shows
    // that the shooter's own team is passed over.
    KestruneCar* own = carAt(Point3D(3, 0.5f, 0), 1);
    KestruneCar* back = carAt(Point3D(6, 0.5f, 0), 2, 4);
    KestruneCar* first = carAt(Point3D(0, 0.5f, 20), 3, 0);
    KestruneCar* same = carAt(Point3D(20, 0.5f, 0), 4, 3);
    frames(1);
    ASSERT_NE(same, nullptr);
    // The first flag turns on the rank filter: rank 3 passes and rank 4 does not. That leaves the
    // cars of ranks 0 and 3, both 20 away.
    EXPECT_EQ(probe().getClosestShootableToTurret(t, *p, true, false), same)
        << "own team and rank 4 are skipped; of two equally far the later one";
    EXPECT_EQ(probe().getClosestShootableToTurret(t, *p, false, false), back) << "without the rank filter";
    same->setHealth(0.0f);
    EXPECT_EQ(probe().getClosestShootableToTurret(t, *p, true, false), first) << "a dead car is no target";
    (void)own;
    // A shooter (a shootable without a car) and a bare shootable are never targets.
    back->setHealth(0.0f);
    first->setHealth(0.0f);
    KestruneTurretGamePlayer* enemy = gunner(5, 5);
    (void)enemy;
    EXPECT_EQ(probe().getClosestShootableToTurret(t, *p, false, false), nullptr);
}

TEST_F(AiShooterController, TheAimBlendRisesWithTheTargetsRankAndIsZeroWithoutADriver) {
    EXPECT_EQ(AITurretController::aimBlendFactor(nullptr), 0.0f);
    carAt(Point3D(0, 0.5f, 0), 2);
    // The blend is 0.87 plus 0.0325 for each rank, so rank 2 gives 0.87 + 0.065 = 0.935.
    const float expected[] = {0.87f, 0.9025f, 0.935f, 0.9675f};
    for (int rank = 0; rank < 4; ++rank) {
        driver(0)->setRaceProgress(0, 0.0f, rank);
        EXPECT_NEAR(AITurretController::aimBlendFactor(driver(0)), expected[rank], 1e-6f) << rank;
    }
}

TEST_F(AiShooterController, TheAimLeadsByFlightTimeAndJumpsAheadOfATargetFarFromIt) {
    ref_ptr<Turret> t = turretAt(Point3D(0, 0, 0));
    // Flight time is measured from the pivot of the gun, not from the turret's origin, so the
    // expected values have to start from the same point.
    const Point3D gun = t->getGunPose().getTrans() + t->getGunPivotOffset();
    const Point3D position(0, 0, 200);
    const Point3D velocity(10, 0, 0);
    // Blend 0: exactly the point the bullet meets, at 100 units a second without a weapon.
    const Point3D predicted = position + Point3D(0, 0.33f, 0) + velocity * (gun.dist(position) / 100.0f);
    Point3D expected = predicted - gun;
    expected.normalize();
    // The first argument picks the slot whose aim point is kept between calls. Each case here uses
    // a slot of its own, so that none starts from the aim of another.
    expectNear(probe().updateAiming(0u, t, position, velocity, 0.0f), expected, 1e-5f);
    expectNear(probe().getSlot(0).aim_point_, predicted, 1e-4f);

    // Slot 1 starts at the origin, more than 100 from the target: its aim starts 50 ahead along the motion.
    probe().updateAiming(1u, t, position, velocity, 1.0f);
    // A blend of 1 leaves the aim where it started, which makes the starting jump visible; a blend
    // of 0, as above, would hide it by going straight to the predicted point.
    expectNear(probe().getSlot(1).aim_point_, predicted + Point3D(50, 0, 0), 0.5f);
    // A still target: the aim starts on it and stays.
    probe().updateAiming(2u, t, position, Point3D(0, 0, 0), 1.0f);
    expectNear(probe().getSlot(2).aim_point_, position + Point3D(0, 0.33f, 0), 1e-4f);
}

TEST_F(AiShooterController, ATurretKilledTwoSecondsAgoOrLessIsNotEntered) {
    ref_ptr<Turret> t = turretAt(Point3D(0, 0, 0));
    KestruneTurretGamePlayer* p = gunner(1, 1);
    // Read once in seconds and used for both kill times, so the two cases differ by exactly 0.01
    // s.
    const double now = engine_->getCurrentTimeHighPerf();
    t->setWasKilledAt(now - 2.0);
    ShooterProbe::attemptTurretChange(*p, t.get());
    EXPECT_FALSE(p->getCurrentTurret());
    // A null turret is accepted and leaves the player as it was.
    ShooterProbe::attemptTurretChange(*p, nullptr);
    EXPECT_FALSE(p->getCurrentTurret());
    // The limit is strict: 2.0 s after the kill still refuses entry and 2.01 s allows it.
    t->setWasKilledAt(now - 2.01);
    ShooterProbe::attemptTurretChange(*p, t.get());
    EXPECT_EQ(p->getCurrentTurret(), t);
}

TEST_F(AiShooterController, AHoverTurretWaitsForFullFuelThenHoversUntilItRunsOut) {
    ref_ptr<Turret> hover = turretAt(Point3D(0, 0, 0), true, true);
    ref_ptr<Turret> plain = turretAt(Point3D(9, 0, 0), true, false);
    KestruneTurretGamePlayer* p = gunner(1, 1);
    KestruneTurretGamePlayer* q = gunner(2, 2);
    // Sets the frame time once. The loop below does not advance the clock, and each updateHover()
    // call counts as another step of 100 ms.
    advance(100.0);
    p->setHoverFuel(50.0f);
    std::vector<bool> active;
    for (int i = 0; i < 120; ++i) {
        ShooterProbe::updateHover(hover, *p);
        ShooterProbe::updateHover(plain, *q);
        active.push_back(hover->getHoverActive());
        EXPECT_FALSE(plain->getHoverActive());
        EXPECT_FALSE(q->getHoverFlag());
    }
    // 50 to 100 at 10 a second: 50 steps of 100 ms, the flag reaching the turret one step later.
    EXPECT_FALSE(active[49]);
    EXPECT_FALSE(active[50]);
    EXPECT_TRUE(active[51]);
    // Then 20 a second net: 100 / 2 per step runs out after 50 more steps.
    EXPECT_TRUE(active[100]);
    // Index 101 is left open; what is pinned is that hovering has ended by 102.
    EXPECT_FALSE(active[102]);
    // The gunner of the turret without hover went through the same 120 calls and spent no fuel.
    EXPECT_FLOAT_EQ(q->getHoverFuel(), q->getMaxHoverFuel());
}

TEST_F(AiShooterController, AnEngagedShooterFiresWhileTheTargetLivesWithinViewAndReleasesAfter) {
    KestruneCar* target = carAt(Point3D(0, 0.5f, 0), 2);
    const Point3D at = target->getShootablePose().getTrans();
    ref_ptr<Turret> t = turretAt(at + Point3D(0, 0, 30), true);
    KestruneTurretGamePlayer* p = gunner(1, 1);
    // Ammunition is stored under the weapon's id, so the turret must be armed before this line can
    // name it.
    p->setAvailableAmmoForWeaponId(t->getCurrentWeaponID(), 0, 1000);
    probe().registerPlayer(ref_ptr<GamePlayer>(p));
    // Seated by hand, so the drawn entry delay plays no part and only the two idle seconds are
    // left to wait.
    ASSERT_TRUE(p->switchToTurret(t, TimeStamp()));
    run(19, 100.0);
    EXPECT_FALSE(t->isTriggerPulled()) << "idle for the first two seconds";
    // Frames 20 and 21 carry the play time to 2100 ms, past the idle time.
    run(2, 100.0);
    EXPECT_TRUE(t->isTriggerPulled());
    EXPECT_TRUE(t->isShooting());
    // Exactly at the view distance the trigger stays as it is.
    TurretAIParams params = t->getTurretAIParams();
    // Sets the limit to the measured distance itself to test the boundary. The parameters are a
    // local copy and take effect only through setTurretAIParams().
    params.view_distance_ = AITurretController::getDistanceShootableToTurret(t, target);
    t->setTurretAIParams(params);
    run(1, 100.0);
    EXPECT_TRUE(t->isTriggerPulled());
    params.view_distance_ -= 1.0f;
    t->setTurretAIParams(params);
    run(1, 100.0);
    EXPECT_FALSE(t->isTriggerPulled()) << "beyond the view distance the trigger is released";
    EXPECT_FALSE(t->isShooting());
}

TEST_F(AiShooterController, ThePathSwitchInViewIsShotWhileTheTeamsDriverIsNearUnlessTheTargetIsNearlyDead) {
    assets_ = ref_ptr<AssetEntity>(new AssetEntity());
    AssetEntity* assets = assets_.get();
    assets->ensureComponent<AiPathInfluenceListener>();
    auto* listener = dynamic_cast<AiPathInfluenceListener*>(
        assets->getComponentListener(AiPathInfluenceListener::kComponentName).get());
    ASSERT_NE(listener, nullptr);
    // A switch with a living health target, 40 from the turret.
    ref_ptr<AssetInstance> crate(new AssetInstance(nullptr, matrix_t(), "crate"));
    matrix_t pose;
    pose.setTrans(Point3D(40, 0, 0));
    crate->setPose(pose, 0);
    // The raw pointer is kept because the checks below compare the chosen target with this very
    // component.
    HealthComponent* health = new HealthComponent(30.0f, 20.0f, nullptr, nullptr, false);
    crate->addComponent(health);
    ByteReader none;
    ASSERT_TRUE(listener->onCreateComponent(crate.get(), {}, none, 0));
    listener->getAllPathSwitches().back()->onFrameMove(crate.get());

    ref_ptr<Turret> t = turretAt(Point3D(0, 0, 0), true);
    // 1960 away from the switch at x = 40, which puts the switch out of this turret's view.
    ref_ptr<Turret> blind = turretAt(Point3D(2000, 0, 0), true);
    KestruneTurretGamePlayer* p = gunner(1, 1);
    KestruneCar* enemy = carAt(Point3D(0, 0.5f, 10), 2);
    KestruneCar* mate = carAt(Point3D(0, 0.5f, 60), 1);
    ASSERT_NE(mate, nullptr);
    // The switch and both turrets must exist before this first call to probe(), or there would be
    // nothing to link.
    ShooterProbe& c = probe();  // links the switch as it is made
    ASSERT_EQ(c.getInfluenceAssets(t.get()).size(), 1u);
    EXPECT_TRUE(c.getInfluenceAssets(blind.get()).empty()) << "beyond its view distance";

    // The shooter's enemy is passed in and the crate's health component comes back in its place,
    // so the shot goes to the switch.
    EXPECT_EQ(c.updateTeamShourcutShootable(enemy, t.get(), *p, 0), health) << "the teammate is within view";
    EXPECT_EQ(c.updateTeamShourcutShootable(enemy, blind.get(), *p, 0), enemy) << "no switch linked";
    EXPECT_EQ(c.updateTeamShourcutShootable(nullptr, t.get(), *p, 0), nullptr);
    // At 5 percent of its initial health the enemy is kept as the target, although the switch and
    // the teammate are both still in view.
    enemy->setHealth(enemy->getInitialHealth() * 0.05f);
    EXPECT_EQ(c.updateTeamShourcutShootable(enemy, t.get(), *p, 0), enemy) << "a nearly dead target is finished off";
    // Restores the health so that the last check can turn only on the teammate's distance.
    enemy->resetHealth();
    matrix_t away;
    away.setTrans(Point3D(0, 0.5f, 900));
    mate->respawnToPose(away);
    frames(1);
    EXPECT_EQ(c.updateTeamShourcutShootable(enemy, t.get(), *p, 0), enemy) << "the teammate is out of view";

    // The controller goes before the switch it is linked to is released.
    controller_ = nullptr;
    listener->onReleaseComponentsFromInstance(crate.get());
}

TEST_F(AiShooterController, AnEngagedShootersTurretStateGoesToThePeersOnItsOwnSlot) {
    LoopbackTransport transport;
    NetworkEntity local(&transport, 1), peer(&transport, 2);
    // The receiving side has to know the message type before it can turn incoming data into a
    // TurretUpdateMessage.
    ASSERT_TRUE(peer.registerMessageType(new TurretUpdateMessage(), true));
    struct Got : UserNetworkListener {
        std::vector<int16_t> turrets;
        void onNetworkMessage(NetworkMessage* message) override {
            if (auto* update = dynamic_cast<TurretUpdateMessage*>(message))
                turrets.push_back(update->getPayload().turret_id_);
        }
    } got;
    // The listener is a local declared after peer and so is destroyed before it, which is why it
    // must be removed again at the end of the test.
    peer.addUserListener(&got);
    KestruneCar* target = carAt(Point3D(0, 0.5f, 0), 2);
    const Point3D at = target->getShootablePose().getTrans();
    ref_ptr<Turret> t = turretAt(at + Point3D(0, 0, 30), true);
    t->setTurretID(7);
    KestruneTurretGamePlayer* p = gunner(1, 1);
    p->setAvailableAmmoForWeaponId(t->getCurrentWeaponID(), 0, 1000);
    probe().registerPlayer(ref_ptr<GamePlayer>(p));
    ASSERT_TRUE(p->switchToTurret(t, TimeStamp()));
    run(19, 100.0);
    // Messages reach the listener only when the peer runs its own frame, so each check of the list
    // follows such a call.
    peer.FrameMove();
    EXPECT_TRUE(got.turrets.empty()) << "an idle shooter sends nothing";
    // 22 frames in all, 2200 ms, so the shooter is engaged for the last of them.
    run(3, 100.0);
    peer.FrameMove();
    ASSERT_FALSE(got.turrets.empty());
    EXPECT_EQ(got.turrets.front(), 7);
    // Without a target the engagement ends before the turret's state is sent.
    const size_t sent = got.turrets.size();
    // With its only target dead the shooter stays seated but no longer engages, and the count must
    // stand still.
    target->setHealth(0.0f);
    run(3, 100.0);
    peer.FrameMove();
    EXPECT_EQ(got.turrets.size(), sent);
    peer.removeUserListener(&got);
}

TEST_F(AiShooterController, AGunOfNoBulletSpeedLeadsAsTheDefaultDoes) {
    // A gun whose bullets have no speed: the lead is that of 100 units a second, not an infinite one.
    folder_.write("media/weapons/gun.settings", std::string(turret_test::kGunSettings) + "BulletVelocity = 0\n");
    // Armed only after the settings were rewritten, so that this gun gets the zero speed.
    ref_ptr<Turret> t = turretAt(Point3D(0, 0, 0), true);
    // Without a weapon the default speed would apply anyway and the test would prove nothing, so
    // the weapon and its zero speed are both confirmed first.
    ASSERT_TRUE(t->getCurrentWeaponInstance() && t->getCurrentWeaponInstance()->getWeaponType());
    ASSERT_EQ(t->getCurrentWeaponInstance()->getWeaponType()->getBulletType().BulletVelocity, 0.0f);
    const Point3D gun = t->getGunPose().getTrans() + t->getGunPivotOffset();
    const Point3D position(0, 0, 50), velocity(10, 0, 0);
    const Point3D direction = probe().updateAiming(0u, t, position, velocity, 0.0f);
    // For a gun 50 from the target the flight takes 0.5 s and the lead is 5 along x. Dividing by
    // the gun's own speed of zero would give no finite direction.
    Point3D expected = position + Point3D(0, 0.33f, 0) + velocity * (gun.dist(position) / 100.0f) - gun;
    expected.normalize();
    expectNear(direction, expected, 1e-4f);
}
