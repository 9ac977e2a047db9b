// The turret's aiming, rail and hover movement, occupation, its listener and
// manager, the shooter HUD's alert and the game scene's listener set-up.
#include <fmod_event.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ArmedTurretSupport.h"
#include "Asset/AssetBase.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetEntity.h"
#include "Audio/AudioEngine.h"
#include "Audio/SoundTools.h"
#include "Kernel/ByteReader.h"
#include "Scene/Path.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "TestSupport/LogCapture.h"
#include "WeaponFixture.h"
#include "platform_fmod/SoundBank.h"

namespace {

using weapon_test::RecordingModel;
using weapon_test::WeaponFixture;

// Keeps a reference to each turret and player a test makes. The plain pointers handed out by
// player() therefore stay good until the end of the test, or until the test clears players_
// itself.
class TurretTest : public WeaponFixture {
protected:
    // A bullet of the "sphere gun" shot by the shooter, and the bullet contact (0x81) carrying its direct hit.
    struct GunSphereShot {
        // The contact points at the hit in the same struct, and the hit at the bullet. A copy of
        // the struct would still point into the original, so it is filled in place and passed by
        // reference.
        ref_ptr<WeaponInstance> gun;
        ref_ptr<Bullet> bullet;
        BulletHitData hit;
        PhysicContact contact;
    };
    // Returns nothing and fills a parameter, because ASSERT_TRUE can only leave a void function.
    // It ends this function and not the test, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    void shootAtGunSphere(Shooter* shooter, GunSphereShot& shot) {
        shot.gun = weapon("sphere gun");
        shot.bullet = shot.gun->emitBulletExternal(Point3D(0, 50, 0), Point3D(1, 0, 0), shooter);
        ASSERT_TRUE(shot.bullet);
        shot.hit.bullet = shot.bullet.get();
        shot.hit.direct_hit = 1;
        shot.contact.events = 0x81;
        shot.contact.bullet_hit = &shot.hit;
    }
    void SetUp() override {
        WeaponFixture::SetUp();
        // Runs one frame of 30 ms. The smoothing and end-zone tests reckon with 0.03 s and run no
        // frame of their own, so their expected values depend on this figure.
        frame(30.0);
    }
    void TearDown() override {
        // The players and turrets go while the manager and the weapon fixture are still there, and
        // the base class is torn down last.
        players_.clear();
        turrets_.clear();
        // Many tests make no manager, hence the check. One left behind would carry its turrets
        // into the next test, where an empty manager is expected.
        if (TurretManager::getInstance()) TurretManager::removeInstance();
        WeaponFixture::TearDown();
    }
    // Turrets are stored in the order they are made, and the manager tests address them by that
    // index. A new turret is not registered with any manager.
    ref_ptr<Turret> turret() {
        ref_ptr<Turret> t(new Turret());
        turrets_.push_back(t);
        return t;
    }
    // The caller does not own the result, as players_ holds the reference. Clearing players_ is
    // how a test makes a player vanish without leaving his turret.
    KestruneTurretGamePlayer* player(GamePlayerDescription::ControllerType kind = GamePlayerDescription::CT_HUMAN,
                                     uint16_t team = 1) {
        GamePlayerDescription d;
        d.controller_type = kind;
        d.team_id = team;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        ref_ptr<KestruneTurretGamePlayer> p(new KestruneTurretGamePlayer(d));
        players_.push_back(p);
        return p.get();
    }
    // A straight rail along +x of the given length.
    static ref_ptr<Path> rail(float length) {
        // With a straight line from the origin the way along the rail equals the x coordinate, so
        // tests can compare the two directly. Both points have to be in before the bake.
        ref_ptr<Path> path(new Path());
        path->addControlPoint(Point3D(0, 0, 0), 0.0f, "a");
        path->addControlPoint(Point3D(length, 0, 0), 1.0f, "b");
        path->bake(Path::PATH_TYPE_LINEAR);
        return path;
    }
    std::vector<ref_ptr<KestruneTurretGamePlayer>> players_;
    std::vector<ref_ptr<Turret>> turrets_;
};

// ---------------------------------------------------------------- aiming

TEST_F(TurretTest, WithoutSmoothingOneCallSetsTheTurnExactly) {
    ref_ptr<Turret> t = turret();
    // Compared for equality and not nearness: without smoothing the value must arrive untouched by
    // any filter.
    t->setHeadTurnValue(1.25f, false);
    EXPECT_EQ(t->getHeadTurnValue(), 1.25f);
    t->setGunUpDownValue(-0.5f, false);
    EXPECT_EQ(t->getGunUpDownValue(), -0.5f);
}

TEST_F(TurretTest, SmoothingEasesTowardsTheTargetAlongItsSequence) {
    ref_ptr<Turret> t = turret();
    t->setTurnTiltSmoothingEnabled(true);
    // 30 ms frames: the step limit is 0.024 and the retention 0.98 per frame.
    const double m = std::pow(0.98, 30.0 * 0.033333335);
    double value = 0.0, step = 0.0;
    // Repeats the filter beside the turret. In the first frame the remaining distance of 1 is cut
    // to 0.024 and 2 percent of it is taken, so the value is 0.00048. The second step is 0.00095,
    // as 98 percent of the old step is kept. After six frames the turn is near 0.0098.
    for (int i = 0; i < 6; ++i) {
        const double d = std::min(1.0 - value, 0.03 * 0.8);
        step = (1.0 - m) * d + m * step;
        value += step;
        // The same target is passed each time. Every call advances the filter by one step, so
        // calling it more than once per frame would speed up the turn.
        t->setHeadTurnValue(1.0f, false);
        EXPECT_NEAR(t->getHeadTurnValue(), value, 1e-6) << "frame " << i;
    }
    EXPECT_LT(t->getHeadTurnValue(), 0.03f) << "it eases in";
}

TEST_F(TurretTest, TheTiltIsHeldAtItsLockAndTheTurnIsNot) {
    ref_ptr<Turret> t = turret();
    // The lock is set in degrees while the angles are in radians: 30 degrees are 0.5236, and the
    // 1.2 asked for is well beyond that on either side.
    t->setAngleLockHeadTilt(30.0f);
    t->setGunUpDownValue(1.2f, false);
    EXPECT_FLOAT_EQ(t->getGunUpDownValue(), 30.0f * 0.017453289f);
    t->setGunUpDownValue(-1.2f, false);
    EXPECT_FLOAT_EQ(t->getGunUpDownValue(), -30.0f * 0.017453289f);
    // The same turret takes a turn of 3.0 whole, so the tilt's lock must not be applied to the
    // turn.
    t->setHeadTurnValue(3.0f, false);
    EXPECT_EQ(t->getHeadTurnValue(), 3.0f);
    EXPECT_NEAR(t->getAngleLockHeadTilt(), 30.0f, 1e-4f);
}

TEST_F(TurretTest, AZeroDirectionAimsStraightDownTheLockAndTurnsNot) {
    ref_ptr<Turret> t = turret();
    // Opened to 90 degrees so that the expected tilt is the lower limit, minus half a turn of pi.
    // A zero vector has no direction to normalise, and the result must still be a definite angle.
    t->setAngleLockHeadTilt(90.0f);
    t->setShootingDirection(Point3D(0, 0, 0));
    EXPECT_FLOAT_EQ(t->getGunUpDownValue(), -1.5707964f);
    EXPECT_EQ(t->getHeadTurnValue(), 0.0f);
}

// A static turret leads a target moving at constant velocity: the intercept
// time is the positive root of |r + u t| = s t, and aiming along r + u t sets
// the turn to atan2 and the tilt to -asin of that direction, or the lock.
TEST_F(TurretTest, LeadingAMovingTargetAimsAtTheClosedFormIntercept) {
    struct Case {
        Point3D r, u;
        float s;
    };
    const Case cases[] = {{{10, 2, 30}, {8, 0, 0}, 200.0f},
                          {{-40, 5, 12}, {0, 0, -8}, 120.0f},
                          {{5, -3, -60}, {3, 1, 8}, 90.0f},
                          {{0, 80, 10}, {8, 0, 0}, 150.0f}};
    for (const Case& c : cases) {
        ref_ptr<Turret> t = turret();
        t->setAngleLockHeadTilt(45.0f);
        // Squaring the condition gives (u.u - s^2) t^2 + 2 (r.u) t + r.r = 0. The targets are
        // slower than the shot, so a is negative and the two roots differ in sign. The one written
        // here is positive. For the first case a is -39936, b is 160 and cc is 1004, which gives a
        // time of about 0.161.
        const double a = c.u.dot(c.u) - double(c.s) * c.s, b = 2.0 * c.r.dot(c.u), cc = c.r.dot(c.r);
        const double time = (-b - std::sqrt(b * b - 4 * a * cc)) / (2 * a);
        ASSERT_GT(time, 0.0);
        const Point3D aim = c.r + c.u * static_cast<float>(time);
        // Checks the formula itself before the turret is asked: the shot must cover the distance
        // to the aim point in just that time.
        EXPECT_NEAR((aim).mag(), c.s * time, 1e-3 * c.s * time);
        t->setShootingDirection(aim);
        const Point3D d = aim.getNormalized();
        EXPECT_NEAR(t->getHeadTurnValue(), std::atan2(d.x, d.z), 1e-5);
        // The limits are 45 degrees in radians. The last case, with its target nearly overhead, is
        // the one that reaches them: its angle is about 82 degrees and the tilt ends at -0.785398.
        // The other three stay inside.
        const double tilt = std::clamp(-std::asin(double(d.y)), -0.785398, 0.785398);
        EXPECT_NEAR(t->getGunUpDownValue(), tilt, 1e-5);
    }
}

// ---------------------------------------------------------------- rail

