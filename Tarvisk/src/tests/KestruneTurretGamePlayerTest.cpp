/*
 * Drives a shooter through settings, turret changes, cursor, map, take-over, lock-on, callouts and
 * shortcuts, and judges each by what it leaves behind: recorded HUD calls, requested sounds, sent
 * messages and the turret's own list of occupants. gunner() makes an AI shooter unless a control
 * type is given, so tests of the HUD ask for CT_HUMAN and tests of a peer's copy for CT_NETWORK.
 * AI and human shooters both count as local and send messages. The tests move time themselves,
 * with update() in milliseconds for a shooter and advance() for the engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Asset/AssetInstance.h"
#include "Asset/CollisionMesh.h"
#include "Network/NetworkEntity.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Korvane/components/HealthComponent.h"
#include "KestruneTurretGamePlayerTestSupport.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "TestSupport/LogCapture.h"
#include "WeaponFixture.h"

namespace {

using Shooter45 = KestruneTurretGamePlayer::SentMessage;

// ---------------------------------------------------------------- settings and lifecycle

TEST_F(ShooterFixture, SettingsComeFromTheGameplayConfigurationAndZeroSegmentsCountAsOne) {
    KestruneTurretGamePlayer* s = gunner(1, 0);
    // 50 comes from the configuration, as does the segment count, whose configured 0 is raised to
    // 1.
    EXPECT_FLOAT_EQ(s->getLongShotDistance(), 50.0f);
    EXPECT_EQ(s->getDamageIndicatorSegments(), 1);
    EXPECT_FLOAT_EQ(s->getMaxHoverFuel(), 100.0f) << "absent keys keep their defaults";
    EXPECT_FLOAT_EQ(s->getDrainSpeed(), 30.0f);
    EXPECT_FLOAT_EQ(s->getRefillSpeed(), 10.0f);
    EXPECT_FLOAT_EQ(s->getHoverFuel(), 100.0f);
    EXPECT_FLOAT_EQ(s->getHealth(), 250.0f);
    EXPECT_FLOAT_EQ(s->getTimeSinceLastKill(), 1000.0f);
    EXPECT_EQ(s->getShooterName(), "gunner1");
}

TEST_F(ShooterFixture, DamageIndicatorSegmentsBelowOneCountAsOne) {
    for (int segments : {-3, 0, 1, 4}) {
        // The value is set before the shooter is made and asked. Adding it to 10 gives the ids 7,
        // 10, 11 and 14, so none repeats.
        KestruneSettings::getInstance()->getGameConfig().set("damage_indicator_segments", segments);
        EXPECT_EQ(gunner(static_cast<uint64_t>(10 + segments), 0)->getDamageIndicatorSegments(),
                  segments < 1 ? 1 : segments)
            << segments;
    }
}

TEST_F(ShooterFixture, TheEmptyWeaponAlertShowsOnceUntilASwitch) {
    ref_ptr<Turret> a = turret(1), b = turret(2);
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    ASSERT_TRUE(s->switchToTurret(a, TimeStamp{}));
    // Three updates in the same empty turret give one alert: the first raises it and the other two
    // find it already shown.
    for (int i = 0; i < 3; ++i) s->update(16.0f);
    EXPECT_EQ(s->getTurretPlayerHud()->count("root.alert"), 1u);
    ASSERT_TRUE(s->switchToTurret(b, TimeStamp{}));
    s->update(16.0f);
    EXPECT_EQ(s->getTurretPlayerHud()->count("root.alert"), 2u) << "a turret switch lets it show again";
    s->switchToWeaponId(wID_SNIPER_T1, 0);
    s->update(16.0f);
    EXPECT_EQ(s->getTurretPlayerHud()->count("root.alert"), 3u) << "and so does a weapon switch";
}

TEST_F(ShooterFixture, OnlyALocalHumanHasHudsAndAZeroHealthComesBackOnTheNextUpdate) {
    KestruneTurretGamePlayer* ai = gunner(1, 0);
    KestruneTurretGamePlayer* human = gunner(2, 0, GamePlayerDescription::CT_HUMAN);
    EXPECT_FALSE(ai->getTurretPlayerHud());
    EXPECT_FALSE(ai->getMapScreenHud());
    ASSERT_TRUE(human->getTurretPlayerHud());
    EXPECT_TRUE(human->getMapScreenHud());
    EXPECT_TRUE(human->getPlayerLabelsHud());
    ai->setHealth(0.0f);
    ai->update(16.0f);
    EXPECT_FLOAT_EQ(ai->getHealth(), ai->getInitialHealth());
    // The HUD hears of the health only when it changes.
    human->update(16.0f);
    human->update(16.0f);
    EXPECT_EQ(human->getTurretPlayerHud()->count("root.set_health"), 1u);
    // Half the initial health goes out as 50, so the HUD gets a percentage and not points: 125 of
    // 250 points is 50.
    human->setHealth(human->getInitialHealth() * 0.5f);
    human->update(16.0f);
    ASSERT_EQ(human->getTurretPlayerHud()->count("root.set_health"), 2u);
    EXPECT_EQ(human->getTurretPlayerHud()->last("root.set_health")->args_[0], "50");
}

// ---------------------------------------------------------------- occupation

TEST_F(ShooterFixture, SwitchingToTheOwnControlledTurretChangesNothingAndSendsNothing) {
    ref_ptr<Turret> t = turret(4);
    KestruneTurretGamePlayer* s = gunner(1, 0);
    ASSERT_TRUE(s->switchToTurret(t, TimeStamp{2.0}));
    ASSERT_EQ(sent(s, 45).size(), 1u);
    // In message 45, a is the turret left and b the one entered; a is 0 when the shooter was in
    // none.
    EXPECT_EQ(sent(s, 45)[0].a, 0) << "no previous turret";
    EXPECT_EQ(sent(s, 45)[0].b, 4);
    EXPECT_EQ(t->getControllingPlayer(), s);
    // update() takes milliseconds while the time in the turret counts in seconds: 500 gives 0.5.
    // That the value is still 0.5 after the repeated switch shows the stay was not started anew.
    s->update(500.0f);
    EXPECT_FLOAT_EQ(s->getTimeInTurret(), 0.5f);
    EXPECT_TRUE(s->switchToTurret(t, TimeStamp{3.0}));
    EXPECT_EQ(sent(s, 45).size(), 1u) << "no second message";
    EXPECT_FLOAT_EQ(s->getTimeInTurret(), 0.5f);
    EXPECT_FALSE(s->switchToTurret(ref_ptr<Turret>(), TimeStamp{}));
    EXPECT_EQ(s->getCurrentTurret(), t) << "a null turret alters nothing";
}

TEST_F(ShooterFixture, AnOnlookerSwitchingToItsTurretAgainGoesThroughTheWholeSwitch) {
    ref_ptr<Turret> t = turret(7);
    KestruneTurretGamePlayer* first = gunner(1, 0);
    KestruneTurretGamePlayer* late = gunner(2, 0);
    ASSERT_TRUE(first->switchToTurret(t, TimeStamp{1.0}));
    // first already controls the turret, so late enters as a spectator. The shortcut for the own
    // turret needs control of it, which late lacks; its second switch therefore runs in full and
    // sends 7 to 7.
    ASSERT_TRUE(late->switchToTurret(t, TimeStamp{5.0}));
    EXPECT_TRUE(late->getSpectatorModeEnabled());
    EXPECT_TRUE(late->switchToTurret(t, TimeStamp{6.0}));
    const auto messages = sent(late, 45);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].a, 7);
    EXPECT_EQ(messages[1].b, 7) << "previous and new are the same turret";
    EXPECT_EQ(t->getControllingPlayer(), first);
}

TEST_F(ShooterFixture, ANetworkShooterSendsNoSwitchAndKeepsAZeroStamp) {
    ref_ptr<Turret> t = turret(3);
    KestruneTurretGamePlayer* remote = gunner(1, 0, GamePlayerDescription::CT_NETWORK);
    KestruneTurretGamePlayer* local = gunner(2, 0);
    ASSERT_TRUE(remote->switchToTurret(t, TimeStamp{}));
    EXPECT_TRUE(sent(remote, 45).empty());
    ASSERT_EQ(t->getAllOccupyingPlayers().size(), 1u);
    EXPECT_EQ(t->getAllOccupyingPlayers()[0].second.seconds, 0.0) << "the peer's zero stamp reaches the turret";
    // The engine's clock has to move past zero first, or the stamp filled in for the local shooter
    // could be zero too.
    advance(kFrameMs);
    ASSERT_TRUE(local->switchToTurret(t, TimeStamp{}));
    ASSERT_EQ(t->getAllOccupyingPlayers().size(), 2u);
    EXPECT_GT(t->getAllOccupyingPlayers()[1].second.seconds, 0.0) << "a local zero stamp becomes the engine's time";
    EXPECT_EQ(sent(local, 45).size(), 1u);
}

TEST_F(ShooterFixture, NextAndPreviousFollowTheRingAndNeedACurrentOrLastTurret) {
    // Made in the order 1, 2, 3, which is the ring's order. From 1, next leads to 2; two steps
    // back lead over 1 to 3.
    ref_ptr<Turret> a = turret(1), b = turret(2), c = turret(3);
    KestruneTurretGamePlayer* s = gunner(1, 0);
    s->switchToNextTurret();
    EXPECT_FALSE(s->getCurrentTurret()) << "neither current nor last valid turret: nothing";
    ASSERT_TRUE(s->switchToTurret(a, TimeStamp{}));
    s->switchToNextTurret();
    EXPECT_EQ(s->getCurrentTurret(), b);
    EXPECT_FALSE(a->isTurretOccupied()) << "the old turret was left";
    s->switchToPreviousTurret();
    s->switchToPreviousTurret();
    EXPECT_EQ(s->getCurrentTurret(), c) << "the ring closes";
    // Leaving clears the current turret but keeps it as the last valid one, which findNewTurret
    // goes back to.
    s->leaveCurrentTurret();
    EXPECT_FALSE(s->getCurrentTurret());
    EXPECT_EQ(s->getLastValidTurret(), c);
    s->findNewTurret();
    EXPECT_EQ(s->getCurrentTurret(), c) << "the last valid turret is entered again";
}

TEST_F(ShooterFixture, ReleasingTheResourcesLeavesTheTurretSoNoTurretKeepsAFreedShooter) {
    ref_ptr<Turret> t = turret(5);
    KestruneTurretGamePlayer* first = gunner(1, 0);
    KestruneTurretGamePlayer* second = gunner(2, 0);
    ASSERT_TRUE(first->switchToTurret(t, TimeStamp{1.0}));
    ASSERT_TRUE(second->switchToTurret(t, TimeStamp{2.0}));
    first->onReleaseAllResources();
    EXPECT_FALSE(t->isOccupiedBy(first));
    EXPECT_EQ(t->getControllingPlayer(), second) << "control passed on to the remaining occupant";
    EXPECT_FALSE(first->getCurrentTurret());
    // The manager releases every player before it goes; the turret then lists nobody.
    players_->removeAllPlayers();
    second->onReleaseAllResources();
    EXPECT_FALSE(t->isTurretOccupied());
    EXPECT_EQ(t->getControllingPlayer(), nullptr);
}

TEST_F(ShooterFixture, TheMouseCursorIsDrivenOnlyOnChangeAndOnlyForALocalHuman) {
    KestruneTurretGamePlayer* human = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    KestruneTurretGamePlayer* ai = gunner(2, 0);
    ai->showMouseCursor(false);
    EXPECT_EQ(KestruneTurretGamePlayer::getCursorCalls(), 0u);
    human->showMouseCursor(true);
    human->showMouseCursor(true);
    EXPECT_EQ(KestruneTurretGamePlayer::getCursorCalls(), 0u) << "shown after construction already";
    human->showMouseCursor(false);
    // A second hide must not count: two would bring the counter to -2, and the single show below
    // would leave it at -1 instead of 0.
    human->showMouseCursor(false);
    EXPECT_EQ(KestruneTurretGamePlayer::getCursorCalls(), 1u);
    EXPECT_EQ(KestruneTurretGamePlayer::getCursorCounter(), -1);
    human->showMouseCursor(true);
    EXPECT_EQ(KestruneTurretGamePlayer::getCursorCounter(), 0);
}

TEST_F(ShooterFixture, LabelsStayHiddenForTheGivenTimeAndEnteringATurretCancelsIt) {
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    s->setPlayerLabelsInvisible(1.0f);
    const unsigned before = s->getPlayerLabelsHud()->getUpdates();
    // 600 ms of the 1.0 s pass here and leave 0.4 s. The second 600 ms overshoot, the timer is
    // held at 0 instead of -0.2, and the labels are placed in that same update.
    s->update(600.0f);
    EXPECT_EQ(s->getPlayerLabelsHud()->getUpdates(), before) << "no label is placed while the timer runs";
    s->update(600.0f);
    EXPECT_FLOAT_EQ(s->getLabelsInvisibleTime(), 0.0f);
    EXPECT_EQ(s->getPlayerLabelsHud()->getUpdates(), before + 1);
    EXPECT_TRUE(s->getPlayerLabelsHud()->isVisible()) << "the timer never hides the HUD itself";
    s->setPlayerLabelsInvisible(5.0f);
    ASSERT_TRUE(s->switchToTurret(turret(1), TimeStamp{}));
    EXPECT_FLOAT_EQ(s->getLabelsInvisibleTime(), 0.0f);
}

// ---------------------------------------------------------------- map and take-over

TEST_F(ShooterFixture, MapHeadingsAndCoordinates) {
    struct Case {
        Point3D forward;
        int32_t heading;
    };
    // The heading is 0 along -z and grows through 90 at +x to 180 at +z.
    for (const Case& c : {Case{Point3D(0, 0, 1), 180}, Case{Point3D(1, 0, 0), 90}, Case{Point3D(0, 0, -1), 0}})
        EXPECT_EQ(KestruneTurretGamePlayer::mapHeading(c.forward), c.heading) << c.forward.x << " " << c.forward.z;
    // The arguments are point, low corner, high corner. Both corners are equal, so a plain
    // division would be by zero; 0 is returned for both axes.
    const auto flat = KestruneTurretGamePlayer::mapCoordinates(Point3D(5, 1, 7), Point3D(2, 2, 2), Point3D(2, 2, 2));
    EXPECT_EQ(flat.first, 0.0f);
    EXPECT_EQ(flat.second, 0.0f);
    // u = (5 - 0) / (10 - 0) = 0.5 and v = (7 - 2) / (12 - 2) = 0.5; the heights in y play no
    // part.
    const auto uv = KestruneTurretGamePlayer::mapCoordinates(Point3D(5, 0, 7), Point3D(0, 0, 2), Point3D(10, 4, 12));
    EXPECT_FLOAT_EQ(uv.first, 0.5f);
    EXPECT_FLOAT_EQ(uv.second, 0.5f);
}

// Each axis is guarded on its own, so no icon is ever sent at an infinity or a NaN.
TEST(MapCoordinates, AnAxisOfNoWidthOrThatGivesNoNumberPlacesTheIconAtZeroOnThatAxis) {
    // big is just under the largest float, about 3.4e38, so big - (-big) overflows to infinity,
    // and so does big / 1e-30.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf(""), big = 3e38f;
    // Apart from the first, each row spoils one axis and leaves the other at 0.5, which shows that
    // the guards do not affect each other.
    const struct {
        const char* what;
        Point3D at, low, high;
        float u, v;
    } cases[] = {
        {"equal corners", {5, 1, 7}, {2, 2, 2}, {2, 2, 2}, 0.0f, 0.0f},
        {"no width across", {5, 0, 7}, {3, 0, 2}, {3, 4, 12}, 0.0f, 0.5f},
        {"no depth down", {5, 0, 7}, {0, 0, 9}, {10, 4, 9}, 0.5f, 0.0f},
        {"a place that is no number", {nan, 0, 7}, {0, 0, 2}, {10, 4, 12}, 0.0f, 0.5f},
        {"an endless place", {5, 0, inf}, {0, 0, 2}, {10, 4, 12}, 0.5f, 0.0f},
        {"a corner that is no number", {5, 0, 7}, {nan, 0, 2}, {10, 4, 12}, 0.0f, 0.5f},
        {"a width that overflows", {5, 0, 7}, {-big, 0, 2}, {big, 4, 12}, 0.0f, 0.5f},
        {"a quotient that overflows", {big, 0, 7}, {0, 0, 2}, {1e-30f, 4, 12}, 0.0f, 0.5f},
    };
    for (const auto& c : cases) {
        const auto uv = KestruneTurretGamePlayer::mapCoordinates(c.at, c.low, c.high);
        // An exact comparison also catches a NaN, which is equal to nothing and would fail here.
        EXPECT_EQ(uv.first, c.u) << c.what;
        EXPECT_EQ(uv.second, c.v) << c.what;
    }
}

TEST_F(ShooterFixture, TheMapOpensWithoutATurretButClosesOnlyOnceOneIsEntered) {
    ref_ptr<Turret> t = turret(9);
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    s->toggleTurretMap();
    EXPECT_TRUE(s->isTurretMapActive());
    EXPECT_TRUE(s->takenOverMessageActive());
    EXPECT_FALSE(s->getTurretPlayerHud()->isVisible()) << "the HUD hides while the map is open";
    s->toggleTurretMap();
    EXPECT_TRUE(s->isTurretMapActive()) << "refused while in no turret";
    // The pick arrives through the HUD's callback, as it would from the map; the shooter's update
    // runs before the result is checked.
    s->getMapScreenHud()->onTurretSelected(MapScreenHUD::kCallback, {ScaleformValue::ofInteger(9)});
    s->update(16.0f);
    EXPECT_EQ(s->getCurrentTurret(), t);
    EXPECT_FALSE(s->isTurretMapActive()) << "a successful pick closes the map";
    EXPECT_FLOAT_EQ(s->getMapTimer(), -1.0f);
    s->toggleTurretMap();
    // Switching to the turret already controlled returns true without doing anything, and the map
    // closes on that result.
    s->onNewTurretSelected(9);
    EXPECT_FALSE(s->isTurretMapActive()) << "picking the controlled turret succeeds and closes the map";
    s->toggleTurretMap();
    s->onNewTurretSelected(77);
    EXPECT_TRUE(s->isTurretMapActive()) << "an unknown turret leaves the map open";
}

// A seat handed out after the shooter was made (as an event's start does) is where its map opens, and an open
// map follows a later change.
TEST_F(ShooterFixture, TheMapOpensOnTheViewOfTheShootersSeat) {
    ScaleformModule module;
    ref_ptr<Turret> t = turret(9);
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    ASSERT_TRUE(s->switchToTurret(t, TimeStamp{}));
    swf::MovieFile file;
    // A brace list keeps the zero bytes, which a plain C string would end at. The test needs a
    // movie that loads, not one that shows anything.
    ASSERT_TRUE(file.parse(std::string{'F', 'W', 'S', 10, 8, 0, 0, 0})) << file.error();
    ref_ptr<ScaleformMovieBase> base = new ScaleformMovieBase(file);
    const ref_ptr<ScaleformMovieInstance> movie = base->createInstance();
    s->getMapScreenHud()->setMovie(movie);
    // The slot is changed after the HUD was made, so the map has to use the seat held when it
    // opens and not the one from construction.
    s->setViewportSlot(1);
    s->toggleTurretMap();
    ASSERT_TRUE(s->isTurretMapActive());
    EXPECT_TRUE(module.isPlaying(movie, 1));
    EXPECT_FALSE(module.isPlaying(movie, 0));
    // Here the map is already open: the movie must leave view 1 as it starts in view 2, or it
    // would play in both.
    s->getMapScreenHud()->setViewport(2);
    EXPECT_TRUE(module.isPlaying(movie, 2));
    EXPECT_FALSE(module.isPlaying(movie, 1));
    s->toggleTurretMap();
    EXPECT_FALSE(module.isPlaying(movie)) << "closed: off every view";
}

TEST_F(ShooterFixture, TheMapListsEveryTurretAndEveryDriverOverTheLevelsMiniMap) {
    KestruneGameScene scene;
    LevelDescription level;
    // For the turret at the origin, x gives (0 + 10) / 20 = 0.5 and z gives (0 + 10) / 40 = 0.25,
    // so z is measured from the corner at -10 and not from the one at 30.
    level.mini_map_left_top = Point3D(-10.0f, 0.0f, 30.0f);
    level.mini_map_right_bottom = Point3D(10.0f, 0.0f, -10.0f);
    scene.setLevelDescription(level);
    ASSERT_NE(teamCar(0), nullptr);
    ASSERT_NE(teamCar(4), nullptr);
    turret(1);
    turret(2);
    KestruneTurretGamePlayer* ai = gunner(1, 0);
    ai->updateTurretMap();
    EXPECT_EQ(KestruneTurretGamePlayer::getCursorCalls(), 0u) << "without a HUD nothing at all";
    KestruneTurretGamePlayer* s = gunner(2, 0, GamePlayerDescription::CT_HUMAN);
    s->updateTurretMap();
    const MapScreenHUD& map = *s->getMapScreenHud();
    ASSERT_EQ(map.count("root.set_turret"), 2u);
    // A turret without an asset stands at the origin (half way across, a quarter of the way down) with an
    // untouched aiming pose, whose barrel axis (x) the map shows as 90 degrees.
    EXPECT_EQ(map.getEntries()[0].args_, (std::vector<std::string>{"1", "0.5", "0.25", "0", "90"}));
    ASSERT_EQ(map.count("root.set_vehicle"), 2u);
    // Entries 0 and 1 are the turrets, so the vehicles start at index 2. The fourth argument tells
    // whether the driver is in the shooter's team: team 0 gives true, team 4 false.
    EXPECT_EQ(map.getEntries()[2].args_[0], "0");
    EXPECT_EQ(map.getEntries()[2].args_[3], "true");
    EXPECT_EQ(map.getEntries()[3].args_[0], "1");
    EXPECT_EQ(map.getEntries()[3].args_[3], "false");
}

TEST_F(ShooterFixture, LosingALockAndGainingOneSendsReloadingThenAcquired) {
    KestruneCar* c = teamCar(1);
    ASSERT_NE(c, nullptr);
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    s->homingLockedShootable(c);
    s->homingLockedShootable(c);
    // The repeated lock is told to the player once, yet lock_on is called for it too; hence the
    // four lock_on calls below for three lock calls and one unlock.
    EXPECT_EQ(s->getTurretPlayerHud()->count("root.send_message.target_aquired"), 1u) << "once per lock";
    s->homingUnlockedShootable(c);
    s->homingLockedShootable(c);
    std::vector<std::string> order;
    // rfind with position 0 can match only at the start, so this keeps the methods that begin with
    // the prefix and leaves out lock_on and the rest.
    for (const auto& e : s->getTurretPlayerHud()->getEntries())
        if (e.method_.rfind("root.send_message.", 0) == 0) order.push_back(e.method_);
    EXPECT_EQ(order, (std::vector<std::string>{"root.send_message.target_aquired", "root.send_message.reloading",
                                               "root.send_message.target_aquired"}));
    EXPECT_EQ(s->getTurretPlayerHud()->count("lock_on"), 4u);
    s->getTurretPlayerHud()->clearEntries();
    s->homingUnlockedShootable(nullptr);
    EXPECT_EQ(s->getTurretPlayerHud()->count("root.send_message.reloading"), 0u)
        << "a lock on no player only moves the lock frame";
}

TEST_F(ShooterFixture, KillingAShooterOffersItsTurretForThreeSeconds) {
    ref_ptr<Turret> mine = turret(1), theirs = turret(2);
    KestruneTurretGamePlayer* killer = gunner(1, 0);
    KestruneTurretGamePlayer* victim = gunner(2, 1);
    ASSERT_TRUE(killer->switchToTurret(mine, TimeStamp{}));
    ASSERT_TRUE(victim->switchToTurret(theirs, TimeStamp{}));
    killer->killed(victim);
    EXPECT_TRUE(killer->takeOverEnabled());
    // 3 x 1000 ms make exactly 3.0 s, and the limit itself still counts as in time. The next test
    // goes 100 ms further and finds the offer gone.
    for (int i = 0; i < 3; ++i) killer->update(1000.0f);
    EXPECT_TRUE(killer->takeOverEnabled()) << "at 3.0 s the offer still stands";
    killer->triggerTakeOver();
    EXPECT_EQ(killer->getCurrentTurret(), theirs);
    EXPECT_FALSE(killer->takeOverEnabled());
}

TEST_F(ShooterFixture, ATakeOverThreePointOneSecondsLateDoesNothing) {
    ref_ptr<Turret> mine = turret(1), theirs = turret(2);
    KestruneTurretGamePlayer* killer = gunner(1, 0);
    KestruneTurretGamePlayer* victim = gunner(2, 1);
    ASSERT_TRUE(killer->switchToTurret(mine, TimeStamp{}));
    ASSERT_TRUE(victim->switchToTurret(theirs, TimeStamp{}));
    KestruneCar* c = teamCar(3);
    ASSERT_NE(c, nullptr);
    killer->killed(c);
    EXPECT_FALSE(killer->takeOverEnabled()) << "killing a driver offers nothing";
    killer->killed(victim);
    for (int i = 0; i < 3; ++i) killer->update(1000.0f);
    killer->update(100.0f);
    EXPECT_FALSE(killer->takeOverEnabled());
    killer->triggerTakeOver();
    EXPECT_EQ(killer->getCurrentTurret(), mine);
}

TEST_F(ShooterFixture, AShooterKilledByAnotherOpensTheMapLeavesAndNamesItsKiller) {
    ref_ptr<Turret> t = turret(1);
    KestruneTurretGamePlayer* killer = gunner(1, 0);
    KestruneTurretGamePlayer* victim = gunner(2, 1, GamePlayerDescription::CT_HUMAN);
    ASSERT_TRUE(victim->switchToTurret(t, TimeStamp{}));
    victim->onKilledByShooter(killer);
    EXPECT_TRUE(victim->isTurretMapActive());
    EXPECT_FALSE(victim->getCurrentTurret());
    EXPECT_EQ(victim->getTakeOverTurretName(), "gunner1");
    ASSERT_NE(victim->getTurretPlayerHud()->last("root.send_message.player_killed_self"), nullptr);
    EXPECT_EQ(victim->getTurretPlayerHud()->last("root.send_message.player_killed_self")->args_,
              (std::vector<std::string>{"gunner1", "1", "2"}));
    // With no killer the name falls back to "unknown". The victim has left its turret by then and
    // its map is open, so the call must also cope with that state.
    victim->onKilledByShooter(nullptr);
    EXPECT_EQ(victim->getTakeOverTurretName(), "unknown");
}

// ---------------------------------------------------------------- callouts and shortcuts

TEST_F(ShooterFixture, TheCalloutMenuSendsTheEntrysCalloutWhenClosed) {
    LoopbackTransport transport;
    NetworkEntity local(&transport, 1);
    NetworkEntity peer(&transport, 2);
    ASSERT_TRUE(local.isPeerConnected());
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    s->setSplitScreenSoundManager(&sounds_);
    s->showTeamCommunicationHUD(true, 3);
    EXPECT_FALSE(s->isTeamCalloutHudShown()) << "outside the race the menu stays shut";
    EXPECT_TRUE(s->getSoundRequests().empty());
    s->setPlayingState(GamePlayerDescription::PS_RACING);
    // Opening on 0 plays show and select, the move to 3 plays select and the repeated 3 nothing:
    // one show and two selects.
    s->showTeamCommunicationHUD(true, 0);
    s->showTeamCommunicationHUD(true, 3);
    s->showTeamCommunicationHUD(true, 3);
    EXPECT_EQ(s->countSound("sfx:tc_show"), 1u);
    EXPECT_EQ(s->countSound("sfx:tc_select"), 2u) << "the first open and the move to 3; not the repeat";
    // The 0 passed when closing is not the choice. The entry sent is the last one highlighted, 3,
    // which maps to SCM_NEED_AMMO.
    s->showTeamCommunicationHUD(false, 0);
    ASSERT_EQ(sent(s, 54).size(), 1u);
    EXPECT_EQ(sent(s, 54)[0].a, KestruneTurretGamePlayer::SCM_NEED_AMMO);
    EXPECT_EQ(s->getTurretPlayerHud()->last("root.alert")->args_[0], "Asked for more ammo.");
    // Opened again on 0 and closed: 0 means no selection, and the earlier 3 is not remembered, so
    // there is still one message.
    s->showTeamCommunicationHUD(true, 0);
    s->showTeamCommunicationHUD(false, 0);
    EXPECT_EQ(sent(s, 54).size(), 1u) << "closing without a selection sends nothing";
}

TEST_F(ShooterFixture, ADriverCalloutShowsItsAlertAndSetsTheHelpTime) {
    ASSERT_NE(teamCar(0), nullptr);
    driver()->setPlayerName("Ada");
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    s->setSplitScreenSoundManager(&sounds_);
    s->onDriverCalloutMessage(driver(), 2);
    EXPECT_EQ(s->getTurretPlayerHud()->last("root.alert")->args_[0], "Ada: Affirmative!");
    // The help time starts at 3.0 seconds and runs down with update(): 1000 ms later it is 2.0.
    EXPECT_FLOAT_EQ(s->getTeamM8IssuedHelpRequestTime(), 3.0f);
    EXPECT_EQ(s->countSound("sfx:tc_positive"), 1u);
    EXPECT_EQ(s->countSound("sfx:tc_incoming_message"), 1u);
    s->update(1000.0f);
    EXPECT_FLOAT_EQ(s->getTeamM8IssuedHelpRequestTime(), 2.0f);
}

TEST_F(ShooterFixture, AShortcutNumberFromAPeerIsCheckedBeforeItReachesAnything) {
    LogCapture log;
    LoopbackTransport transport;
    NetworkEntity local(&transport, 1);
    NetworkEntity peer(&transport, 2);
    KestruneTurretGamePlayer* remote = gunner(1, 0, GamePlayerDescription::CT_NETWORK);
    // 4000000000 does not fit a signed 32-bit index and would wrap to -294967296, so it has to be
    // refused before any lookup; the log still names the number as it came.
    remote->onShortcutOpened(4000000000u);
    EXPECT_TRUE(log.has({"shortcut 4000000000", "ignored"}));
    // An entry that holds an actor which belongs to no asset's collision mesh.
    ref_ptr<weapon_test::RecordingModel> model(new weapon_test::RecordingModel());
    model->AddActor(PhysicEngine::getSDK()->createRigidDynamic(physx::PxTransform(physx::PxIdentity)), 0, "body");
    ASSERT_FALSE(model->getActors().empty());
    // This number is valid as an index, yet its actor belongs to a model and not to an asset's
    // collision mesh, so a range check alone would let it through.
    const int32_t index = local.addPhysicActor(model->getActors().front());
    remote->onShortcutOpened(static_cast<unsigned>(index));
    EXPECT_TRUE(log.has({"shortcut " + std::to_string(index), "ignored"}));
    // An asset's own actor: its first health component is found by its type and opened.
    ref_ptr<AssetInstance> target(new AssetInstance(nullptr, matrix_t(), "gate"));
    auto* health = new HealthComponent(50.0f, 20.0f, nullptr, nullptr, false);
    target->addComponent(health);
    ref_ptr<CollisionMeshInstance> mesh(
        new CollisionMeshInstance(ref_ptr<CollisionMeshBase>(new CollisionMeshBase({})), PHYT_Static));
    mesh->AddActor(PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(physx::PxIdentity)), 0, "gate");
    // The listener is the link back to the asset: the opening goes from actor to mesh, from mesh
    // to asset and from there to the health component.
    mesh->setCollisionListener(target.get());
    const int32_t gate = local.addPhysicActor(mesh->getActors().front());
    EXPECT_GT(health->getHealthComponentCurrentHealth(), 0.0f);
    remote->onShortcutOpened(static_cast<unsigned>(gate));
    EXPECT_EQ(health->getHealthComponentCurrentHealth(), 0.0f);
    // The mesh was given a plain pointer to the asset, so it is taken away before either object is
    // released.
    mesh->setCollisionListener(nullptr);
    EXPECT_TRUE(remote->getSentMessages().empty()) << "a network shooter never sends the opening";
    KestruneTurretGamePlayer* mine = gunner(2, 0);
    // For a local shooter, message 52 carries the shortcut number in a and the opened flag in b.
    mine->onShortcutOpened(12);
    ASSERT_EQ(sent(mine, 52).size(), 1u);
    EXPECT_EQ(sent(mine, 52)[0].a, 12);
    EXPECT_EQ(sent(mine, 52)[0].b, 1);
}

}  // namespace
