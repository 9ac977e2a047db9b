#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <win32/win32_input.h>

#include "Core/Input/InputEngine.h"
#include "Core/Kernel/Log.h"
#include "Engine/MessageEngine.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "WeaponFixture.h"
#include "Tarvisk/players/HumanTurretController.h"
#include "Tarvisk/players/PlayerControllerManager.h"

namespace {
using Aim = HumanTurretController::StickAim;

// Frames of the stick held at (x, y); the last frame's rates.
HumanTurretController::AimRates hold(Aim& aim, float x, float y, int frames, float ms, bool zoomed) {
    HumanTurretController::AimRates rates;
    for (int i = 0; i < frames; ++i) rates = HumanTurretController::stickAimStep(aim, x, y, ms, zoomed);
    return rates;
}
using weapon_test::WeaponFixture;

const std::string kShooterScript = std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/input/human_shooter.input";

class HumanTurretControllerTest : public WeaponFixture {
protected:
    void SetUp() override {
        platform::input::reset();
        WeaponFixture::SetUp();
        controllers_ = new PlayerControllerManager();
    }
    void TearDown() override {
        controller_ = ref_ptr<HumanTurretController>();
        controllers_ = ref_ptr<PlayerControllerManager>();
        shooters_.clear();
        turrets_.clear();
        WeaponFixture::TearDown();
        platform::input::reset();
    }
    // A local shooter on pad `slot` in a turret of its own that turns at once.
    Turret* seatedShooter(int slot) {
        GamePlayerDescription d;
        d.controller_type_ = GamePlayerDescription::CT_HUMAN;
        d.player_class_ = GamePlayerDescription::PC_SHOOTER;
        d.player_id_.guid_ = 10 + shooters_.size();
        ref_ptr<KestruneTurretGamePlayer> p(new KestruneTurretGamePlayer(d));
        p->setControllerSlot(slot);
        p->setPlayingState(GamePlayerDescription::PS_RACING);
        ref_ptr<Turret> t(new Turret());
        t->getSetupParams().head_turn_velocity_ = 1.0f;
        t->getSetupParams().gun_tilt_velocity_ = 1.0f;
        t->getSetupParams().head_turn_speed_ = 100.0f;
        p->onGetTurretController(t.get());
        controllers_->createHumanTurretController(ref_ptr<GamePlayer>(p.get()));
        controller_ = controllers_->findHumanTurretController(false);
        shooters_.push_back(p);
        turrets_.push_back(t);
        return t.get();
    }
    void step() {
        clock_ += 0.03;
        inputAccess()->pollInputDevices(clock_, msgAccess());
        frame(30.0);
        controller_->update(30.0f);
    }

    ref_ptr<PlayerControllerManager> controllers_;
    ref_ptr<HumanTurretController> controller_;
    std::vector<ref_ptr<KestruneTurretGamePlayer>> shooters_;
    std::vector<ref_ptr<Turret>> turrets_;
    double clock_ = 10.0;
};
}  // namespace

TEST(HumanTurretAiming, TheStickKeepsItsSpeedFor200MsThenTheLimitRisesToThreeTimesOverASecondAndAHalf) {
    Aim aim;
    aim.x = 1.0f;  // already fully over and settled
    struct Case {
        int frames;
        float full_ms;
        float head;
    };
    // 0.012 + ramp, limited to 0.02 x (1 + 2 x ramp).
    const Case cases[] = {
        {2, 200.0f, 0.012f},  // 200 ms: no ramp yet
        {1, 300.0f, 0.02f * (1.0f + 2.0f * 0.1f / 1.5f)},
        {17, 2000.0f, 0.06f},  // 1.8 s past the delay: three times
    };
    for (const Case& c : cases) {
        const HumanTurretController::AimRates r = hold(aim, 1.0f, 0.0f, c.frames, 100.0f, false);
        EXPECT_FLOAT_EQ(aim.full_deflection_ms, c.full_ms);
        EXPECT_NEAR(r.head, c.head, 1e-6f) << c.full_ms;
        EXPECT_EQ(r.tilt, 0.0f);
    }
    // Below full deflection the time is dropped at once.
    hold(aim, 0.5f, 0.0f, 1, 100.0f, false);
    EXPECT_EQ(aim.full_deflection_ms, 0.0f);
}

TEST(HumanTurretAiming, ZoomedTheStickAimsAtMostPoint004PerStepInEachAxis) {
    Aim aim;
    aim.x = 0.8f;
    aim.y = -0.5f;
    const HumanTurretController::AimRates zoomed = hold(aim, 0.8f, -0.5f, 1, 30.0f, true);
    EXPECT_FLOAT_EQ(zoomed.head, 0.004f);
    EXPECT_FLOAT_EQ(zoomed.tilt, -0.004f);
    Aim still;
    EXPECT_FALSE(HumanTurretController::stickAimStep(still, 0.0f, 0.0f, 30.0f, false).moved);
}

TEST(HumanTurretAiming, TheStickIsSmoothedByAThirdPer30Ms) {
    Aim aim;
    HumanTurretController::stickAimStep(aim, 1.0f, 0.0f, 30.0f, false);
    EXPECT_NEAR(aim.x, 0.67f, 1e-6f);
    HumanTurretController::stickAimStep(aim, 1.0f, 0.0f, 1000.0f, false);  // long frames count as 320 ms
    EXPECT_NEAR(aim.x, 1.0f - 0.33f * std::pow(0.33f, 320.0f / 30.0f), 1e-5f);
}