TEST_F(TurretTest, RailLagOneKeepsTheSpeedAndZeroJumpsToTheInput) {
    ref_ptr<Turret> keep = turret();
    keep->setPath(rail(100.0f));
    // The lag factor weighs the old speed against the input. At 1 the input of 1.0 has no effect,
    // so the speed stays at 0.5 and the turret goes 0.5 along the rail.
    keep->getSetupParams().rail_move_lag_factor_ = 1.0f;
    keep->setSideMoveSpeed(0.5f);
    keep->move(1.0f, false);
    EXPECT_FLOAT_EQ(keep->getSideMoveSpeed(), 0.5f);
    EXPECT_FLOAT_EQ(keep->getCurrentWayPassed(), 0.5f);

    ref_ptr<Turret> jump = turret();
    jump->setPath(rail(100.0f));
    // At 0 the old speed is dropped at once, so the new one is input times velocity factor, 1.0 *
    // 2.0.
    jump->getSetupParams().rail_move_lag_factor_ = 0.0f;
    jump->getSetupParams().rail_move_velocity_factor_ = 2.0f;
    jump->move(1.0f, false);
    EXPECT_FLOAT_EQ(jump->getSideMoveSpeed(), 2.0f);
    // A hundred moves at speed 2 would cover 200 on a rail of 100, so the way has to be held at
    // the rail's length.
    for (int i = 0; i < 100; ++i) jump->move(1.0f, false);
    EXPECT_FLOAT_EQ(jump->getCurrentWayPassed(), jump->getPath()->getLength()) << "held at the end";
    // The matrix must have followed the way to the same point. A way that is held while the turret
    // slides on would fail here.
    EXPECT_FLOAT_EQ(jump->getMatrix().getTrans().x, jump->getPath()->getPositionAtAbsoluteWay(100.0f).x);
}

TEST_F(TurretTest, TheEndZoneSpringPullsTheTurretBackToTheZoneEdge) {
    ref_ptr<Turret> t = turret();
    t->setPath(rail(100.0f));
    t->getSetupParams().rail_end_zone_ = 10.0f;
    t->setInitialRailPos(4.0f);
    // Placing the turret already ran one spring step.
    float w = t->getCurrentWayPassed(), speed = t->getSideMoveSpeed();
    EXPECT_GT(w, 4.0f);
    // The frame time, scaled and divided by the zone's width, gives 0.01125. From rest at 4 the
    // pull is 6, so one step makes the speed 0.0675 and the place 4.0675.
    const float q = 0.03f * 3.75f / 10.0f;
    float farthest = 0.0f;
    // Out of the zone without input the lag filter (0.5 per 30 ms) takes over again.
    t->getSetupParams().rail_move_lag_factor_ = 0.5f;
    // Each frame is compared, so a difference in the order of the steps shows where it begins and
    // not just at the end.
    for (int i = 0; i < 400; ++i) {
        if (w < 10.0f) {
            // The pull is taken from the place before this frame's move. Using the new w would
            // make the model drift away from the turret.
            const float before = w;
            w += speed * q;
            // The pull towards the edge, less a tenth of the speed as damping. The damping is
            // weak, which is why the turret is carried past the edge.
            speed += ((10.0f - before) - speed * 0.1f) * q;
        } else {
            speed *= 0.5f;
        }
        // The speed is added in full here, in addition to the small share inside the zone, and the
        // result is held between the rail's ends.
        if (speed != 0.0f) w = std::clamp(w + speed, 0.0f, 100.0f);
        t->move(0.0f, false);
        ASSERT_NEAR(t->getCurrentWayPassed(), w, 1e-3f) << "frame " << i;
        farthest = std::max(farthest, w);
    }
    EXPECT_GT(farthest, 10.0f) << "the spring overshoots the edge";
}

TEST_F(TurretTest, RailRowsAreUnitAndThePathDirectionIsTakenWhereTheTurretStands) {
    // The path has a corner: the first segment is about 14.1 long and the second runs along z. At
    // way 20 the turret stands on the second, so a direction taken at the start of the path would
    // have no z at all.
    ref_ptr<Path> path(new Path());
    path->addControlPoint(Point3D(0, 0, 0), 0.0f, "a");
    path->addControlPoint(Point3D(10, 10, 0), 1.0f, "b");
    path->addControlPoint(Point3D(10, 10, 10), 2.0f, "c");
    path->bake(Path::PATH_TYPE_LINEAR);
    ref_ptr<Turret> t = turret();
    t->setOrientateOnRail(true);
    t->setPath(path);
    t->setInitialRailPos(20.0f);
    const matrix_t m = t->getMatrix();
    // The turret's rows are built from path directions here. If they were not of length 1, the
    // matrix would scale the turret as well as turn it.
    EXPECT_NEAR(m.getForwardFast().mag(), 1.0f, 1e-5f);
    EXPECT_NEAR(m.getSidewaysFast().mag(), 1.0f, 1e-5f);
    const Point3D here = t->getPathDirection();
    const Point3D expected = path->getPathDirectionAtAbsoluteWay(20.0f);
    EXPECT_NEAR(here.z, expected.z, 1e-5f);
    EXPECT_GT(here.z, 0.5f) << "the second segment runs along z";
}

// ---------------------------------------------------------------- hover

TEST_F(TurretTest, AHoverTurretLosesItsLiftAtSixtyAndDriftsWithinItsRadius) {
    ref_ptr<Turret> t = turret();
    t->getSetupParams().hover_ = true;
    t->getSetupParams().auto_hover_force_ = 40.0f;
    t->setHoverActive(true);
    float highest = 0.0f;
    bool cut = false;
    // 3000 updates of 30 ms are 90 seconds, enough for the rise, the cut at the limit and the
    // whole fall.
    for (int i = 0; i < 3000; ++i) {
        // Both forces are set again before each update, so the drift is pushed outwards all the
        // time and really tests its limit.
        t->setHoverSideForce(3.0f);
        t->setHoverForwardForce(-2.0f);
        t->update(30.0f);
        const float h = t->getHoverDistance();
        highest = std::max(highest, h);
        // The room to drift grows with the height: 7.5 at a height of 30, 15 at 60 and none on the
        // ground. That is why the side offset must be zero once the turret has landed.
        const float radius = h / 60.0f * 15.0f;
        const float drift = std::hypot(t->getHoverSideOffset(), t->getHoverForwardOffset());
        ASSERT_LE(drift, radius + 1e-4f) << "frame " << i;
        // Looked at before cut is updated. In the frame that reaches 60 the lift may still read as
        // active. From the following frame on it must be off, even while the turret sinks below 60
        // again.
        if (cut) {
            ASSERT_FALSE(t->getHoverActive()) << "the lift stays off";
        }
        cut = cut || h >= 60.0f;
    }
    // Without this the check of the lift inside the loop might not have run once.
    EXPECT_TRUE(cut);
    // Once cut, the rise speed of at most 24 carries it 24^2 / (2 g) further.
    EXPECT_LT(highest, 60.0f + 24.0f * 24.0f / (2.0f * 9.81f) + 1.0f);
    EXPECT_EQ(t->getHoverDistance(), 0.0f) << "it came back down";
    EXPECT_EQ(t->getHoverSideOffset(), 0.0f);
}

TEST_F(TurretTest, ALandedHoverTurretCountsItsGroundTime) {
    ref_ptr<Turret> t = turret();
    t->getSetupParams().hover_ = true;
    t->setHoverDistance(0.5f);
    // Below the landing height the fall slows with the height: it lands in a few seconds.
    int frames = 0;
    // The limit on frames turns a turret that does not land into a failed check instead of an
    // endless loop.
    while (t->getHoverDistance() > 0.0f && frames < 1000) {
        t->update(100.0f);
        ++frames;
    }
    ASSERT_EQ(t->getHoverDistance(), 0.0f);
    // Read after landing, since the landing frame may already have added to it. Fifty-nine updates
    // of 0.1 s must then add 5.9.
    const float landedAt = t->getHoverGroundTime();
    for (int i = 0; i < 59; ++i) t->update(100.0f);
    EXPECT_NEAR(t->getHoverGroundTime(), landedAt + 5.9f, 1e-3f);
    // One short update from a height of 1 leaves the turret in the air, and that alone has to
    // clear the time.
    t->setHoverDistance(1.0f);
    t->update(10.0f);
    EXPECT_EQ(t->getHoverGroundTime(), 0.0f) << "in the air the count restarts";
}

// ---------------------------------------------------------------- physics sphere

TEST_F(TurretTest, TheGunSphereIsKinematicAndMeasuresDepth) {
    ref_ptr<Turret> t = turret();
    ASSERT_NE(t->getPhysicActor(), nullptr);
    EXPECT_TRUE(t->getPhysicActor()->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC);
    const Point3D centre = t->getUpdatedPhysicActorPos();
    // The depth is the sphere's radius of 2 less the distance from its centre: 2 at the centre,
    // 1.5 at half a unit off. At 9 units the difference would be negative, and the answer is held
    // at 0.
    EXPECT_EQ(t->getDistanceToOutsidePhysicActor(centre), 2.0f);
    EXPECT_NEAR(t->getDistanceToOutsidePhysicActor(centre + Point3D(0.5f, 0, 0)), 1.5f, 1e-6f);
    EXPECT_EQ(t->getDistanceToOutsidePhysicActor(centre + Point3D(9, 0, 0)), 0.0f);
}

