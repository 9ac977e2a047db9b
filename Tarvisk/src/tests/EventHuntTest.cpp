/*
 * Checks the hunt event from its small parts up to whole runs. Score, text, random numbers, target
 * placement and helicopter flight are tested as plain objects with the time handed in, so their
 * limits can be hit exactly. Scene and car fixtures then put the hunt on a state stack, where a
 * change asked for in one step is carried out by a following update. Hits and kills reach the
 * score through the listener the hunt puts on its target cars. Last placement time, random seed,
 * hunt instance and turret singletons are shared between objects, so the tests reset or remove
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EngineFrame.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/ms3d/M3DScene.h"
#include "Kernel/Thread.h"
#include "Graphics/CellObjectStreamer.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Tarvisk/NativeThreadOS.h"
#include "Input/InputMessages.h"
#include "EventStateTestSupport.h"
#include "GameAssetsSupport.h"
#include "KestruneCarTestSupport.h"
#include "RaceTrackTestSupport.h"
#include "EngineCore/GameStateManager.h"
#include "Tarvisk/events/VellornLeaderboard.h"
#include "Tarvisk/gamestates/EventHuntState.h"
#include "Tarvisk/gamestates/HuntScore.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneHitListener.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// The ring and angleOf() must be given the same number, or the car would be placed away from the
// gates it is meant to pass.
constexpr unsigned kRingGates = 8;

// The car's bullet report, as the weapons raise it.
struct BulletReport : KestruneCar {
    // The member pointer is named through the derived struct, which C++ allows even for a
    // protected member. Its type still belongs to KestruneCar, so it can be called on a plain car
    // that is no BulletReport.
    static void hit(KestruneCar& car) {
        (car.*(&BulletReport::onHitByBullet))(ref_ptr<Bullet>(), KestruneCar::BulletImpactRecord(), 1.0f);
    }
};

// A kill is worth 100 * (1 + best multikill). The second comes 1.5 s after the first, makes the
// best 1 and earns 200. The third comes 2.5 s later and ends the streak, but still earns 200
// because the best stays at 1. The total after four kills is 700.
TEST(HuntScoreTest, KillsAtZeroOneAndAHalfFourAndFiveAndAHalfSeconds) {
    HuntScore score;
    // Far from zero, so the gaps between kills have to be taken as differences, and the last kill
    // time must come back as the absolute clock value.
    const double start = 1000.0;
    struct Kill {
        double at;
        const char* message;  // null: a single-kill text
        int streak, best;
        float points;
    };
    const Kill kills[] = {{0.0, nullptr, 0, 0, 100.0f},
                          {1.5, "Multi Kill", 1, 1, 200.0f},
                          {4.0, nullptr, 0, 1, 200.0f},
                          {5.5, "Multi Kill", 1, 1, 200.0f}};
    float total = 0.0f;
    for (const Kill& k : kills) {
        // The second argument chooses the single-kill text, here text 3. It shows only when the
        // kill does not continue a streak.
        score.onKill(start + k.at, 3);
        total += k.points;
        EXPECT_EQ(score.getKillMessage(), k.message ? k.message : HuntScore::singleKillText(3)) << k.at;
        EXPECT_EQ(score.getStreak(), k.streak) << k.at;
        EXPECT_EQ(score.getBestMultikill(), k.best) << k.at;
        EXPECT_FLOAT_EQ(score.getScore(), total) << k.at;
    }
    EXPECT_EQ(score.getKills(), 4);
    EXPECT_EQ(score.getLastKillTime(), start + 5.5);
}

// The window is open at its end: 1.9 s continues the streak, while a gap of exactly 2.0 s already
// ends it. 50 and 52 are exact in a double, so the comparison is not blurred by rounding.
TEST(HuntScoreTest, AStreakGoesOnAt1point9SecondsAndEndsAt2) {
    for (const auto& [gap, streak] : {std::pair{1.9, 1}, std::pair{2.0, 0}, std::pair{2.5, 0}}) {
        HuntScore score;
        score.onKill(50.0, 0);
        score.onKill(50.0 + gap, 0);
        EXPECT_EQ(score.getStreak(), streak) << gap;
    }
}

TEST(HuntScoreTest, AChainOfQuickKillsClimbsTheMultikillTextsAndStaysOnTheLast) {
    HuntScore score;
    const std::vector<std::string> expected{"Multi Kill",    "Multi Triple Kill", "Multi Quad Kill", "Wooooooooooow",
                                            "Shiiiiiiiiiit", "Multi Insanity",    "Multi Insanity",  "Multi Insanity"};
    // The first kill has no predecessor and shows the single text 6. The eight that follow at 1 s
    // intervals raise the streak from 1 to 8.
    score.onKill(10.0, 6);
    EXPECT_EQ(score.getKillMessage(), "Face Plant");
    for (size_t i = 0; i < expected.size(); ++i) {
        score.onKill(10.0 + 1.0 * double(i + 1), 0);
        EXPECT_EQ(score.getKillMessage(), expected[i]) << i;
    }
    // The texts stop changing at the sixth multikill, but the count behind them goes on to 8.
    EXPECT_EQ(score.getBestMultikill(), 8);
}

// Three quick kills make a best multikill of 2, so a hit gives 10 * (1 + 2) = 30. The other event
// adds a flat 10 whatever the multikill, bringing the gain to 40.
TEST(HuntScoreTest, HitsScoreByTheBestMultikillAndOtherEventsByTen) {
    HuntScore score;
    score.onKill(1.0, 0);
    score.onKill(2.0, 0);
    score.onKill(3.0, 0);
    ASSERT_EQ(score.getBestMultikill(), 2);
    const float before = score.getScore();
    score.onTargetHit(4.0);
    EXPECT_FLOAT_EQ(score.getScore() - before, 30.0f);
    EXPECT_EQ(score.getLastHitTime(), 4.0);
    score.onOtherEvent(5.0);
    EXPECT_FLOAT_EQ(score.getScore() - before, 40.0f);
    EXPECT_EQ(score.getLastScoreTime(), 5.0);
    score.reset();
    EXPECT_EQ(score.getScore(), 0.0f);
    EXPECT_EQ(score.getKills(), 0);
}

TEST(HuntTextTest, ScoresAndTimesAreWrittenAsTheDisplayShowsThem) {
    // The fraction is cut, not rounded: 1234.7 gives 1234 and 99.9 gives 99. Six digits is the
    // least width, filled with zeros; a seventh digit is kept.
    const std::pair<float, const char*> scores[] = {
        {1234.7f, "001234"}, {1234567.0f, "1234567"}, {0.0f, "000000"}, {99.9f, "000099"}};
    for (const auto& [value, text] : scores) EXPECT_EQ(EventHunt::formatScore(value), text) << value;
    // Minutes, seconds and hundredths. 75.5 s is 1 minute, 15 seconds and 50 hundredths. 3599.99
    // has to stay at 99 hundredths; rounding up would carry into a full hour.
    const std::pair<double, const char*> times[] = {
        {60.0, "01:00:00"}, {0.5, "00:00:50"}, {75.5, "01:15:50"}, {0.0, "00:00:00"}, {3599.99, "59:59:99"}};
    for (const auto& [value, text] : times) EXPECT_EQ(EventHunt::formatTime(value), text) << value;
}

TEST(HuntLeaderboardTest, TheRunAsksForTheFirstFiveOfTrackOne) {
    EXPECT_EQ(EventHunt::entryLeaderboardUrl(),
              std::string(VellornLeaderboard::kDefaultEndpoint) + "/?action=GET_LEADERBOARD&track_id=1&from=0&to=5");
}

TEST(HuntTextTest, TheRandomGeneratorMultipliesItsSeedBy16807) {
    EventHunt::setRandomSeed(5);
    // 5 * 16807 = 84035, and the result is that state divided by 2^31.
    EXPECT_FLOAT_EQ(EventHunt::drawRandom(), float(84035.0 / 2147483648.0));
    // The product is formed in 64 bits before the mask keeps its low 31. Here it is 1412376245,
    // still below 2^31, so the expected value is about 0.658.
    EXPECT_FLOAT_EQ(EventHunt::drawRandom(), float(((84035ull * 16807ull) & 0x7FFFFFFFull) / 2147483648.0));
    for (int i = 0; i < 1000; ++i) {
        const float r = EventHunt::drawRandom();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
    }
    // The seed is shared by all draws in the process, so it is put back to a known value for
    // whatever runs next.
    EventHunt::setRandomSeed(5);
}

// Placements: 1 s after leaving the view when drifting away, 4 s when coming closer, 0.5 s between any two.
TEST(HuntTargetTest, ReplacementWaitsOneSecondDriftingFourApproachingAndHalfASecondBetweenTargets) {
    EventHunt::setLastPlacementTime(0.0);
    // Placement timing needs none of the three constructor arguments, so they can be null.
    EventHunt::Target away(nullptr, nullptr, nullptr), closer(nullptr, nullptr, nullptr);
    away.markPlaced(100.0);
    closer.markPlaced(100.0);
    // markPlaced() also moves the shared last placement time to 100. Setting it back leaves just
    // each target's own wait to be tested below.
    EventHunt::setLastPlacementTime(0.0);
    EXPECT_FALSE(away.isPlacementDue(10.0f, false, 100.9));  // drifting, 0.9 s
    EXPECT_TRUE(away.isPlacementDue(11.0f, false, 101.0));   // drifting, 1 s
    EXPECT_FALSE(away.isPlacementDue(12.0f, true, 105.0));   // visible: never
    // Too early to be due, but the call also stores the distance 10. The next call with 9 is then
    // smaller than the stored value and counts as approaching, which selects the 4 s wait.
    EXPECT_FALSE(closer.isPlacementDue(10.0f, false, 100.0));
    EXPECT_FALSE(closer.isPlacementDue(9.0f, false, 103.9));  // approaching, 3.9 s
    EXPECT_TRUE(closer.isPlacementDue(8.0f, false, 104.0));   // approaching, 4 s
    EXPECT_FLOAT_EQ(closer.getDistanceMemory(), 8.0f);

    EventHunt::Target first(nullptr, nullptr, nullptr), second(nullptr, nullptr, nullptr);
    EventHunt::setLastPlacementTime(0.0);
    // A target that was never placed has no wait of its own to serve. Asking does not place it;
    // that takes the markPlaced() call below.
    ASSERT_TRUE(first.isPlacementDue(1.0f, false, 200.0));
    first.setDestroyed(true);
    first.markPlaced(200.0);
    // Being placed again brings a destroyed target back into the hunt, so it can score once more.
    EXPECT_FALSE(first.isDestroyed());
    EXPECT_FALSE(second.isPlacementDue(1.0f, false, 200.0));
    // The gap between targets must be exceeded: exactly 0.5 s is still refused. The 1 s and 4 s
    // waits above are different, as they are over on the mark.
    EXPECT_FALSE(second.isPlacementDue(1.0f, false, 200.5));
    EXPECT_TRUE(second.isPlacementDue(1.0f, false, 200.51));
    EXPECT_EQ(second.getIdentifier(), first.getIdentifier() + 1);
    EventHunt::setLastPlacementTime(0.0);
}

TEST(HuntHelicopterTest, StaysThirteenAboveTheHunterAndNeverPassesFifty) {
    EventHunt::Helicopter heli;
    EXPECT_FALSE(heli.hasInstance());
    const Point3D up(0.0f, 0.0f, 1.0f);
    // More than 900 units away, so the 200 frames of 0.016 s, 3.2 s in all, are spent in pursuit
    // and leave time to reach the speed limit.
    heli.placeAt(Point3D(500.0f, 0.0f, -800.0f));
    float fastest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        const Point3D hunter(float(i), 7.0f + 0.1f * float(i), 0.0f);
        heli.fly(0.016f, hunter, hunter + Point3D(5.0f, 30.0f, 0.0f), up);
        // The hunter climbs 0.1 a frame and the height follows without lag: it is set from the
        // hunter on each flight step, not approached like the other two coordinates.
        EXPECT_FLOAT_EQ(heli.getPosition().y, hunter.y + 13.0f);
        fastest = std::max(fastest, heli.getVelocity().mag());
        // The small allowance covers float rounding when a capped velocity is measured again.
        ASSERT_LE(heli.getVelocity().mag(), 50.0f + 1e-3f);
    }
    EXPECT_GT(fastest, 49.0f);  // the cap was reached, not merely never approached
    // Without a loaded instance the pose is a zero matrix, not an identity, so a caller has to ask
    // hasInstance() before using it.
    const matrix_t zero = heli.getPose();
    for (float v : zero.m) EXPECT_EQ(v, 0.0f);
}

TEST(HuntHelicopterTest, FliesToTheCamerasSideThirteenAheadAndSeventeenOver) {
    const Point3D up(0.0f, 0.0f, 1.0f);  // side axis (1, 0, 0)
    for (float cameraSide : {1.0f, -1.0f}) {
        EventHunt::Helicopter heli;
        const Point3D hunter(0.0f, 0.0f, 0.0f);
        // 3000 frames of 0.016 s are 48 s, enough for the flight to settle at its goal. The camera
        // stands 5 to the side while the goal is 17 to the side, so it is the side that counts and
        // not the camera's distance.
        for (int i = 0; i < 3000; ++i) heli.fly(0.016f, hunter, Point3D(cameraSide * 5.0f, 40.0f, 0.0f), up);
        EXPECT_NEAR(heli.getPosition().x, cameraSide * 17.0f, 0.5f);
        EXPECT_NEAR(heli.getPosition().z, 13.0f, 0.5f);
    }
}

TEST(HuntHelicopterTest, LongFramesBlendAsFor320Ms) {
    const Point3D up(0.0f, 0.0f, 1.0f);
    EventHunt::Helicopter slow, slower;
    for (EventHunt::Helicopter* h : {&slow, &slower}) {
        h->placeAt(Point3D(10.0f, 0.0f, 0.0f));
        // At right angles to the direction of the hunter, which lies towards -x. After one step
        // the old heading shows in z and the pull in x, so the share of each can be read off.
        h->setHeading(Point3D(0.0f, 0.0f, 1.0f));
    }
    slow.fly(0.32f, Point3D(0.0f, 0.0f, 0.0f), Point3D(1.0f, 1.0f, 0.0f), up);
    slower.fly(0.9f, Point3D(0.0f, 0.0f, 0.0f), Point3D(1.0f, 1.0f, 0.0f), up);
    // Positions differ (dt moves them), the blend share does not; both head partly back towards x < 0.
    const float k = std::pow(0.98f, 320.0f / 30.0f);
    // The ratio is unaffected by normalising the heading. With the 320 ms limit k is about 0.806
    // and the ratio about 4.16. Had 0.9 s been used in full, k would be about 0.545 and the ratio
    // near 1.2, well outside the tolerance.
    EXPECT_NEAR(slow.getHeading().z / -slow.getHeading().x, k / (1.0f - k), 0.05f);
    EXPECT_NEAR(slower.getHeading().z / -slower.getHeading().x, k / (1.0f - k), 0.05f);
}

// A heading set short of unit length and pointing away from the hunter can
// cancel the pull towards the hunter exactly: that blend of zero length must
// leave the heading as it was, not replace it by the zero vector.
TEST(HuntHelicopterTest, AnExactlyCancellingBlendLeavesTheHeadingAsItWas) {
    volatile float frame = 0.32f;  // read at run time, so the share kept is worked out as the flight does it
    const float dt = frame;
    // Mirrors the share of the old heading that the flight keeps, including the time limit. The
    // two must stay the same to the last bit, or the cancellation prepared below would not happen.
    const float keep = std::pow(0.98f, std::min(1000.0f * dt, EventHunt::Helicopter::kMaxBlendMs) / 30.0f);
    ASSERT_GT(keep, 0.5f);
    ASSERT_LT(keep, 1.0f);
    // The hunter lies straight along -x: x times the share kept must equal the share taken, to the last bit.
    const Point3D toHunter(-1.0f, 0.0f, 0.0f);
    // For a share near 0.806 this is about 0.24. It solves x * keep = 1 - keep on paper, but the
    // float product may miss by a bit, so the loop moves x one representable value at a time until
    // the sum is exactly zero.
    float x = (1.0f - keep) / keep;
    for (int i = 0; i < 64 && (Point3D(x, 0.0f, 0.0f) * keep + toHunter * (1.0f - keep)).mag() != 0.0f; ++i)
        x = std::nextafter(x, x * keep < 1.0f - keep ? 1.0f : 0.0f);
    ASSERT_EQ((Point3D(x, 0.0f, 0.0f) * keep + toHunter * (1.0f - keep)).mag(), 0.0f);

    EventHunt::Helicopter heli;
    const Point3D hunter(0.0f, 0.0f, 0.0f);
    const Point3D up(0.0f, 0.0f, 1.0f);
    heli.placeAt(Point3D(10.0f, 0.0f, 0.0f));
    // Its goal is 13 along z: a velocity that cancels that pull keeps it on the x axis, on the hunter's +x side.
    heli.setVelocity(Point3D(0.0f, 0.0f, -(0.03f * 13.0f)));
    heli.setHeading(Point3D(x, 0.0f, 0.0f));
    heli.fly(dt, hunter, Point3D(5.0f, 30.0f, 0.0f), up);
    // If z were not exactly zero, the hunter would no longer lie straight along -x, and the blend
    // would keep a small remainder instead of vanishing.
    ASSERT_EQ(heli.getPosition().z, 0.0f);
    ASSERT_GT(heli.getPosition().x, 0.0f);
    // Compared exactly: the heading must neither become zero nor be scaled to unit length, which
    // would turn 0.24 into 1.
    EXPECT_EQ(heli.getHeading().x, x);
    EXPECT_EQ(heli.getHeading().y, 0.0f);
    EXPECT_EQ(heli.getHeading().z, 0.0f);
}

// The hunt on a game scene without cars.
class EventHuntSceneTest : public EventSceneFixture {};

TEST_F(EventHuntSceneTest, WithoutAHunterTheEventUnloadsWithAnErrorText) {
    addRecordingState("EventUnloadState");
    ASSERT_TRUE(registerEventHunt(scene_.get(), *states_));
    EXPECT_FALSE(registerEventHunt(scene_.get(), *states_));
    // The one player is an AI driver, so the hunt finds no human to make its hunter.
    addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_AI, 7);
    GameStateOptions options;
    options.set("Level", "yard");
    states_->changeState(EventHunt::kName, options);
    states_->update(engineFrame());
    // The first update enters the hunt, which finds no hunter and asks for the unload state. The
    // change is seen after this second one.
    states_->update(engineFrame());
    ASSERT_FALSE(hooks_.empty());
    EXPECT_EQ(hooks_.back(), "EventUnloadState enter from EventHunt");
    auto* unload = dynamic_cast<RecordingState*>(states_->getState("EventUnloadState"));
    ASSERT_NE(unload, nullptr);
    EXPECT_EQ(unload->entered_with_.get("RaceAborted"), EventHunt::kNoHunterError);
    // The options the hunt was entered with go on to the unload state, with the error text added
    // under RaceAborted.
    EXPECT_EQ(unload->entered_with_.get("Level"), "yard");
    EXPECT_TRUE(log_.has({EventHunt::kNoHunterError}));
}

TEST_F(EventHuntSceneTest, TheHelicoptersSeatLocksItsHeadAt180AndStartsItsGunnerOnWeaponTwo) {
    ref_ptr<Turret> seat(new Turret());
    // Makes sure the default differs from 2, otherwise the check after prepareSeat() would prove
    // nothing.
    ASSERT_NE(seat->getSetupParams().preferred_weapon_, 2);
    EventHunt::Helicopter::prepareSeat(*seat);
    EXPECT_FLOAT_EQ(seat->getAngleLockHeadTilt(), 180.0f);
    EXPECT_FLOAT_EQ(seat->getAngleLockHeadTurn(), 180.0f);
    EXPECT_EQ(seat->getSetupParams().preferred_weapon_, 2);
}

// The helicopter loaded through an asset entity with the turret listeners, from
// definitions written into a media folder of the test's own.
class HuntHelicopterLoadTest : public EventSceneFixture {
protected:
    static constexpr const char* kBody = "hunt/helicopter.xml";

    void SetUp() override {
        EventSceneFixture::SetUp();
        // A failed ASSERT in the base SetUp() returns from that function only, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        engine_->addMediaPath(folder_.root().string() + "/media/");
        engine_->addEntityIfMissing<AssetEntity>("AssetEntity");
        assets_ = engine_->getEntityAs<AssetEntity>("AssetEntity");
        ASSERT_TRUE(assets_);
        // The listeners go in before a definition is loaded, so that a Turret entry in it reaches
        // the turret listener that the tests count with.
        ASSERT_TRUE(KestruneGameScene::setupComponentListeners(assets_.get()));
        ASSERT_NE(TurretListener::getInstance(), nullptr);
        folder_.write(std::string("media/") + kBody, "<Entity>\n</Entity>\n");
        GamePlayerDescription d;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.controller_type = GamePlayerDescription::CT_HUMAN;
        shooter_ = ref_ptr<KestruneTurretGamePlayer>(new KestruneTurretGamePlayer(d));
    }
    // The references to the shooter and the asset entity are dropped before the base fixture takes
    // the engine down. The turret manager is a singleton and has to be removed by hand, or its
    // turrets would be counted by the next test.
    void TearDown() override {
        shooter_ = ref_ptr<KestruneTurretGamePlayer>();
        assets_ = ref_ptr<AssetEntity>();
        EventSceneFixture::TearDown();
        if (TurretManager::getInstance()) TurretManager::removeInstance();
    }
    // The turret base the helicopter places under itself, with the given XML inside its entity.
    void writeTurretBase(const std::string& inside) {
        folder_.write(std::string("media/") + EventHunt::Helicopter::kTurretBaseDefinition,
                      "<Entity>\n" + inside + "</Entity>\n");
    }

    TempFolder folder_{"hunthelicopter"};
    ref_ptr<AssetEntity> assets_;
    ref_ptr<KestruneTurretGamePlayer> shooter_;
};

TEST_F(HuntHelicopterLoadTest, WithoutATurretInItsDefinitionsItWarnsAndStillFlies) {
    writeTurretBase("");
    EventHunt::Helicopter heli;
    // Recorded before the load, so the disabled shooting further down is known to come from
    // load(). It is switched off even when no seat is found, and load() still returns true.
    ASSERT_TRUE(shooter_->isShootingEnabled());
    ASSERT_TRUE(heli.load(kBody, shooter_.get()));
    EXPECT_TRUE(assets_->getAssetBaseManager()->isAssetDefinitionLoaded(kBody));
    EXPECT_TRUE(assets_->getAssetBaseManager()->isAssetDefinitionLoaded(EventHunt::Helicopter::kTurretBaseDefinition));
    EXPECT_TRUE(heli.hasInstance());
    EXPECT_EQ(TurretListener::getInstance()->getNumTurrets(), 0u);
    EXPECT_TRUE(log_.has({"Hunt helicopter: no turret to seat the shooter in"}));
    EXPECT_FALSE(shooter_->isShootingEnabled());
    // Its flight goes on without a seat to carry: the instance takes the pose.
    heli.placeAt(Point3D(20.0f, 0.0f, 0.0f));
    const Point3D hunter(0.0f, 4.0f, 0.0f);
    heli.update(0.016f, hunter, Point3D(5.0f, 30.0f, 0.0f), Point3D(0.0f, 0.0f, 1.0f));
    const Point3D at = heli.getPose().getTrans();
    EXPECT_FLOAT_EQ(at.x, heli.getPosition().x);
    EXPECT_FLOAT_EQ(at.y, hunter.y + EventHunt::Helicopter::kHeight);
    EXPECT_FLOAT_EQ(at.z, heli.getPosition().z);
}

TEST_F(HuntHelicopterLoadTest, ATurretInItsBaseIsReadiedAsTheSeatAndFollowsIt) {
    writeTurretBase("<TYPE name=\"Turret\">\n<OPTION name=\"fov\" value=\"40\"/>\n</TYPE>\n");
    EventHunt::Helicopter heli;
    ASSERT_TRUE(heli.load(kBody, shooter_.get()));
    ASSERT_EQ(TurretListener::getInstance()->getNumTurrets(), 1u);
    EXPECT_FALSE(log_.has({"no turret to seat the shooter in"}));
    // The helicopter's base holds the one turret here, so position 0 must be the seat. The next
    // test shows why this cannot be relied on with other turrets about.
    const ref_ptr<Turret> seat = TurretListener::getInstance()->getTurretFromArrayPosition(0);
    EXPECT_FLOAT_EQ(seat->getAngleLockHeadTurn(), EventHunt::Helicopter::kSeatAngleLock);
    EXPECT_EQ(seat->getSetupParams().preferred_weapon_, EventHunt::Helicopter::kSeatWeapon);
    heli.placeAt(Point3D(20.0f, 0.0f, 0.0f));
    heli.update(0.016f, Point3D(0.0f, 4.0f, 0.0f), Point3D(5.0f, 30.0f, 0.0f), Point3D(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(seat->getAssetInstancePose().getTrans().y, 4.0f + EventHunt::Helicopter::kHeight);
}

TEST_F(HuntHelicopterLoadTest, OnALevelWithATurretOfItsOwnTheSeatIsTheBasesTurretAndTheLevelsStaysPut) {
    const std::string turret = "<TYPE name=\"Turret\">\n<OPTION name=\"fov\" value=\"40\"/>\n</TYPE>\n";
    writeTurretBase(turret);
    folder_.write("media/hunt/level_turret.xml", "<Entity>\n" + turret + "</Entity>\n");
    ASSERT_TRUE(assets_->getAssetBaseManager()->loadAssetDefinition("media:/hunt/level_turret.xml", false));
    AssetInstanceDesc placed;
    placed.pose_.setTrans(Point3D(-7.0f, 0.0f, 3.0f));
    ref_ptr<AssetInstance> levels =
        assets_->getDefaultInstanceScene()->createAssetInstance("media:/hunt/level_turret.xml", {}, placed);
    ASSERT_TRUE(levels);
    // Loading the instance brings its turret into being. This happens before the helicopter loads,
    // so the level's turret takes position 0 and a helicopter that simply used the first turret
    // would pick the wrong one.
    levels->load();
    ASSERT_EQ(TurretListener::getInstance()->getNumTurrets(), 1u);
    const ref_ptr<Turret> level = TurretListener::getInstance()->getTurretFromArrayPosition(0);
    const int32_t levelWeapon = level->getSetupParams().preferred_weapon_;
    const Point3D levelAt = level->getAssetInstancePose().getTrans();

    EventHunt::Helicopter heli;
    ASSERT_TRUE(heli.load(kBody, shooter_.get()));
    ASSERT_EQ(TurretListener::getInstance()->getNumTurrets(), 2u);
    ref_ptr<Turret> seat;
    // The seat is recognised by its asset instance, which must be the turret base the helicopter
    // placed, and not by its position in the list.
    for (const ref_ptr<Turret>& t : TurretListener::getInstance()->getAllTurrets())
        if (t->getAssetInstance() == heli.getTurretBase()) seat = t;
    ASSERT_TRUE(seat);
    EXPECT_EQ(seat->getSetupParams().preferred_weapon_, EventHunt::Helicopter::kSeatWeapon);
    heli.placeAt(Point3D(20.0f, 0.0f, 0.0f));
    heli.update(0.016f, Point3D(0.0f, 4.0f, 0.0f), Point3D(5.0f, 30.0f, 0.0f), Point3D(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(seat->getAssetInstancePose().getTrans().y, 4.0f + EventHunt::Helicopter::kHeight);
    // The level's turret is neither readied as the seat nor carried off.
    EXPECT_EQ(level->getSetupParams().preferred_weapon_, levelWeapon);
    EXPECT_FLOAT_EQ(level->getAssetInstancePose().getTrans().x, levelAt.x);
    EXPECT_FLOAT_EQ(level->getAssetInstancePose().getTrans().y, levelAt.y);
    assets_->getDefaultInstanceScene()->deleteAssetInstance(levels);
}

// The hunt over real cars: one human hunter and two AI targets.
class EventHuntCarTest : public kestrune_car_test::CarFixture {
protected:
    // The order of the car() calls fixes the driver indexes used by the tests: 0 is the human
    // hunter, 1 and 2 are the AI targets. The scene is given raw pointers to the state stack and
    // the players, which TearDown() takes away again.
    void SetUp() override {
        CarFixture::SetUp();
        scene_ = std::make_unique<KestruneGameScene>();
        states_ = std::make_unique<GameStateManager>();
        scene_->setGameStateManager(states_.get());
        scene_->setGamePlayerManager(static_cast<KestrunePlayerManager*>(players_.get()));
        ASSERT_NE(car(), nullptr);
        ASSERT_NE(car("vehicle/plain.vehicle", GamePlayerDescription::CT_AI), nullptr);
        ASSERT_NE(car("vehicle/plain.vehicle", GamePlayerDescription::CT_AI), nullptr);
    }
    // The hunt holds a pointer to the scene, so the stack goes before the scene does. The scene's
    // own pointers are cleared ahead of the things they point to. The null checks cover a SetUp()
    // that stopped before the scene was made.
    void TearDown() override {
        if (scene_) scene_->setGameStateManager(nullptr);
        states_.reset();
        if (scene_) scene_->setGamePlayerManager(nullptr);
        scene_.reset();
        CarFixture::TearDown();
    }
    // The pointer returned is owned by the state stack and is valid until states_ is reset. The
    // one update carries out the change, so the hunt has been entered when this returns.
    EventHunt* enterHunt() {
        ref_ptr<GameState> hunt(new EventHunt(scene_.get()));
        states_->addState(hunt);
        states_->changeState(EventHunt::kName, GameStateOptions());
        states_->update(engineFrame());
        return dynamic_cast<EventHunt*>(hunt.get());
    }
    void hit(size_t driverIndex) { BulletReport::hit(*driver(driverIndex)->getCar()); }

    std::vector<std::string> hooks_;  // outlives the stack, whose states record into it
    std::unique_ptr<KestruneGameScene> scene_;
    std::unique_ptr<GameStateManager> states_;
};

TEST_F(EventHuntCarTest, TargetsAreTheAiDriversAndTheirHitsAndKillsScore) {
    EventHunt* hunt = enterHunt();
    ASSERT_NE(hunt, nullptr);
    ASSERT_EQ(hunt->getTargets().size(), 2u);
    EXPECT_EQ(hunt->getHunter(), driver(0));
    EXPECT_EQ(driver(0)->getTeam(), 1);
    hit(1);
    // No multikill has been made yet, so a hit is worth 10 * (1 + 0) = 10.
    EXPECT_FLOAT_EQ(hunt->getScore().getScore(), 10.0f);
    hit(0);  // the hunter is no target
    EXPECT_FLOAT_EQ(hunt->getScore().getScore(), 10.0f);
    hunt->getHitListener()->onDestroyedByBullet(driver(1)->getCar().get(), Point3D());
    EXPECT_EQ(hunt->getScore().getKills(), 1);
    // A second report for a target not placed again changes nothing.
    hunt->getHitListener()->onDestroyedByBullet(driver(1)->getCar().get(), Point3D());
    EXPECT_EQ(hunt->getScore().getKills(), 1);
    // 10 for the hit and 100 for the first kill. The repeated report adds nothing, because the
    // target stays destroyed until it is placed again.
    EXPECT_FLOAT_EQ(hunt->getScore().getScore(), 110.0f);
}

TEST_F(EventHuntCarTest, TheHuntTakesItsListenerOffEveryTargetBeforeDeletingIt) {
    EventHunt* hunt = enterHunt();
    ASSERT_NE(hunt, nullptr);
    ASSERT_EQ(hunt->getTargets().size(), 2u);
    states_.reset();  // the stack and the hunt with it
    scene_->setGameStateManager(nullptr);
    EXPECT_EQ(EventHunt::getInstance(), nullptr);
    // A listener left behind would be called here, after its deletion.
    hit(1);
    hit(2);
    // The hunt was deleted with the stack, so the pointer is cleared to keep it from being used
    // below. The test passes if both hits return normally.
    hunt = nullptr;
    SUCCEED();
}

TEST_F(EventHuntCarTest, AHunterFasterThan55IsSlowedTo55) {
    EventHunt* hunt = enterHunt();
    ASSERT_NE(hunt, nullptr);
    KestruneCar* hunter = driver(0)->getCar().get();
    // The car's body is synchronised with a zero time step on both sides of the update: first so
    // that the hunt sees the speed just set, then so that the speed it leaves can be read back.
    const auto drive = [&](float speed) {
        hunter->setLinearVelocity(Point3D(0.0f, 0.0f, speed));
        hunter->getPhysicModel()->updateManaged(0.0f);
        states_->update(engineFrame());
        hunter->getPhysicModel()->updateManaged(0.0f);
    };
    drive(80.0f);
    EXPECT_NEAR(hunter->getLinearVelocity().mag(), 55.0f, 0.01f);
    const float before = hunt->getScore().getScore();
    // Below the limit, so the speed is not cut and the score has to rise from driving alone.
    drive(50.0f);
    EXPECT_GT(hunt->getScore().getScore(), before);  // the speed bonus on the ground
}

TEST_F(EventHuntCarTest, StartPausesYSwitchesTheViewAndARestartGoesBackToTheIntro) {
    states_->addState(ref_ptr<GameState>(new RecordingState("PauseState", hooks_)));
    auto* intro = new RecordingState("EventIntroState", hooks_);
    states_->addState(ref_ptr<GameState>(intro));
    EventHunt* hunt = enterHunt();
    ASSERT_NE(hunt, nullptr);
    EXPECT_EQ(hunt->getViewMode(), EventHunt::kCarView);
    ref_ptr<GSMessage> y(new MsgXBOXPad_ANY_Button_Y_down(0));
    hunt->onMessage(y.get());
    EXPECT_EQ(hunt->getViewMode(), EventHunt::kHelicopterView);
    hunt->onMessage(y.get());
    EXPECT_EQ(hunt->getViewMode(), EventHunt::kCarView);
    ref_ptr<GSMessage> start(new MsgXBOXPad_ANY_Button_Start_down(0));
    hunt->onMessage(start.get());
    hunt->onMessage(start.get());  // the second in the frame is dropped
    states_->update(engineFrame());
    EXPECT_EQ(states_->getCurrentState()->getName(), "PauseState");
    // Pausing puts its state on top and keeps the hunt below, so the hunt can receive the options
    // when the pause is popped.
    EXPECT_EQ(states_->getStackSize(), 2);
    GameStateOptions restart;
    restart.set("RestartRace", "true");
    states_->popState(1, restart);
    states_->update(engineFrame());
    // The first update removes the pause and hands RestartRace to the hunt; the change to the
    // intro that it asks for in turn is expected after this one.
    states_->update(engineFrame());
    EXPECT_EQ(states_->getCurrentState()->getName(), "EventIntroState");
    EXPECT_EQ(intro->entered_with_.get("ResetVehicle"), "active");
    EXPECT_EQ(intro->entered_with_.get("ReloadAIPathMap"), "true");
}

TEST_F(EventHuntCarTest, AHelicopterWithoutItsAssetsHasNoInstanceAndAZeroPose) {
    EventHunt* hunt = enterHunt();
    ASSERT_NE(hunt, nullptr);
    ASSERT_NE(hunt->getHelicopter(), nullptr);
    EXPECT_FALSE(hunt->getHelicopter()->hasInstance());
    // Placed 50 and 50 off the hunter at its height.
    const Point3D at = driver(0)->getActuatorPosition();
    EXPECT_FLOAT_EQ(hunt->getHelicopter()->getPosition().x, at.x + 50.0f);
    EXPECT_FLOAT_EQ(hunt->getHelicopter()->getPosition().z, at.z + 50.0f);
    states_->update(engineFrame());  // its update does nothing without an instance
    EXPECT_FLOAT_EQ(hunt->getHelicopter()->getPosition().x, at.x + 50.0f);
    for (float v : hunt->getHelicopter()->getPose().m) EXPECT_EQ(v, 0.0f);
}

TEST_F(EventHuntCarTest, PastNinetySixPercentOfTheGatePathTheRunEndsAndBackStartsTheNextOne) {
    // The gates have to stand before the hunt is entered and measures the hunter's way along them.
    race_test::buildRing(*scene_->getRaceTrackManager(), kRingGates);
    states_->addState(ref_ptr<GameState>(new RecordingState("EventCountdownState", hooks_)));
    KestruneCar* hunter = driver(0)->getCar().get();
    const auto placeAt = [&](float u) {
        const float a = race_test::angleOf(u, kRingGates);
        matrix_t pose;
        pose.setTrans(Point3D(race_test::kRoad * std::cos(a), 0.5f, race_test::kRoad * std::sin(a)));
        hunter->setActorPose(pose);
        hunter->getPhysicModel()->updateManaged(0.0f);
    };
    // The hunter is put on the road before the hunt starts, as this is the place it must be
    // returned to for the next run. The pose is kept to compare with at the end.
    placeAt(0.5f);
    const Point3D start = hunter->getActorPose().getTrans();
    EventHunt* hunt = enterHunt();
    ASSERT_NE(hunt, nullptr);
    ASSERT_NE(hunt->getHunter(), nullptr);
    states_->update(engineFrame());
    // An end time of zero means the run is still going on.
    EXPECT_EQ(hunt->getRunEndTime(), 0.0) << "an eighth of the way round the run goes on";
    ref_ptr<GSMessage> back(new MsgXBOXPad_ANY_Button_Back_down(0));
    // Eight gates make a path of seven stretches. 6.9 of 7 is about 0.986, past the 0.96 at which
    // a run ends.
    placeAt(6.9f);  // the gate path ends at the last gate, short of the ring's start
    states_->update(engineFrame());
    EXPECT_GT(hunt->getRunEndTime(), 0.0);
    // Back is sent once the run has ended; it leads to the countdown and puts the hunter back at
    // its start.
    hunt->onMessage(back.get());
    states_->update(engineFrame());
    EXPECT_EQ(states_->getCurrentState()->getName(), "EventCountdownState");
    hunter->getPhysicModel()->updateManaged(0.0f);
    EXPECT_NEAR(hunter->getActorPose().getTrans().x, start.x, 1e-3f);
    EXPECT_NEAR(hunter->getActorPose().getTrans().z, start.z, 1e-3f);
}

}  // namespace

namespace {

// The hunt's helicopter from the game's own media, on the GL device as the game loads it: the model loader and
// the asset entity with the turret listeners in place.
class HuntHelicopterMediaTest : public ::testing::Test {
protected:
    // The thread interface is set before the engine starts. A start that fails returns a text, and
    // the test is then skipped with that text instead of failing.
    void SetUp() override {
        Thread::setThreadOSInterface(&threads_);
        const std::string failed = engine_.start(folder_.root() / "work", TARVISK_SOURCE_DIR, 64, 64);
        if (!failed.empty()) GTEST_SKIP() << failed;
    }
    void TearDown() override {
        engine_.end();
        if (TurretManager::getInstance()) TurretManager::removeInstance();
        // The interface points at a member of this fixture, so it is cleared before the fixture is
        // destroyed.
        Thread::setThreadOSInterface(nullptr);
    }

    TempFolder folder_{"huntmedia"};
    NativeThreadOS threads_;
    demo_engine::HeadlessEngine engine_;
};

}  // namespace

TEST_F(HuntHelicopterMediaTest, TheHuntLoadsItsHelicopterWithAStaticTurretSeatFromTheGamesMedia) {
    GameEngine* engine = engine_.engine();
    ref_ptr<AssetEntity> assets;
    ASSERT_NO_FATAL_FAILURE(installGameAssets(*engine, assets));
    // Capturing begins after the game's assets are installed, so the count below covers what the
    // helicopter's load writes.
    LogCapture log;
    GamePlayerDescription d;
    d.player_class = GamePlayerDescription::PC_SHOOTER;
    d.controller_type = GamePlayerDescription::CT_HUMAN;
    ref_ptr<KestruneTurretGamePlayer> shooter(new KestruneTurretGamePlayer(d));
    {
        // Scoped so that the helicopter is gone before the shooter and the asset entity are
        // released at the end.
        EventHunt::Helicopter heli;
        ASSERT_TRUE(heli.load(EventHunt::Helicopter::kDefinition, shooter.get()));
        EXPECT_EQ(log.count("Hunt helicopter"), 0u) << "it loads whole, with its seat";
        ASSERT_TRUE(heli.hasInstance());
        ASSERT_NE(heli.getInstance()->getRenderInstance(), nullptr);
        EXPECT_GT(heli.getInstance()->getRenderInstance()->getNumMeshes(), 0u) << "the helicopter's model is drawn";
        TurretListener* listener = TurretListener::getInstance();
        ASSERT_NE(listener, nullptr);
        ASSERT_EQ(listener->getNumTurrets(), 1u);
        const ref_ptr<Turret> seat = listener->getTurretFromArrayPosition(0);
        // Loading the game's own files has to give the same link between seat and turret base as
        // the small definitions written by the tests above.
        EXPECT_EQ(seat->getAssetInstance(), heli.getTurretBase());
        EXPECT_EQ(seat->getTurretType(), Turret::TT_STATIC);
        EXPECT_FLOAT_EQ(seat->getAngleLockHeadTilt(), EventHunt::Helicopter::kSeatAngleLock);
        EXPECT_FLOAT_EQ(seat->getAngleLockHeadTurn(), EventHunt::Helicopter::kSeatAngleLock);
        EXPECT_EQ(seat->getSetupParams().preferred_weapon_, EventHunt::Helicopter::kSeatWeapon);
        // The cells round the seat come in as a camera there brings them: its heads and guns with them.
        ASSERT_NE(engine->getCellObjectStreamer(), nullptr);
        engine->getCellObjectStreamer()->Update(Point3D(0.0f, 2.0f, 0.0f));
        seat->update(30.0f);
        EXPECT_EQ(seat->getWeapons().size(), 2u) << "the gatling pair and the rocket pair";
        EXPECT_FALSE(shooter->isShootingEnabled());
        // The seat rides with the helicopter.
        heli.placeAt(Point3D(20.0f, 0.0f, 0.0f));
        heli.update(0.016f, Point3D(0.0f, 4.0f, 0.0f), Point3D(5.0f, 30.0f, 0.0f), Point3D(0.0f, 0.0f, 1.0f));
        EXPECT_FLOAT_EQ(seat->getAssetInstancePose().getTrans().y, 4.0f + EventHunt::Helicopter::kHeight);
        EXPECT_FLOAT_EQ(heli.getPose().getTrans().y, 4.0f + EventHunt::Helicopter::kHeight);
    }
    // Both are released here because TearDown() ends the engine, and local references would not be
    // dropped until the test returns.
    shooter = ref_ptr<KestruneTurretGamePlayer>();
    assets = ref_ptr<AssetEntity>();
}