TEST(HumanTurretMouse, TheMovementIsCappedAndSmoothed) {
    HumanTurretController::Tuning tuning;
    HumanTurretController::MouseAim aim;
    float dx = 0.0f, dy = 0.0f;
    EXPECT_FALSE(HumanTurretController::mouseAimStep(aim, 0.5f, 0.5f, 30.0f, tuning, dx, dy));  // first read
    // 0.01 of the screen in 30 ms: 0.3, under the cap; smoothed by a third.
    ASSERT_TRUE(HumanTurretController::mouseAimStep(aim, 0.51f, 0.5f, 30.0f, tuning, dx, dy));
    EXPECT_NEAR(dx, 0.34f * 0.3f, 1e-5f);
    EXPECT_EQ(dy, 0.0f);
    // A jump across half the screen is held to the cap: 3 x 30 x 0.030303.
    HumanTurretController::MouseAim fresh;
    HumanTurretController::mouseAimStep(fresh, 0.5f, 0.5f, 30.0f, tuning, dx, dy);
    ASSERT_TRUE(HumanTurretController::mouseAimStep(fresh, 0.5f, 0.0f, 30.0f, tuning, dx, dy));
    EXPECT_NEAR(dy, -0.34f * 3.0f * 30.0f * 0.030303031f, 1e-5f);
}

TEST(HumanTurretZoom, TheRightButtonMovesTheViewAThirdOfTheWayTowardsTheZoomedFov) {
    const float turretFov = 40.0f;
    const float next = HumanTurretController::zoomStep(turretFov, turretFov - 20.0f, 0.66f, 30.0f);
    EXPECT_NEAR(turretFov - next, 0.34f * 20.0f, 1e-4f);
    EXPECT_TRUE(std::isnan(HumanTurretController::zoomStep(NAN, 20.0f, 0.66f, 30.0f)));
    EXPECT_FLOAT_EQ(HumanTurretController::zoomStep(-50.0f, -50.0f, 0.66f, 30.0f), 0.1f);
}

TEST(HumanTurretWheel, StepsOf35OrLessDoNothingAndTheSearchEndsAfterOneCycle) {
    std::set<WeaponID> owned = {wID_GATLING_T1, wID_SNIPER_T1};
    auto has = [&owned](WeaponID w) { return owned.count(w) != 0; };
    EXPECT_EQ(HumanTurretController::wheelWeapon(wID_GATLING_T1, 35, has), wID_GATLING_T1);
    EXPECT_EQ(HumanTurretController::wheelWeapon(wID_GATLING_T1, -35, has), wID_GATLING_T1);
    const WeaponID forward = HumanTurretController::wheelWeapon(wID_GATLING_T1, 36, has);
    const WeaponID back = HumanTurretController::wheelWeapon(wID_GATLING_T1, -36, has);
    EXPECT_TRUE(has(forward));
    EXPECT_TRUE(has(back));
    EXPECT_NE(forward, wID_GATLING_T1);  // the rocket launcher it lacks is skipped through
    auto none = [](WeaponID) { return false; };
    EXPECT_EQ(HumanTurretController::wheelWeapon(wID_GATLING_T1, 120, none), wID_GATLING_T1);
    EXPECT_EQ(HumanTurretController::wheelWeapon(wID_SNIPER_T2, -120, none), wID_SNIPER_T2);
}

TEST(HumanTurretController, HeldFlagsExistForPadsZeroToThreeAndThePauseStopsTheController) {
    Log::getInstance().setOutputTargets(0);
    ref_ptr<PlayerControllerManager> controllers(new PlayerControllerManager());
    ref_ptr<HumanTurretController> c = controllers->findHumanTurretController(true);
    for (int pad = 0; pad < 4; ++pad) ASSERT_NE(c->heldFlag(pad, HumanTurretController::HELD_FIRE), nullptr);
    EXPECT_EQ(c->heldFlag(-1, HumanTurretController::HELD_FIRE), nullptr);
    EXPECT_EQ(c->heldFlag(4, HumanTurretController::HELD_MAP_TOGGLE), nullptr);
    EXPECT_NE(c->heldFlag(0, HumanTurretController::HELD_FIRE), c->heldFlag(1, HumanTurretController::HELD_FIRE));
    EXPECT_FALSE(c->isPaused());
    bool paused = true;
    c->setPauseQuery([&paused] { return paused; });
    EXPECT_TRUE(c->isPaused());
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
}

TEST_F(HumanTurretControllerTest, TheScriptedStickTurnsTheHeadExceptWhilePausedOrWithoutAPad) {
    ASSERT_TRUE(platform::input::loadScript(kShooterScript));
    Turret* seated = seatedShooter(0);
    Turret* padless = seatedShooter(7);
    bool paused = true;
    controller_->setPauseQuery([&paused] { return paused; });
    for (int i = 0; i < 4; ++i) step();
    EXPECT_EQ(seated->getHeadTurnValue(), 0.0f);  // paused: nothing at all
    paused = false;
    float last = seated->getHeadTurnValue();
    for (int i = 0; i < 6; ++i) {
        step();
        EXPECT_LT(seated->getHeadTurnValue(), last) << i;  // stick right: the head turns the other way
        last = seated->getHeadTurnValue();
    }
    EXPECT_EQ(padless->getHeadTurnValue(), 0.0f);
}

TEST_F(HumanTurretControllerTest, TheCursorIsShownAgainWhenTheControllerGoes) {
    seatedShooter(0);
    inputAccess()->HideMouseCursor();
    controller_ = ref_ptr<HumanTurretController>();
    controllers_->clearControllers();
    EXPECT_FALSE(inputAccess()->IsMouseHidden());
}