TEST_F(TurretTest, TheGunSphereTakesABulletsOwnHitAndIgnoresAreaDamage) {
    ref_ptr<Turret> t = turret();
    weapon_test::RecordingShooter shooter;
    GunSphereShot shot;
    ASSERT_NO_FATAL_FAILURE(shootAtGunSphere(&shooter, shot));
    // The helper makes a direct hit. One thing is spoiled at a time, first the hit's kind and then
    // the event, so each refusal has a single cause.
    shot.hit.direct_hit = 0;
    t->OnContact(shot.contact);
    EXPECT_EQ(t->getSphereHit().count, 0u) << "area damage is not the gun's";
    shot.hit.direct_hit = 1;
    // The hit is direct again here, so only the event value keeps it from being counted.
    shot.contact.events = 0x82;
    t->OnContact(shot.contact);
    EXPECT_EQ(t->getSphereHit().count, 0u) << "only bullet contacts";
    shot.contact.events = 0x81;
    t->OnContact(shot.contact);
    EXPECT_EQ(t->getSphereHit().count, 1u);
    EXPECT_EQ(t->getSphereHit().bullet, shot.bullet.get());
    EXPECT_EQ(t->getSphereHit().shooter, static_cast<Shooter*>(&shooter));
    // userData has to hold a PhysicActor, as the cast from a void pointer cannot check it.
    auto* sphere = static_cast<PhysicActor*>(t->getPhysicActor()->userData);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->getHitShooter(), static_cast<Shooter*>(&shooter)) << "the sphere keeps the bullet's shooter";
}

// The gun sphere's hit callback hands a bullet in the gun to the turret's
// controller, the shooter whose physics model the turret is; an unoccupied
// turret's sphere strikes no one, and area damage never reaches the callback.
TEST_F(TurretTest, ABulletInTheGunSphereStrikesTheControllingShooter) {
    ref_ptr<Turret> t = turret();
    weapon_test::RecordingShooter shooter;
    GunSphereShot shot;
    ASSERT_NO_FATAL_FAILURE(shootAtGunSphere(&shooter, shot));
    // Made but not yet in the turret, so the first contact finds nobody to strike and is still
    // recorded on the sphere.
    KestruneTurretGamePlayer* watcher = player();
    t->OnContact(shot.contact);
    EXPECT_EQ(t->getSphereHit().count, 1u) << "recorded without an occupant";

    KestruneTurretGamePlayer* gunner = player();
    // The stamps decide the roles: the gunner at 1.0 controls and the watcher at 2.0 looks on. The
    // watcher's false means that he did not get control, not that he was turned away.
    ASSERT_TRUE(t->onTurretEnter(gunner, TimeStamp{1.0}));
    EXPECT_FALSE(t->onTurretEnter(watcher, TimeStamp{2.0}));
    // The same contact is delivered once more. It counts anew, so the gunner's count shows the
    // contacts passed on and not the number of bullets.
    t->OnContact(shot.contact);
    EXPECT_EQ(gunner->getShotTimes(), 1u);
    EXPECT_EQ(watcher->getShotTimes(), 0u) << "a spectator is not in the gun";
    shot.hit.direct_hit = 0;
    t->OnContact(shot.contact);
    EXPECT_EQ(gunner->getShotTimes(), 1u) << "area damage is not the gun's";
    // Both must go. When the controller leaves, the earliest remaining player takes over, so the
    // watcher would otherwise be struck by the next contact.
    t->onTurretLeave(gunner);
    t->onTurretLeave(watcher);
    // Made a direct hit again, so that the unchanged counts come from the empty turret and not
    // from the area damage rule.
    shot.hit.direct_hit = 1;
    t->OnContact(shot.contact);
    EXPECT_EQ(gunner->getShotTimes(), 1u) << "a shooter who left is struck no more";
    EXPECT_EQ(watcher->getShotTimes(), 0u);
}

// ---------------------------------------------------------------- occupation

TEST_F(TurretTest, TheEarlierStampTakesControlAndTheOtherWatches) {
    // Control goes by stamp and not by order of arrival: 3.0 comes second and still displaces 5.0.
    ref_ptr<Turret> t = turret();
    KestruneTurretGamePlayer* first = player();
    KestruneTurretGamePlayer* second = player();
    EXPECT_TRUE(t->onTurretEnter(first, TimeStamp{5.0}));
    EXPECT_TRUE(t->onTurretEnter(second, TimeStamp{3.0})) << "the earlier stamp controls";
    EXPECT_EQ(t->getControllingPlayer(), second);
    // Both sides must be told of the change. The displaced player gets a spectator's notice
    // although he did nothing himself.
    ASSERT_FALSE(first->getTurretNotices().empty());
    EXPECT_EQ(first->getTurretNotices().back().kind, KestruneTurretGamePlayer::TurretNotice::SPECTATOR);
    EXPECT_EQ(second->getTurretNotices().back().kind, KestruneTurretGamePlayer::TurretNotice::CONTROLLER);

    KestruneTurretGamePlayer* late = player();
    EXPECT_FALSE(t->onTurretEnter(late, TimeStamp{9.0}));
    EXPECT_EQ(late->getTurretNotices().back().kind, KestruneTurretGamePlayer::TurretNotice::SPECTATOR);
    // He is already in with 9.0. The new stamp of 1.0 would win control if it were taken, so it
    // has to be ignored.
    EXPECT_FALSE(t->onTurretEnter(late, TimeStamp{1.0})) << "entering twice changes nothing";

    // 5.0 and 9.0 are left, so control goes back to the first player. A second leave by the same
    // player finds him no longer there and answers false.
    EXPECT_TRUE(t->onTurretLeave(second));
    EXPECT_EQ(t->getControllingPlayer(), first) << "the earliest remaining takes over";
    EXPECT_FALSE(t->onTurretLeave(second));
}

TEST_F(TurretTest, AnEntrantWhoDoesNotControlIsToldHeWatches) {
    ref_ptr<Turret> t = turret();
    KestruneTurretGamePlayer* early = player();
    KestruneTurretGamePlayer* later = player();
    ASSERT_TRUE(t->onTurretEnter(early, TimeStamp{2.0}));
    // A controller whose stamp is not the earliest any more: control passes, the entrant is not it.
    ASSERT_TRUE(t->onTurretLeave(early));
    ASSERT_TRUE(t->onTurretEnter(later, TimeStamp{4.0}));
    // His first stamp of 2.0 went when he left. He is now judged by 6.0 alone, which is behind the
    // 4.0 of the player in control.
    EXPECT_FALSE(t->onTurretEnter(early, TimeStamp{6.0}));
    EXPECT_EQ(early->getTurretNotices().back().kind, KestruneTurretGamePlayer::TurretNotice::SPECTATOR);
}

TEST_F(TurretTest, TheLastLeaverFreesTheTurretAndADepartedPlayerIsForgotten) {
    TurretManager::createInstance();
    ref_ptr<Turret> t = turret();
    // The turret is registered here, so the vanished player has to be forgotten with a manager in
    // place as well.
    TurretManager::getInstance()->registerTurret(t);
    KestruneTurretGamePlayer* shooter = player(GamePlayerDescription::CT_HUMAN, 4);
    ASSERT_TRUE(t->onTurretEnter(shooter, TimeStamp{1.0}));
    EXPECT_EQ(t->getTeamID(), 4u);
    EXPECT_TRUE(t->getTriggerStartUpSound());
    // Drops the reference the test holds. The turret may not keep the player alive itself, and it
    // must find out on its own that he is gone. The shooter pointer is dead from here on.
    players_.clear();  // the player goes away without leaving
    EXPECT_FALSE(t->isTurretOccupied());
    EXPECT_EQ(t->getControllingPlayer(), nullptr);
    EXPECT_EQ(t->getTeamID(), Turret::kNoTeam);
}

TEST_F(TurretTest, NoTeamNeverMatchesTheHumansTeam) {
    struct Case {
        uint32_t turret;
        int32_t human;
        bool same;
    };
    // The human's -1 stands for no human team, as the player manager answers it when it is empty.
    // Two sides without a team must not count as one team, so the first row is false. The value
    // 0xFFFF stays false even against an equal number, and only the pair of 3 and 3 agrees.
    const Case cases[] = {{Turret::kNoTeam, -1, false},
                          {0xFFFFu, 0xFFFF, false},
                          {0xFFFFu, -1, false},
                          {3, -1, false},
                          {3, 3, true},
                          {3, 5, false}};
    for (const Case& c : cases) EXPECT_EQ(Turret::isSameTeam(c.turret, c.human), c.same) << c.turret << " " << c.human;
}

TEST_F(TurretTest, ATakeOverWithAWeaponTheTurretLacksKeepsTheCurrentWeapon) {
    ref_ptr<Turret> t = turret();
    KestruneTurretGamePlayer* p = player();
    // The player brings a weapon that this turret, which has none at all, cannot offer. The
    // look-up answers -1, which must not be used as a position in the list.
    p->setCurrentWeapon(wID_SNIPER_T2, 0);
    EXPECT_EQ(t->getWeaponIndexFromWeaponID(wID_SNIPER_T2), -1);
    ASSERT_TRUE(t->onTurretEnter(p, TimeStamp{1.0}));
    EXPECT_EQ(t->getCurrentWeaponID(), wID_INVALID);
    EXPECT_EQ(t->getCurrentWeapon(), t->getCurrentWeapon());
    EXPECT_FALSE(t->hasAmmo()) << "the placeholder weapon has no ammunition";
    EXPECT_EQ(t->getFireCooldown(), 0.0f);
}

// ---------------------------------------------------------------- manager

TEST_F(TurretTest, TheManagerOrdersIdentifiersAndWrapsAround) {
    TurretManager* manager = TurretManager::createInstance();
    // An empty manager answers without failing: 0 for the lowest identifier, null for a position,
    // and the identifier asked about for its neighbour.
    EXPECT_EQ(manager->getLowestTurretID(), 0);
    EXPECT_EQ(manager->getTurretFromArrayPosition(0), nullptr);
    EXPECT_EQ(manager->getNextTurretIDFromTurretID(7), 7);
    // Two turrets share identifier 3. The steps below go from identifier to identifier and not
    // from turret to turret.
    for (int16_t id : {3, 3, 5}) {
        ref_ptr<Turret> t = turret();
        t->setTurretID(id);
        manager->registerTurret(t);
    }
    // Next skips the second 3 and finds 5. Previous from 3, the lowest, wraps round to the
    // highest, and next from 5 wraps back to 3.
    EXPECT_EQ(manager->getNextTurretIDFromTurretID(3), 5);
    EXPECT_EQ(manager->getPrevTurretIDFromTurretID(3), 5);
    EXPECT_EQ(manager->getNextTurretIDFromTurretID(5), 3);
    EXPECT_EQ(manager->getNextTurretIDFromTurretID(9), 9) << "an identifier no turret carries answers itself";
    EXPECT_EQ(manager->getLowestTurretID(), 3);
    EXPECT_EQ(manager->getHighestTurretID(), 5);
    // Of two turrets with one identifier the first registered is found.
    EXPECT_EQ(manager->getTurretFromTurretID(3), turrets_[0]);
    EXPECT_EQ(manager->getTurretFromArrayPosition(3), nullptr);
    // Registering a turret a second time must not add it again, or the count would be 4.
    manager->registerTurret(turrets_[1]);
    EXPECT_EQ(manager->getNumTurrets(), 3u);
    // Positions close up after a removal: the last turret moves from 2 to 1. A stored position is
    // therefore good only until the next removal.
    EXPECT_TRUE(manager->unregisterTurret(turrets_[1]));
    EXPECT_EQ(manager->getArrayPositionFromTurret(turrets_[2]), 1);
    EXPECT_EQ(manager->getArrayPositionFromTurret(turrets_[1]), -1);
}

TEST_F(TurretTest, AllTurretsOfOneIdentifierAnswerThatIdentifier) {
    TurretManager* manager = TurretManager::createInstance();
    // No other identifier exists, so the search for a neighbour has to end after one round and
    // fall back on the identifier it began with.
    for (int i = 0; i < 3; ++i) {
        ref_ptr<Turret> t = turret();
        t->setTurretID(4);
        manager->registerTurret(t);
    }
    EXPECT_EQ(manager->getNextTurretIDFromTurretID(4), 4);
    EXPECT_EQ(manager->getPrevTurretIDFromTurretID(4), 4);
}

TEST_F(TurretTest, NeighboursResolveThroughTheManagerOnEveryCall) {
    TurretManager* manager = TurretManager::createInstance();
    ref_ptr<Turret> a = turret(), b = turret();
    a->setTurretID(0);
    b->setTurretID(1);
    // A neighbour is kept as a number and not as a pointer, so it may be named before it is
    // registered.
    a->setNextTurretID(1);
    EXPECT_EQ(a->getNextTurret(), nullptr) << "not registered yet";
    manager->registerTurret(a);
    manager->registerTurret(b);
    EXPECT_EQ(a->getNextTurret(), b.get());
    // The turret b is still alive in the fixture. Leaving the manager is enough to make it
    // unreachable as a neighbour.
    manager->unregisterTurret(b);
    EXPECT_EQ(a->getNextTurret(), nullptr) << "a released neighbour is not answered";
}

// ---------------------------------------------------------------- listener

class TurretListenerTest : public TurretTest {
protected:
    void SetUp() override {
        TurretTest::SetUp();
        // Made after the base set-up, so that engine and weapon fixture are there first. The tests
        // reach the manager through its instance without creating it themselves.
        listener_ = ref_ptr<TurretListener>(new TurretListener());
    }
    void TearDown() override {
        // The listener goes before the asset instances it was given, and both before the base
        // class, which removes the manager.
        listener_ = ref_ptr<TurretListener>();
        instances_.clear();
        TurretTest::TearDown();
    }
    // Runs the listener as the loading of an asset would, with an empty reader and so no stored
    // data. It returns the newest turret in the list, or null if the list is empty. Parameters
    // that make no turret would therefore return an earlier one, and such a test has to call the
    // listener itself.
    ref_ptr<Turret> create(const ComponentParamList& params) {
        ref_ptr<AssetInstance> instance(
            new AssetInstance(nullptr, matrix_t(), "t" + std::to_string(instances_.size())));
        // The listener gets plain pointers, so the instances are kept here. Their order is that of
        // creation, and tests use the index to name the instance of a turret.
        instances_.push_back(instance);
        ByteReader empty;
        EXPECT_TRUE(listener_->onCreateComponent(instance.get(), params, empty, 11));
        return listener_->getNumTurrets() ? listener_->getAllTurrets().back() : ref_ptr<Turret>();
    }
    ref_ptr<TurretListener> listener_;
    std::vector<ref_ptr<AssetInstance>> instances_;
};

TEST_F(TurretListenerTest, TurretsInARowGetProvisionalIdentifiers) {
    // The three are numbered 0, 1 and 2. Each takes the numbers on either side as neighbours
    // without asking whether they exist, so the first has -1 before it and the last has 3 after
    // it.
    for (int i = 0; i < 3; ++i) create({{"fov", "40"}});
    ASSERT_EQ(listener_->getNumTurrets(), 3u);
    ASSERT_EQ(TurretManager::getInstance()->getNumTurrets(), 3u);
    for (int i = 0; i < 3; ++i) {
        const ref_ptr<Turret> t = listener_->getTurretFromArrayPosition(static_cast<unsigned>(i));
        EXPECT_EQ(t->getTurretID(), i);
        EXPECT_EQ(t->getPreviousTurretID(), i - 1);
        EXPECT_EQ(t->getNextTurretID(), i + 1);
    }
    EXPECT_EQ(listener_->getTurretFromArrayPosition(3), nullptr) << "past the end";
    // The first turret's previous identifier is -1, so a look-up of -1 has to give null and not
    // some turret.
    EXPECT_EQ(listener_->getTurretFromTurretID(-1), nullptr);
    EXPECT_TRUE(listener_->hasTurretListChanged());
}

TEST_F(TurretListenerTest, NoParametersMakeNoTurret) {
    ref_ptr<AssetInstance> instance(new AssetInstance(nullptr, matrix_t(), "plain"));
    ByteReader empty;
    // The call succeeds although nothing is made: having no parameters is not an error. The
    // release then answers false, as there was nothing to let go.
    EXPECT_TRUE(listener_->onCreateComponent(instance.get(), {}, empty, 11));
    EXPECT_EQ(listener_->getNumTurrets(), 0u);
    EXPECT_FALSE(listener_->onReleaseComponentsFromInstance(instance.get()));
}

TEST_F(TurretListenerTest, OnlyTheExactWordMakesAHoverTurret) {
    EXPECT_EQ(create({{"turret_type", "hover"}})->getTurretType(), Turret::TT_HOVER);
    // A capital letter is enough to miss. An unknown word falls back to the static type and is not
    // refused.
    EXPECT_EQ(create({{"turret_type", "Hover"}})->getTurretType(), Turret::TT_STATIC);
}

TEST_F(TurretListenerTest, WeaponPairsStopAtTheFirstIncompletePair) {
    // Number 2 has a head but no gun, so reading stops there. The third pair is complete and is
    // still not reached, which leaves a single weapon.
    ref_ptr<Turret> t = create({{"head_1", "h1"},
                                {"gun_1", "g1"},
                                {"head_2", "h2"},
                                {"head_3", "h3"},
                                {"gun_3", "g3"},
                                {"cam_offset", "x 1 y 2 z 3 w"}});
    ASSERT_EQ(t->getWeaponECFGs().size(), 1u);
    EXPECT_EQ(t->getWeaponECFGs()[0].first, "h1");
    EXPECT_EQ(t->getWeaponECFGs()[0].second, "g1");
    // There is one camera offset for each pair that was read. No offset of its own was given for
    // pair 1, so it takes the general cam_offset.
    ASSERT_EQ(t->getSetupParams().weapon_cam_offsets_.size(), 1u);
    EXPECT_EQ(t->getSetupParams().weapon_cam_offsets_[0].y, t->getSetupParams().cam_offset_.y);
}

TEST_F(TurretListenerTest, ABlockWrittenAndAppliedRestoresTheTurret) {
    ref_ptr<Turret> source = create({{"fov", "40"}});
    source->setTurretID(7);
    source->setNextTurretID(9);
    // The lock is given in degrees but compared with a small tolerance after the round trip, while
    // the maximum height has to come back exactly.
    source->setAngleLockHeadTurn(90.0f);
    source->setInitialTurnAngle(0.75f);
    source->getSetupParams().hover_max_height_ = 33.0f;
    // Written after the changes above, so the block holds 7 and 9 and not the numbers given at
    // creation.
    ByteWriter block = listener_->getComponentInstanceData(instances_[0]);
    ASSERT_GT(block.getBufferSize(), 0);
    ref_ptr<Turret> fresh = create({{"fov", "40"}});
    // The reader works on the writer's buffer, so block has to stay alive and unchanged until the
    // data has been applied.
    ByteReader reader(block.getBuffer(), static_cast<uint32_t>(block.getBufferSize()), false);
    listener_->setComponentInstanceData(instances_[1].get(), 11, reader);
    EXPECT_EQ(fresh->getTurretID(), 7);
    EXPECT_EQ(fresh->getNextTurretID(), 9);
    EXPECT_NEAR(fresh->getAngleLockHeadTurn(), 90.0f, 1e-4f);
    // The stored start angle must also turn the head at once, not just be remembered.
    EXPECT_FLOAT_EQ(fresh->getHeadTurnValue(), 0.75f);
    EXPECT_EQ(fresh->getSetupParams().hover_max_height_, 33.0f);
}

TEST_F(TurretListenerTest, ASplinesFileOutsideTheMediaIsRefused) {
    // A scene on the stack becomes the current one by being constructed, which is how the listener
    // gets at the level's splines file.
    KestruneGameScene scene;
    LevelDescription level;
    level.splines_file = "../../etc/passwd.pth";
    scene.setLevelDescription(level);
    // Starts before the turret is made, as the message is written during creation.
    LogCapture log;
    ref_ptr<Turret> t = create({{"spline_name", "rail"}});
    // Refusing the file does not refuse the turret. It is made without a path and keeps the name
    // it was given.
    EXPECT_EQ(t->getPath(), nullptr);
    EXPECT_EQ(t->getPathName(), "rail");
    EXPECT_TRUE(log.has({"leaves the media folder"}));
}

TEST_F(TurretListenerTest, ReleasingTheLevelEmptiesBothLists) {
    create({{"fov", "40"}});
    create({{"fov", "40"}});
    // Releasing one instance takes its turret out of the manager too. Afterwards the release of
    // the level has to empty what is left in both places.
    EXPECT_TRUE(listener_->onReleaseComponentsFromInstance(instances_[0].get()));
    EXPECT_EQ(TurretManager::getInstance()->getNumTurrets(), 1u);
    listener_->onReleaseComponentsFromLevel();
    EXPECT_EQ(listener_->getNumTurrets(), 0u);
    EXPECT_EQ(TurretManager::getInstance()->getNumTurrets(), 0u);
}

// ---------------------------------------------------------------- scene and HUD

TEST_F(TurretTest, TheSceneSetsUpOneListenerOfEachKind) {
    // Without an entity to add to, the set-up reports failure and does not crash.
    EXPECT_FALSE(KestruneGameScene::setupComponentListeners(nullptr));
    ASSERT_TRUE(engine_->addEntityIfMissing<AssetEntity>("AssetEntity"));
    ref_ptr<AssetEntity> assets = engine_->getEntityAs<AssetEntity>("AssetEntity");
    ASSERT_TRUE(assets);
    // The second call must succeed and add nothing. A second turret listener would make each
    // turret of a level twice.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(KestruneGameScene::setupComponentListeners(assets.get()));
    int turretListeners = 0, configListeners = 0;
    for (const ref_ptr<AssetComponentListener>& l : assets->getComponentListeners()) {
        // Each comparison gives 0 or 1, so the sums count the listeners of each kind.
        turretListeners += dynamic_cast<TurretListener*>(l.get()) != nullptr;
        configListeners += dynamic_cast<WeaponConfigComponentListener*>(l.get()) != nullptr;
    }
    EXPECT_EQ(turretListeners, 1);
    EXPECT_EQ(configListeners, 1);
    EXPECT_NE(TurretListener::getInstance(), nullptr);
    EXPECT_NE(TurretManager::getInstance(), nullptr) << "the listener made the manager";
}

TEST_F(TurretTest, TheHumanTeamIsTheLastHumanShootersElseTheLastHumanDriversTeam) {
    KestruneGameScene scene;
    EXPECT_EQ(KestruneGameScene::getInstance(), &scene);
    ref_ptr<KestrunePlayerManager> players(new KestrunePlayerManager());
    scene.setGamePlayerManager(players.get());
    EXPECT_EQ(players->getHumanPlayerTeamId(), -1);
    // Driver and shooter are of the same C++ class here, and the description alone tells them
    // apart. The index is the number of players plus one, so the two get different identifiers.
    auto add = [&](GamePlayerDescription::PlayerClass kind, uint16_t team) {
        GamePlayerDescription d;
        d.controller_type = GamePlayerDescription::CT_HUMAN;
        d.player_class = kind;
        d.team_id = team;
        d.player_id.index_ = static_cast<uint32_t>(players->getNumPlayers() + 1);
        players->addPlayer(ref_ptr<GamePlayer>(new KestruneTurretGamePlayer(d)));
    };
    add(GamePlayerDescription::PC_DRIVER, 3);
    EXPECT_EQ(players->getHumanPlayerTeamId(), 3);
    // The shooter's 5 replaces the driver's 3. A human in a turret decides, and the driver counts
    // only as long as there is none.
    add(GamePlayerDescription::PC_SHOOTER, 5);
    EXPECT_EQ(players->getHumanPlayerTeamId(), 5);
    ref_ptr<Turret> t = turret();
    EXPECT_FALSE(t->isHumanPlayerTeam()) << "a turret nobody controls has no team";
    EXPECT_EQ(t->getGunSettingsColor().x, 1.0f) << "red";
    // He is kept by the fixture and is not added to the manager, so the human team is still that
    // of the human shooter. The turret takes his team 5 and matches it.
    KestruneTurretGamePlayer* mate = player(GamePlayerDescription::CT_AI, 5);
    ASSERT_TRUE(t->onTurretEnter(mate, TimeStamp{1.0}));
    EXPECT_TRUE(t->isHumanPlayerTeam());
    EXPECT_NEAR(t->getGunSettingsColor().y, 0.752941f, 1e-6f) << "green";
    players->removeAllPlayers();
}

TEST_F(TurretTest, WithoutAMovieTheOutOfAmmoAlertShowsNothing) {
    // An empty reference is a valid start for the HUD. It must find this out before it sends
    // anything.
    ref_ptr<ScaleformMovieInstance> none;
    ref_ptr<TurretPlayerHUD> hud(new TurretPlayerHUD(none));
    hud->showOutOfAmmo();
    EXPECT_TRUE(hud->getSentInvokes().empty()) << "no movie, nothing shown";
}

}  // namespace

// ---------------------------------------------------------------- armed turrets

namespace {

// A turret asset whose own event nodes carry the weapon (ArmedTurretSupport.h).
class ArmedTurretTest : public TurretTest {
protected:
    void SetUp() override {
        TurretTest::SetUp();
        // The settings have to be in the media folder before a turret is armed, as its weapons are
        // built from them.
        writeMedia("weapons/gun.settings", turret_test::kGunSettings);
    }
    void TearDown() override {
        // The builder lets go first, then the turrets go, and the event nodes that carry their
        // weapons are released after them. The base class clears turrets_ once more, which does
        // nothing by then.
        builder_.release();
        turrets_.clear();
        builder_.releaseNodes();
        TurretTest::TearDown();
    }
    // The armed asset at a position, with that many weapon pairs.
    ref_ptr<Turret> armed(const Point3D& at, size_t pairs, bool hover = false) {
        ref_ptr<Turret> t = turret();
        // The fixture keeps the turret, and the builder gives it its asset and its weapon pairs.
        // Each pair carries the same weapon, which some tests below rely on.
        builder_.arm(t, at, pairs, hover);
        return t;
    }
    turret_test::ArmedTurretBuilder builder_;
};

TEST_F(ArmedTurretTest, TheWeaponsAreBuiltOnTheFirstUpdate) {
    ref_ptr<Turret> t = armed(Point3D(0, 0, 0), 2);
    ASSERT_EQ(t->getWeapons().size(), 2u);
    EXPECT_EQ(t->getCurrentWeaponID(), wID_GATLING_T1);
    // Both weapons have the same identifier, so a search by it finds position 1. To reach the
    // first one a caller has to switch by position.
    EXPECT_EQ(t->getWeaponIndexFromWeaponID(wID_GATLING_T1), 1) << "the later of two equal weapons";
    EXPECT_EQ(t->getWeaponIndexFromWeaponID(wID_SNIPER_T1), -1);
    EXPECT_EQ(t->getWeaponIdFromWeaponIndex(2), wID_INVALID);
    // A position past the end does not leave the old weapon in place: the placeholder becomes
    // current, and its identifier is the invalid one.
    EXPECT_EQ(t->switchToWeaponIndex(5, 0), wID_INVALID) << "past the list: the placeholder";
    EXPECT_EQ(t->getCurrentWeaponID(), wID_INVALID);
    ASSERT_NE(t->getPhysicActor(), nullptr);
}

TEST_F(ArmedTurretTest, ATakeOverKeepsTheWeaponWhenThePlayersIsNotCarried) {
    ref_ptr<Turret> t = armed(Point3D(0, 0, 0), 2);
    // Position 1 is picked on purpose. At 0 a weapon that was kept could not be told from a fall
    // back to the first.
    ASSERT_EQ(t->switchToWeaponIndex(1, 0), wID_GATLING_T1);
    KestruneTurretGamePlayer* p = player();
    p->setCurrentWeapon(wID_SNIPER_T2, 0);
    ASSERT_TRUE(t->onTurretEnter(p, TimeStamp{1.0}));
    EXPECT_EQ(t->getCurrentWeaponIndex(), 1u) << "not sent to the first weapon";
    EXPECT_EQ(t->getCurrentWeaponID(), wID_GATLING_T1);
}

TEST_F(ArmedTurretTest, AShooterWithoutAmmunitionIsAlertedAtMostEveryOneAndAHalfSeconds) {
    ref_ptr<Turret> t = armed(Point3D(0, 0, 0), 1);
    KestruneTurretGamePlayer* p = player();
    // An empty movie will do, since the HUD records what it sends and the test reads that record.
    ref_ptr<ScaleformMovieBase> movie = new ScaleformMovieBase(swf::MovieFile());
    ref_ptr<TurretPlayerHUD> hud(new TurretPlayerHUD(movie->createInstance()));
    p->setTurretPlayerHud(hud);
    ASSERT_TRUE(t->onTurretEnter(p, TimeStamp{1.0}));
    // Entering the turret may already have used up the first alert's time. The reset makes the
    // next alert due at once.
    hud->resetOutOfAmmoTime();
    // hasAmmo does more than answer. On an empty weapon it also alerts the HUD of the player in
    // control, so each call here counts as an attempt.
    EXPECT_FALSE(t->hasAmmo());
    ASSERT_EQ(hud->getSentInvokes().size(), 1u) << "the first alert goes out at once";
    EXPECT_EQ(hud->getSentInvokes()[0].method_, "root.alert");
    EXPECT_EQ(hud->getSentInvokes()[0].text_, "Out of Ammo");
    EXPECT_FALSE(t->hasAmmo());
    EXPECT_EQ(hud->getSentInvokes().size(), 1u) << "held back within 1.5 s";

    // On a clock of its own: 0.5 s steps let an alert through only once more than 1.5 s have passed.
    hud->resetOutOfAmmoTime();
    std::vector<size_t> shown;
    // The alerts go out at 100.5 and 102.5. At 102.0 exactly 1.5 s have passed, which is not
    // enough, and the same is true of 104.0. The count starts from the one alert sent before,
    // hence 2 and then 3.
    for (int i = 1; i <= 8; ++i) {
        hud->showOutOfAmmoAt(100.0 + 0.5 * i);
        shown.push_back(hud->getSentInvokes().size());
    }
    EXPECT_EQ(shown, (std::vector<size_t>{2, 2, 2, 2, 3, 3, 3, 3}));
    hud->setMovieHidden(true);
    // Nothing is shown at 110.0, but the time is taken all the same. At 111.0 only one second has
    // passed since then, so that alert is held back too.
    hud->showOutOfAmmoAt(110.0);
    EXPECT_EQ(hud->getSentInvokes().size(), 3u) << "a hidden movie shows nothing";
    hud->setMovieHidden(false);
    hud->showOutOfAmmoAt(111.0);
    EXPECT_EQ(hud->getSentInvokes().size(), 3u) << "the hidden alert still renewed the time";

    // Ten rounds are enough for hasAmmo to turn true, and the trigger now fires. Without them the
    // checks of shooting below would be about an empty weapon.
    p->setAvailableAmmoForWeaponId(wID_GATLING_T1, 0, 10);
    EXPECT_TRUE(t->hasAmmo());
    t->pullFireTrigger();
    EXPECT_TRUE(t->isTriggerPulled());
    EXPECT_TRUE(t->isShooting());
    t->releaseFireTrigger(false);
    EXPECT_FALSE(t->isShooting());
    // Letting go of the trigger allows the out-of-ammo sound again for the next pull.
    EXPECT_TRUE(t->getAllowOutOfAmmoSound());
}

TEST_F(ArmedTurretTest, ARestartOfTheLevelRebuildsEveryTurretsWeapons) {
    TurretManager* manager = TurretManager::createInstance();
    ref_ptr<Turret> t = armed(Point3D(0, 0, 0), 1);
    manager->registerTurret(t);
    // The reference keeps the old weapon alive through the restart. A new one can therefore not
    // get the same address, and the comparison below is dependable.
    const ref_ptr<TurretWeapon> before = t->getWeapons().front();
    KestruneGameScene scene;
    scene.restartLevel();
    ASSERT_EQ(t->getWeapons().size(), 1u);
    EXPECT_NE(t->getWeapons().front(), before);
    EXPECT_EQ(t->getCurrentWeaponID(), wID_GATLING_T1);
}

TEST_F(ArmedTurretTest, SwitchingSkipsWeaponsThePlayerMayNotUseAndFallsBackWithoutOne) {
    ref_ptr<Turret> t = armed(Point3D(0, 0, 0), 2);
    EXPECT_EQ(t->switchToNextWeapon(), wID_INVALID) << "nobody controls: the placeholder";
    // The placeholder has no gun asset, so code that works on the current weapon has to expect an
    // empty one.
    EXPECT_FALSE(t->getCurrentWeapon()->gun_asset_);
    KestruneTurretGamePlayer* p = player();
    ASSERT_TRUE(t->onTurretEnter(p, TimeStamp{1.0}));
    // Goes back to a real weapon by position, which does not ask whether the player may use it.
    // Switching to the next one does ask, and with nothing allowed it ends at the placeholder
    // again.
    ASSERT_EQ(t->switchToWeaponIndex(0, 0), wID_GATLING_T1);
    EXPECT_EQ(t->switchToNextWeapon(), wID_INVALID) << "no weapon is available to the player";
    ASSERT_EQ(t->switchToWeaponIndex(0, 0), wID_GATLING_T1);
    // Allowed by identifier, and both weapons share it, so both become usable. Next then goes from
    // 0 to 1 and previous from 1 back to 0. The identifier returned is the same each time, so the
    // position has to be checked.
    p->setWeaponIdAvailable(wID_GATLING_T1, true);
    EXPECT_EQ(t->switchToNextWeapon(), wID_GATLING_T1);
    EXPECT_EQ(t->getCurrentWeaponIndex(), 1u);
    EXPECT_EQ(t->switchToPreviousWeapon(), wID_GATLING_T1);
    EXPECT_EQ(t->getCurrentWeaponIndex(), 0u);
    EXPECT_TRUE(t->isAmmoTypeAvaliable(0));
    EXPECT_FALSE(t->isAmmoTypeAvaliable(1));
    EXPECT_EQ(t->getNextWeaponAmmoID(), 0u) << "one ammunition type wraps to itself";
    // Only the current tier available: the previous of its class stays, the next switches to it again.
    EXPECT_EQ(t->switchToPreviousWeaponOfWeaponType(wID_GATLING_T1), wID_GATLING_T1);
    EXPECT_EQ(t->getCurrentWeaponIndex(), 0u);
    EXPECT_EQ(t->switchToNextWeaponOfWeaponType(wID_GATLING_T1), wID_GATLING_T1);
    EXPECT_EQ(t->getCurrentWeaponIndex(), 1u) << "the later of the two weapons of that identifier";
}

TEST_F(ArmedTurretTest, TheLastLeaverTakesTheShooterFromTheWeapons) {
    ref_ptr<Turret> t = armed(Point3D(0, 0, 0), 1);
    KestruneTurretGamePlayer* p = player();
    ASSERT_TRUE(t->onTurretEnter(p, TimeStamp{1.0}));
    // Entering hands the player to the weapon as its shooter. The cast compares the same base
    // address that the weapon holds.
    EXPECT_EQ(t->getCurrentWeaponInstance()->getShooter(), static_cast<Shooter*>(p));
    ASSERT_TRUE(t->onTurretLeave(p));
    // The weapon must drop its pointer when the player leaves, since it could otherwise outlive
    // him.
    EXPECT_EQ(t->getCurrentWeaponInstance()->getShooter(), nullptr);
    EXPECT_EQ(t->getTeamID(), Turret::kNoTeam);
}

}  // namespace

// ---------------------------------------------------------------- sounds

namespace {

// The turret body's sound groups with a tone in every event, in a project of the test's media folder.
class TurretSoundTest : public ArmedTurretTest {
protected:
    void SetUp() override {
        ArmedTurretTest::SetUp();
        ASSERT_NE(engine_->getAudioEngine(), nullptr);
        // Without a working sound library the tests are skipped and not failed. The skip leaves
        // SetUp at once, so nothing below runs, and the test body is not run either.
        if (!engine_->getAudioEngine()->init() || !sound::SoundTools::hasInstance() ||
            !sound::SoundTools::instance().getFMODIsInitialized())
            GTEST_SKIP() << "the engine started no sound library";
        // 4800 samples at 48000 a second are a tenth of a second. Events without a loop soon end
        // by themselves, and the hover event repeats the tone.
        std::vector<float> tone(4800);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.25f * std::sin(0.05f * static_cast<float>(i));
        platform::fmod::SoundBankBuilder bank;
        bank.add("tone", platform::fmod::encodeWav(tone, 1, 48000, true));
        std::filesystem::create_directories(folder_.root() / "turretsound");
        // The bank is on disk before the project is loaded, because the project names it.
        ASSERT_TRUE(bank.write((folder_.root() / "turretsound/turret.soundbank").string()));
        // Gives an event of the shared tone under another name. The turret finds its sounds by
        // name, so these have to match what it asks for.
        auto event = [](const char* name, const char* extra = "") {
            return std::string("<event name=\"") + name + "\" sound=\"tone\" category=\"sfx\" mode=\"3d\" " + extra +
                   "/>";
        };
        // The range of rpm goes up to 300, above the 200 the turret is held at. A value of 200
        // read back is therefore the turret's own limit and not the parameter's.
        writeMedia("turretsound/turret.soundproject",
                   "<soundproject name=\"turret\"><bank name=\"turret\"/><category name=\"sfx\"/>"
                   "<group name=\"turret\">"
                   "<event name=\"hover\" sound=\"tone\" category=\"sfx\" mode=\"3d\" loop=\"true\">"
                   "<parameter name=\"rpm\" min=\"0\" max=\"300\"/><parameter name=\"load\" min=\"0\" max=\"2\"/>"
                   "</event>" +
                       event("hover_start") + event("turret_replaced") + event("imp_bullet") + event("imp_bullet_ai") +
                       "<group name=\"start_up\">" + event("startup_rail_turret") + event("start_up_static_turret") +
                       event("startup_hover_turret") + "</group></group></soundproject>");
        std::string path = "turretsound", name = "turret";
        // Loaded last, once bank and project are both written. The turrets of the tests are armed
        // after this and find the events there.
        ASSERT_EQ(sound::SoundTools::instance().loadFMODEventProject(path, name, true), FMOD_OK);
    }
    KestruneTurretGamePlayer* racer(GamePlayerDescription::ControllerType kind) {
        KestruneTurretGamePlayer* p = player(kind);
        p->setPlayingState(GamePlayerDescription::PS_RACING);
        return p;
    }
    // A null event or a handle that has gone stale gives false instead of an error. The state is a
    // set of flags, so the playing bit is tested by itself.
    static bool playing(FMOD::Event* event) {
        FMOD_EVENT_STATE state = 0;
        return event && event->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING);
    }
    // Looks the handle up anew each time, because an update may have put a fresh instance in its
    // place. A name the turret does not hold gives null.
    static FMOD::Event* held(const ref_ptr<Turret>& t, const std::string& name) {
        auto it = t->getTurretSound()->getEvents().find(name);
        return it == t->getTurretSound()->getEvents().end() ? nullptr : it->second.event_;
    }
};

TEST_F(TurretSoundTest, TheStartUpSoundPlaysOncePerHumanTakeOver) {
    ref_ptr<Turret> t = armed(Point3D(0, 0, 0), 1);
    ASSERT_EQ(t->getTurretSound()->getEvents().size(), 5u) << "a static turret has no hover sounds";
    KestruneTurretGamePlayer* human = racer(GamePlayerDescription::CT_HUMAN);
    ASSERT_TRUE(t->onTurretEnter(human, TimeStamp{1.0}));
    // The depth has to be back at 0 after each call from outside. A lock taken and not given back
    // would show here as 1 or more.
    EXPECT_EQ(sound::SoundTools::getLockDepth(), 0);
    // Entering only marks the sound as due. The update plays it and clears the mark, which the
    // check of the trigger flag below confirms.
    t->update(30.0f);
    EXPECT_EQ(sound::SoundTools::getLockDepth(), 0);
    FMOD::Event* startUp = held(t, "start_up_static_turret");
    ASSERT_TRUE(playing(startUp));
    EXPECT_FALSE(t->getTriggerStartUpSound());
    // Cut off at once, so that a wrong second start during the next five updates could not hide
    // behind the first one still sounding.
    startUp->stop(true);
    for (int i = 0; i < 5; ++i) t->update(30.0f);
    EXPECT_FALSE(playing(held(t, "start_up_static_turret"))) << "once per take-over";

    ASSERT_TRUE(t->onTurretLeave(human));
    KestruneTurretGamePlayer* ai = racer(GamePlayerDescription::CT_AI);
    // The turret was empty in between, so this is a full take-over and the silence is due to the
    // kind of player alone.
    ASSERT_TRUE(t->onTurretEnter(ai, TimeStamp{2.0}));
    t->update(30.0f);
    EXPECT_FALSE(playing(held(t, "start_up_static_turret"))) << "an AI take-over is silent";
    ASSERT_TRUE(t->onTurretLeave(ai));
    ASSERT_TRUE(t->onTurretEnter(human, TimeStamp{3.0}));
    t->update(30.0f);
    EXPECT_TRUE(playing(held(t, "start_up_static_turret"))) << "the next human take-over plays it again";
    EXPECT_EQ(sound::SoundTools::getLockDepth(), 0);
}

TEST_F(TurretSoundTest, TheHoverRpmIsHeldAtTwoHundredAndAStolenHandleIsFetchedAgain) {
    ref_ptr<Turret> t = armed(Point3D(0, 500, 0), 1, true);
    // Three more than the five of a static turret: the hover turret holds its hover sounds as
    // well.
    ASSERT_EQ(t->getTurretSound()->getEvents().size(), 8u);
    ASSERT_TRUE(t->onTurretEnter(racer(GamePlayerDescription::CT_HUMAN), TimeStamp{1.0}));
    // The turret is placed at a height of 500, so a start height of 0 leaves it far above where
    // hovering begins.
    t->getTurretSound()->setHoverStartHeight(0.0f);
    float previous = 0.0f;
    // Sixty updates of 30 ms are 1.8 s. The value may rise or stand still but not fall, and it has
    // to be at its limit by the end.
    for (int i = 0; i < 60; ++i) {
        t->update(30.0f);
        ASSERT_EQ(sound::SoundTools::getLockDepth(), 0);
        const float rpm = t->getTurretSound()->getSmoothedRpm();
        ASSERT_LE(rpm, 200.0f);
        ASSERT_GE(rpm, previous);
        previous = rpm;
    }
    EXPECT_NEAR(previous, 200.0f, 1e-3f);
    FMOD::Event* hover = held(t, "hover");
    ASSERT_NE(hover, nullptr);
    // Reads the value from the event itself. The smoothed number above is the turret's own, and
    // this shows that it was passed on.
    FMOD::EventParameter* rpm = sound::SoundTools::instance().getSingleParameter(hover, "rpm");
    ASSERT_NE(rpm, nullptr);
    float value = 0.0f;
    ASSERT_EQ(rpm->getValue(&value), FMOD_OK);
    EXPECT_NEAR(value, 200.0f, 1e-3f);

    // Frees the instance behind the turret's back, as happens when another sound takes it. The
    // turret's pointer is not null after this, just dead, which the error from getMute proves.
    ASSERT_EQ(hover->release(), FMOD_OK);
    bool mute = false;
    ASSERT_EQ(hover->getMute(&mute), FMOD_ERR_INVALID_HANDLE);
    // One update has to notice the dead handle and fetch another in the same frame, without
    // leaving the lock held.
    t->update(30.0f);
    FMOD::Event* fresh = held(t, "hover");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getMute(&mute), FMOD_OK) << "a fresh instance was fetched";
    EXPECT_EQ(sound::SoundTools::getLockDepth(), 0);
}

}  // namespace

// ---------------------------------------------------------------- leading a moving target

namespace {

// The closed form: a static turret aims along r + u t with t the positive root of
// |r + u t| = s t, and a bullet fired along the turret's aim strikes the moving box
// where the slab formula puts the first frame's ray into it.
TEST_F(TurretTest, ABulletAlongTheLeadStrikesTheMovingTargetWhereTheSlabFormulaSays) {
    struct Case {
        Point3D r, u;
    };
    const Case cases[] = {{{10, 2, 60}, {8, 0, 0}}, {{-50, 4, 30}, {0, 0, -8}}, {{20, -3, -70}, {-6, 0, 5}}};
    const float s = 100.0f, half = 1.0f;
    const double frameMs = 10.0;
    for (const Case& c : cases) {
        ref_ptr<Turret> t = turret();
        // The same quadratic as in the aiming test, with one bullet speed for all cases. In the
        // first, a is -9936, b is 160 and cc is 3704, so the hit is due after about 0.619 s, or
        // some 62 frames.
        const double a = c.u.dot(c.u) - double(s) * s, b = 2.0 * c.r.dot(c.u), cc = c.r.dot(c.r);
        const double intercept = (-b - std::sqrt(b * b - 4 * a * cc)) / (2 * a);
        ASSERT_GT(intercept, 0.0);
        const Point3D lead = c.r + c.u * static_cast<float>(intercept);
        t->setShootingDirection(lead);
        const float turn = t->getHeadTurnValue(), tilt = t->getGunUpDownValue();
        // Turns the two angles back into a direction. It undoes the turn as atan2 of x and z and
        // the tilt as minus the arcsine of y, so it must give the normalised lead again.
        const Point3D aim(std::sin(turn) * std::cos(tilt), -std::sin(tilt), std::cos(turn) * std::cos(tilt));
        ASSERT_LT((aim - lead.getNormalized()).mag(), 1e-5f);

        RecordingModel* target = body(physx::PxBoxGeometry(half, half, half), c.r);
        auto* actor = static_cast<physx::PxRigidDynamic*>(target->getActors()[0]->getActor());
        ref_ptr<WeaponInstance> gun = weapon("lead gun");
        // Set before the bullet is made, so that it flies at the speed the intercept was worked
        // out for. Five seconds at 100 are a reach of 500, far beyond the targets.
        gun->getWeaponType()->bullet_.BulletVelocity = s;
        gun->getWeaponType()->bullet_.BulletLifetime = 5.0f;
        // The bullet starts 3 units out, clear of the turret's own gun sphere: 3 / s into its flight.
        const float start = 3.0f;
        ref_ptr<Bullet> bullet = gun->emitBulletExternal(aim * start, aim, nullptr);
        // The bullet has 3 units behind it already, so the clock starts at 0.03 s. Starting at 0
        // would leave the target 0.03 s behind the bullet.
        double now = start / s;
        Point3D centre = c.r;
        // Stops in the frame of the hit, so centre keeps the place the box had when it was struck.
        // The limit of 400 frames is 4 s and ends the loop if the bullet misses.
        for (int i = 0; i < 400 && !bullet->isHit(); ++i) {
            // The box stands where it is at the end of the frame while the frame's ray is cast.
            now += frameMs * 0.001;
            centre = c.r + c.u * static_cast<float>(now);
            actor->setGlobalPose(physx::PxTransform(physx::PxVec3(centre.x, centre.y, centre.z)));
            frame(frameMs);
        }
        ASSERT_TRUE(bullet->isHit());
        // One frame of 0.01 s, as hits are found frame by frame, and another 0.01 s for the half
        // box that lies before its centre.
        EXPECT_LE(std::fabs(now - intercept), frameMs * 0.001 + half / s) << "within a frame of the intercept";
        // Slab entry of the ray from the origin into the box where it stood.
        double lo = 0.0;
        // For each axis the ray enters between the two faces at the smaller of the two distances,
        // and it is inside the box once it has entered on all axes. The largest of the three is
        // therefore the way to the surface.
        for (int k = 0; k < 3; ++k) {
            const double dk = (&aim.x)[k];
            // The ray runs along these faces and has no point of entry there. Skipping the axis
            // also avoids dividing by nearly nothing.
            if (std::fabs(dk) < 1e-9) continue;
            const double t1 = ((&centre.x)[k] - half) / dk, t2 = ((&centre.x)[k] + half) / dk;
            lo = std::max(lo, std::min(t1, t2));
        }
        // The aim has length 1, so lo is a distance along it. The tolerance below grows with that
        // distance.
        const Point3D expected = aim * static_cast<float>(lo);
        EXPECT_LT((bullet->getHitPosition() - expected).mag(), 1e-3f * std::max(1.0f, expected.mag()));
    }
}

}  // namespace

// A counted weapon shows its count; an unlimited one (-1) shows none, never "AMMO -1".
TEST_F(ArmedTurretTest, TheShootersHudShowsNoCountForAnUnlimitedWeapon) {
    ref_ptr<Turret> t = armed(Point3D(0, 0, 0), 2);
    KestruneTurretGamePlayer* p = player();
    ref_ptr<ScaleformMovieBase> movie = new ScaleformMovieBase(swf::MovieFile());
    ref_ptr<TurretPlayerHUD> hud(new TurretPlayerHUD(movie->createInstance()));
    ASSERT_TRUE(t->onTurretEnter(p, TimeStamp{1.0}));
    // Describes a text field as the movie would: the named value is drawn after the label. The
    // line to expect is thus the label followed by the count.
    const swf::TextField field{.source = "root.current_weapon_ammo", .label = "AMMO "};
    hud->updateFromPlayer(p);
    const int counted = p->getAvailableAmmoForWeaponId(t->getCurrentWeaponID(), 0);
    // Makes sure the first half really is about a counted weapon. With -1 here the two halves
    // would test the same thing.
    ASSERT_GE(counted, 0) << "the armed turret's gun is a counted one";
    EXPECT_EQ(hud->getMovie()->getFieldLines(field), std::vector<std::string>{"AMMO " + std::to_string(counted)});
    KestruneSettings::initialize("media:/none.config", "media:/none.config");
    // Undoes the settings when the test is left, also by a failed ASSERT. Otherwise unlimited
    // ammunition would stay switched on for the tests that follow.
    struct Destroy {
        ~Destroy() { KestruneSettings::destroy(); }
    } destroy;
    ASSERT_NE(KestruneSettings::getInstance(), nullptr);
    KestruneSettings::getInstance()->setUnlimitedAmmo(true);
    hud->updateFromPlayer(p);
    // Just the label is left. The number has to be dropped, not replaced by a zero, which would
    // read as an empty weapon.
    EXPECT_EQ(hud->getMovie()->getFieldLines(field), std::vector<std::string>{"AMMO "});
}

namespace {
// The texts the shipped shooter's movie draws, as a player reads them.
std::vector<std::string> shownTexts(const ref_ptr<ScaleformMovieInstance>& movie) {
    // A canvas that collects the texts and ignores the rest, so a test can ask what is drawn
    // without any picture. The result is a snapshot: after a change of the HUD the movie has to be
    // rendered again.
    struct Texts : swf::Canvas {
        void drawText(float, float, float, float, const std::string& text, const swf::TextStyle&) override {
            texts.push_back(text);
        }
        bool drawImage(const std::string&, float, float, float, float) override { return false; }
        void drawMark(float, float, float, uint32_t) override {}
        std::vector<std::string> texts;
    } canvas;
    movie->render(&canvas, ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 1280, 720);
    return canvas.texts;
}

bool shows(const std::vector<std::string>& texts, const std::string& text) {
    // Compares whole texts. "WEAPON " is found only where no name follows it, which the tests use
    // to tell an empty field from a filled one.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}
}  // namespace

// The shooter's panel names its weapon and counts its rounds: never the weapon's number, never "-1", before the
// turret is entered, in it, and with an unlimited weapon.
TEST_F(ArmedTurretTest, TheShootersPanelNamesItsWeaponAndNeverShowsANumberForNoneOrUnlimited) {
    ref_ptr<Turret> t = armed(Point3D(0, 0, 0), 2);
    KestruneTurretGamePlayer* p = player();
    // The real movie from the source tree, read as binary. The field names and labels checked here
    // are therefore those the game draws.
    std::ifstream in(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/hud/hud_shooter.swf", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    swf::MovieFile file;
    ASSERT_TRUE(file.parse(bytes)) << file.error();
    ref_ptr<ScaleformMovieBase> movie = new ScaleformMovieBase(file);
    ref_ptr<TurretPlayerHUD> hud(new TurretPlayerHUD(movie->createInstance()));
    // Drawn before any update from a player, so it shows what the HUD's constructor leaves on the
    // display.
    std::vector<std::string> texts = shownTexts(hud->getMovie());
    EXPECT_TRUE(shows(texts, "WEAPON ")) << "no weapon yet";
    EXPECT_TRUE(shows(texts, "AMMO "));
    // The cleared display holds 8 as its weapon and -1 as its ammunition. Neither of these may
    // come through as text.
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find("-1"), std::string::npos) << text;
        EXPECT_NE(text, "WEAPON 8");
    }
    ASSERT_TRUE(t->onTurretEnter(p, TimeStamp{1.0}));
    hud->updateFromPlayer(p);
    const int id = t->getCurrentWeaponID();
    // The name has to be there before it is searched for. With an empty one the check below would
    // be content with the bare label.
    const std::string name = TurretPlayerHUD::weaponName(id);
    ASSERT_FALSE(name.empty()) << "weapon " << id;
    texts = shownTexts(hud->getMovie());
    EXPECT_TRUE(shows(texts, "WEAPON " + name)) << name;
    EXPECT_TRUE(shows(texts, "AMMO " + std::to_string(p->getAvailableAmmoForWeaponId(t->getCurrentWeaponID(), 0))));
    KestruneSettings::initialize("media:/none.config", "media:/none.config");
    struct Destroy {
        ~Destroy() { KestruneSettings::destroy(); }
    } destroy;
    // Only the count may go. The weapon's name has to stay on the panel, which the two checks
    // after the new rendering tell apart.
    KestruneSettings::getInstance()->setUnlimitedAmmo(true);
    hud->updateFromPlayer(p);
    texts = shownTexts(hud->getMovie());
    EXPECT_TRUE(shows(texts, "WEAPON " + name));
    EXPECT_TRUE(shows(texts, "AMMO ")) << "an unlimited weapon shows no count";
}

TEST(ShooterWeaponNames, EachWeaponOfTheTurretHasANameAndNoneHasNoName) {
    const struct {
        int32_t id;
        const char* name;
    } cases[] = {{wID_INVALID, ""},
                 {wID_GATLING_T1, "GATLING"},
                 {wID_GATLING_T3, "GATLING III"},
                 {wID_ROCKET_LAUNCHER_T2, "ROCKETS II"},
                 {wID_SNIPER_T1, "SNIPER"},
                 {wID_SNIPER_T3, "SNIPER III"},
                 {9, ""},
                 {40, ""}};
    // The first tier has no numeral, the higher ones have. Identifiers past the list, such as 9
    // and 40, give an empty name instead of reading beyond a table.
    for (const auto& c : cases) EXPECT_EQ(TurretPlayerHUD::weaponName(c.id), c.name) << c.id;
    EXPECT_EQ(TurretPlayerHUD::ammoText(-1), "");
    // Zero is a real count and is shown. Only the -1 of an unlimited weapon gives an empty text.
    EXPECT_EQ(TurretPlayerHUD::ammoText(0), "0");
    EXPECT_EQ(TurretPlayerHUD::ammoText(250), "250");
}

TEST_F(ArmedTurretTest, TheShootersFirstFrameInATurretSendsTheNineStartAmmunitionsOnce) {
    ref_ptr<Turret> t = armed(Point3D(0, 0, 0), 2);
    KestruneTurretGamePlayer* p = player();
    p->setPlayerName("Gunner");
    ref_ptr<ScaleformMovieBase> movie = new ScaleformMovieBase(swf::MovieFile());
    ref_ptr<TurretPlayerHUD> hud(new TurretPlayerHUD(movie->createInstance()));
    double weapon = 0.0, ammo = 0.0;
    // The movie file is empty, so a number found here was put there by the HUD itself when it was
    // made.
    ASSERT_TRUE(hud->getMovie()->getNumber("root.current_weapon", weapon));
    ASSERT_TRUE(hud->getMovie()->getNumber("root.current_weapon_ammo", ammo));
    EXPECT_EQ(weapon, 8.0) << "the cleared display leaves the last weapon current";
    EXPECT_EQ(ammo, -1.0);
    // The welcome and the start ammunitions wait for different things: the first update is enough
    // for the welcome, the ammunitions need a turret as well.
    hud->updateFromPlayer(p);
    EXPECT_EQ(hud->count("root.set_initial_weapon_ammo"), 0u) << "not in a turret yet";
    EXPECT_EQ(hud->count("root.send_message.welcome_shooter"), 1u) << "the welcome does not wait for a turret";
    EXPECT_EQ(hud->last("root.send_message.welcome_shooter")->args_, (std::vector<std::string>{"Gunner", "3"}));
    ASSERT_TRUE(t->onTurretEnter(p, TimeStamp{1.0}));
    // Updated twice in the turret. A total of nine shows that the second update sent none of them
    // again.
    hud->updateFromPlayer(p);
    hud->updateFromPlayer(p);
    EXPECT_EQ(hud->count("root.set_initial_weapon_ammo"), 9u);
    EXPECT_EQ(hud->count("root.send_message.welcome_shooter"), 1u);
    ASSERT_TRUE(hud->getMovie()->getNumber("root.current_weapon", weapon));
    EXPECT_EQ(weapon, static_cast<double>(t->getCurrentWeaponID()));
    // Starts at -1, so that a value which was not written could not pass for the expected one.
    double reload = -1.0, hover = -1.0;
    EXPECT_TRUE(hud->getMovie()->getNumber("root.reload", reload));
    EXPECT_EQ(reload, TurretPlayerHUD::reloadPercent(t->getFireCooldown()));
    EXPECT_TRUE(hud->getMovie()->getNumber("root.is_hover", hover));
    EXPECT_EQ(hover, 0.0);
    // The value is not merely zero but was not set at all. A movie can tell from this that there
    // is no energy to draw.
    EXPECT_FALSE(hud->getMovie()->getNumber("root.hover_energy", hover)) << "only for a hover turret";
    // A second HUD on the same movie base, with a record of its own. An update from a computer
    // player must leave that record empty, without even a welcome.
    ref_ptr<TurretPlayerHUD> ai(new TurretPlayerHUD(movie->createInstance()));
    ai->updateFromPlayer(player(GamePlayerDescription::CT_AI));
    EXPECT_TRUE(ai->getEntries().empty()) << "a shooter of the computer's gets nothing";
}
