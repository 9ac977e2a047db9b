/*
 * Tests how a local shooter's input moves, zooms, arms and fires a turret, from single aiming sums
 * to whole frames. The stick, mouse, zoom and wheel steps are static functions checked on plain
 * numbers. The fixture's tests put simulated pads, keys and cursor into a state and call step(),
 * which polls the input, runs a frame of the fixture and then updates the controller. step() needs
 * controller_, which is set when a shooter is seated. Turrets and shooters are kept in the
 * fixture's vectors until the tear-down, and the simulated input is reset before and after a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <win32/win32_input.h>

// The keys are read only while a render window has the keyboard: the vehicle tests' headless device gives one.
#include "Vehicle/tests/ReferenceDevice.h"
#include "ArmedTurretSupport.h"
#include "Input/InputEngine.h"
#include "Input/InputMessages.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Network/TurretUpdateMsgData.h"
#include "Kernel/Log.h"
#include "Scene/MessageEngine.h"
#include "Input/AbstractController.h"
#include "Scene/Path.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "WeaponFixture.h"
#include "Tarvisk/players/HumanTurretController.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {
using Aim = HumanTurretController::StickAim;

// Frames of the stick held at (x, y); the last frame's rates.
HumanTurretController::AimRates hold(Aim& aim, float x, float y, int frames, float ms, bool zoomed) {
    HumanTurretController::AimRates rates;
    // The aim carries its smoothed position and its time at full deflection from frame to frame,
    // so a second call goes on where the first stopped.
    for (int i = 0; i < frames; ++i) rates = HumanTurretController::stickAimStep(aim, x, y, ms, zoomed);
    return rates;
}
using weapon_test::WeaponFixture;

const std::string kShooterScript = std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/input/human_shooter.input";

// Owns the controllers, shooters and turrets of a test. Raw pointers handed out by the helpers
// stay valid until TearDown because the vectors hold a reference.
class HumanTurretControllerTest : public WeaponFixture {
protected:
    void SetUp() override {
        // Pads and keys are state outside the fixture, so what an earlier test left pressed has to
        // be cleared before anything polls it.
        platform::input::reset();
        WeaponFixture::SetUp();
        // The gun's settings must be on disk before a turret is armed with it.
        writeMedia("weapons/gun.settings", turret_test::kGunSettings);
        if (!TurretManager::getInstance()) TurretManager::createInstance();
        controllers_ = new PlayerControllerManager();
    }
    void TearDown() override {
        // Players leave their turrets while both still exist. The inner loop walks a copy, since a
        // leave changes the list of occupants.
        for (const ref_ptr<Turret>& t : turrets_)
            for (auto occupant : std::vector(t->getAllOccupyingPlayers())) t->onTurretLeave(occupant.first);
        // From here things go in the order of use: the guns, the controller and its manager, the
        // shooters, the turrets and the turret manager, and then the nodes the turrets were built
        // on.
        armed_.release();
        controller_ = ref_ptr<HumanTurretController>();
        controllers_ = ref_ptr<PlayerControllerManager>();
        shooters_.clear();
        turrets_.clear();
        TurretManager::removeInstance();
        armed_.releaseNodes();
        WeaponFixture::TearDown();
        platform::input::reset();
    }
    // A local shooter on pad `slot` in a turret of its own that turns at once.
    Turret* seatedShooter(int slot) {
        GamePlayerDescription d;
        d.controller_type = GamePlayerDescription::CT_HUMAN;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        // The count of shooters so far makes the id differ between players seated in the same
        // test.
        d.player_id.guid_ = 10 + shooters_.size();
        ref_ptr<KestruneTurretGamePlayer> p(new KestruneTurretGamePlayer(d));
        p->setControllerSlot(slot);
        p->setPlayingState(GamePlayerDescription::PS_RACING);
        ref_ptr<Turret> t(new Turret());
        t->getSetupParams().head_turn_velocity_ = 1.0f;
        t->getSetupParams().gun_tilt_velocity_ = 1.0f;
        t->getSetupParams().head_turn_speed_ = 100.0f;
        // The player gets its turret before the controller is created for it, and the controller
        // is then looked up afresh, so controller_ is valid after any call of this helper.
        p->onGetTurretController(t.get());
        controllers_->createHumanTurretController(ref_ptr<GamePlayer>(p.get()));
        controller_ = controllers_->findHumanTurretController(false);
        shooters_.push_back(p);
        turrets_.push_back(t);
        return t.get();
    }
    // A listed turret of that id, armed with the test gun when asked, its neighbours the ids beside it.
    ref_ptr<Turret> listedTurret(int16_t id, bool armed, bool hover = false) {
        ref_ptr<Turret> t(new Turret());
        t->setTurretID(id);
        // The sums are done in int and cast back to the id's type. Turret 0 gets -1 as its
        // previous id, which no turret in these tests has.
        t->setPreviousTurretID(int16_t(id - 1));
        t->setNextTurretID(int16_t(id + 1));
        t->getSetupParams().head_turn_velocity_ = 1.0f;
        t->getSetupParams().head_turn_speed_ = 100.0f;
        // The turrets stand 10 apart along x by their id, so two armed ones do not share a place.
        if (armed) armed_.arm(t, Point3D(float(id) * 10.0f, 0, 0), 1, hover);
        // Neighbours are known by id alone, so a turret has to be registered before the shoulder
        // button can find it.
        TurretManager::getInstance()->registerTurret(t);
        turrets_.push_back(t);
        return t;
    }
    // A local shooter on pad 0 who controls the turret.
    KestruneTurretGamePlayer* controlling(const ref_ptr<Turret>& t) {
        // The shooter first sits in a turret of its own and then switches to the given one.
        // Afterwards turrets_.back() is that first turret and not the one passed in.
        seatedShooter(0);
        KestruneTurretGamePlayer* p = shooters_.back().get();
        p->switchToTurret(t, TimeStamp());
        return p;
    }
    // Pad 0 connected and held in one state from the next frame on.
    static void pad(uint16_t buttons, uint8_t rightTrigger = 0, int16_t leftY = 0, int16_t leftX = 0) {
        platform::input::setPadConnected(0, true);
        platform::input::setPadState(0, buttons, 0, rightTrigger, leftX, leftY, 0, 0);
    }
    void step() {
        // The clock counts seconds and the two calls below take milliseconds, so 0.03 and 30 have
        // to be changed together. Polling comes first, or the controller would act on the input of
        // the frame before.
        clock_ += 0.03;
        inputAccess()->pollInputDevices(clock_, msgAccess());
        frame(30.0);
        controller_->update(30.0f);
    }

    ref_ptr<PlayerControllerManager> controllers_;
    ref_ptr<HumanTurretController> controller_;
    std::vector<ref_ptr<KestruneTurretGamePlayer>> shooters_;
    std::vector<ref_ptr<Turret>> turrets_;
    turret_test::ArmedTurretBuilder armed_;
    double clock_ = 10.0;
};

constexpr uint16_t kButtonA = 0x1000;

void expectSamePoint(const Point3D& a, const Point3D& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}
constexpr uint16_t kButtonRB = 0x0200;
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
    // The next full push therefore has to wait out the 200 ms again.
    EXPECT_EQ(aim.full_deflection_ms, 0.0f);
}

TEST(HumanTurretAiming, ZoomedTheStickAimsAtMostPoint004PerStepInEachAxis) {
    Aim aim;
    // The aim starts where the stick is, so the smoothing changes nothing and the zoomed limit
    // alone decides. The sign is kept: -0.5 ends at -0.004.
    aim.x = 0.8f;
    aim.y = -0.5f;
    const HumanTurretController::AimRates zoomed = hold(aim, 0.8f, -0.5f, 1, 30.0f, true);
    EXPECT_FLOAT_EQ(zoomed.head, 0.004f);
    EXPECT_FLOAT_EQ(zoomed.tilt, -0.004f);
    Aim still;
    // A stick at rest with no smoothing left over reports no movement, which a caller can tell
    // from a very small turn.
    EXPECT_FALSE(HumanTurretController::stickAimStep(still, 0.0f, 0.0f, 30.0f, false).moved);
}

TEST(HumanTurretAiming, TheStickIsSmoothedByAThirdPer30Ms) {
    Aim aim;
    HumanTurretController::stickAimStep(aim, 1.0f, 0.0f, 30.0f, false);
    // After 30 ms a part of 0.33 of the way is left: 1 - 0.33 = 0.67. For other frame times the
    // part left is 0.33 to the power of ms / 30.
    EXPECT_NEAR(aim.x, 0.67f, 1e-6f);
    HumanTurretController::stickAimStep(aim, 1.0f, 0.0f, 1000.0f, false);  // long frames count as 320 ms
    EXPECT_NEAR(aim.x, 1.0f - 0.33f * std::pow(0.33f, 320.0f / 30.0f), 1e-5f);
}

TEST(HumanTurretMouse, TheMovementIsCappedAndSmoothed) {
    HumanTurretController::Tuning tuning;
    HumanTurretController::MouseAim aim;
    float dx = 0.0f, dy = 0.0f;
    // The first reading has nothing to be compared with, so it just stores the cursor position and
    // reports no movement.
    EXPECT_FALSE(HumanTurretController::mouseAimStep(aim, 0.5f, 0.5f, 30.0f, tuning, dx, dy));  // first read
    // 0.01 of the screen in 30 ms: 0.3, under the cap; smoothed by a third.
    ASSERT_TRUE(HumanTurretController::mouseAimStep(aim, 0.51f, 0.5f, 30.0f, tuning, dx, dy));
    // 0.34 x 0.3 = 0.102. The other 0.66 belongs to the earlier movement, which was zero.
    EXPECT_NEAR(dx, 0.34f * 0.3f, 1e-5f);
    EXPECT_EQ(dy, 0.0f);
    // A jump across half the screen is held to the cap: 3 x 30 x 0.030303.
    HumanTurretController::MouseAim fresh;
    HumanTurretController::mouseAimStep(fresh, 0.5f, 0.5f, 30.0f, tuning, dx, dy);
    ASSERT_TRUE(HumanTurretController::mouseAimStep(fresh, 0.5f, 0.0f, 30.0f, tuning, dx, dy));
    // The jump would be 0.5 x 30 = 15, far over the cap of about 2.73; a third of the cap is 0.93.
    // Moving the cursor towards 0 gives a negative dy.
    EXPECT_NEAR(dy, -0.34f * 3.0f * 30.0f * 0.030303031f, 1e-5f);
}

TEST(HumanTurretZoom, TheRightButtonMovesTheViewAThirdOfTheWayTowardsTheZoomedFov) {
    const float turretFov = 40.0f;
    // 0.66 of the distance is kept over 30 ms, so of the 20 degrees between the two views 6.8 are
    // gone and 40 becomes 33.2.
    const float next = HumanTurretController::zoomStep(turretFov, turretFov - 20.0f, 0.66f, 30.0f);
    EXPECT_NEAR(turretFov - next, 0.34f * 20.0f, 1e-4f);
    // A view that is not a number stays so; it is not turned into the target or the lower limit.
    EXPECT_TRUE(std::isnan(HumanTurretController::zoomStep(NAN, 20.0f, 0.66f, 30.0f)));
    // Start and target are both -50, so the step itself changes nothing and the result is the
    // lower limit of 0.1.
    EXPECT_FLOAT_EQ(HumanTurretController::zoomStep(-50.0f, -50.0f, 0.66f, 30.0f), 0.1f);
}

TEST(HumanTurretWheel, StepsOf35OrLessDoNothingAndTheSearchEndsAfterOneCycle) {
    // Two weapons that are not neighbours in the wheel's order are owned, so a turn of the wheel
    // has to pass over one that is not.
    std::set<WeaponID> owned = {wID_GATLING_T1, wID_SNIPER_T1};
    auto has = [&owned](WeaponID w) { return owned.count(w) != 0; };
    // The limit is inclusive in both directions: 35 is still ignored and 36 is the first step that
    // counts.
    EXPECT_EQ(HumanTurretController::wheelWeapon(wID_GATLING_T1, 35, has), wID_GATLING_T1);
    EXPECT_EQ(HumanTurretController::wheelWeapon(wID_GATLING_T1, -35, has), wID_GATLING_T1);
    const WeaponID forward = HumanTurretController::wheelWeapon(wID_GATLING_T1, 36, has);
    const WeaponID back = HumanTurretController::wheelWeapon(wID_GATLING_T1, -36, has);
    EXPECT_TRUE(has(forward));
    EXPECT_TRUE(has(back));
    EXPECT_NE(forward, wID_GATLING_T1);  // the rocket launcher it lacks is skipped through
    auto none = [](WeaponID) { return false; };
    // With no weapon owned the search comes back to where it started and returns that weapon; the
    // test would hang if it went round for ever.
    EXPECT_EQ(HumanTurretController::wheelWeapon(wID_GATLING_T1, 120, none), wID_GATLING_T1);
    EXPECT_EQ(HumanTurretController::wheelWeapon(wID_SNIPER_T2, -120, none), wID_SNIPER_T2);
}

TEST(HumanTurretController, HeldFlagsExistForPadsZeroToThreeAndThePauseStopsTheController) {
    // The log is kept quiet for the checks below; the last line gives it the console and the file
    // back, so an early return would leave later tests silent.
    Log::getInstance().setOutputTargets(0);
    ref_ptr<PlayerControllerManager> controllers(new PlayerControllerManager());
    ref_ptr<HumanTurretController> c = controllers->findHumanTurretController(true);
    for (int pad = 0; pad < 4; ++pad) ASSERT_NE(c->heldFlag(pad, HumanTurretController::HELD_FIRE), nullptr);
    // One step outside the range on either side gives null, so callers must check the pointer
    // before using it.
    EXPECT_EQ(c->heldFlag(-1, HumanTurretController::HELD_FIRE), nullptr);
    EXPECT_EQ(c->heldFlag(4, HumanTurretController::HELD_MAP_TOGGLE), nullptr);
    // Two pads must not share a flag, or one player's held button would swallow the other's press.
    EXPECT_NE(c->heldFlag(0, HumanTurretController::HELD_FIRE), c->heldFlag(1, HumanTurretController::HELD_FIRE));
    // Without a query the controller counts as running.
    EXPECT_FALSE(c->isPaused());
    bool paused = true;
    c->setPauseQuery([&paused] { return paused; });
    EXPECT_TRUE(c->isPaused());
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
}

TEST_F(HumanTurretControllerTest, TheScriptedStickTurnsTheHeadExceptWhilePausedOrWithoutAPad) {
    ASSERT_TRUE(platform::input::loadScript(kShooterScript));
    Turret* seated = seatedShooter(0);
    // Slot 7 lies outside the four pads, so this shooter gets no stick input and its turret serves
    // as the control.
    Turret* padless = seatedShooter(7);
    bool paused = true;
    // The lambda holds a reference to the local, so setting paused to false further down lets the
    // next step through without a new query.
    controller_->setPauseQuery([&paused] { return paused; });
    for (int i = 0; i < 4; ++i) step();
    EXPECT_EQ(seated->getHeadTurnValue(), 0.0f);  // paused: nothing at all
    paused = false;
    // The comparison starts from the value after the paused frames, and the head has to go on
    // falling in each of the six steps that follow.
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
    // The fixture's own reference is dropped first; otherwise the controller would outlive
    // clearControllers() and the cursor would not be brought back.
    controller_ = ref_ptr<HumanTurretController>();
    controllers_->clearControllers();
    EXPECT_FALSE(inputAccess()->IsMouseHidden());
}

TEST_F(HumanTurretControllerTest, TheTurretStateGoesToThePeersOnceForEachChangeWhileTheShooterControlsIt) {
    LoopbackTransport transport;
    NetworkEntity local(&transport, 1), peer(&transport, 2);
    // The peer has to know the message type before it can hand a received state to its listener.
    ASSERT_TRUE(peer.registerMessageType(new TurretUpdateMessage(), true));
    struct Got : UserNetworkListener {
        std::vector<TurretUpdateMsgData> states;
        void onNetworkMessage(NetworkMessage* message) override {
            if (auto* update = dynamic_cast<TurretUpdateMessage*>(message)) states.push_back(update->getPayload());
        }
    } got;
    peer.addUserListener(&got);
    ref_ptr<Turret> t = listedTurret(4, true);
    KestruneTurretGamePlayer* p = controlling(t);
    // The pad is connected with nothing pressed, so the turret's state changes just where the test
    // changes it.
    pad(0);
    step();
    peer.FrameMove();
    // The first step sends the state without any change, so the peer starts with the right
    // position.
    ASSERT_EQ(got.states.size(), 1u);
    EXPECT_EQ(got.states[0].turret_id_, 4);
    EXPECT_FLOAT_EQ(got.states[0].head_turn_, t->getHeadTurnValue());
    step();
    peer.FrameMove();
    EXPECT_EQ(got.states.size(), 1u) << "an unchanged state is not sent again";
    // The head is turned from outside the controller. The next step must notice the difference and
    // send the new value.
    t->setHeadTurnValue(t->getHeadTurnValue() + 0.5f, true);
    step();
    peer.FrameMove();
    ASSERT_EQ(got.states.size(), 2u);
    EXPECT_FLOAT_EQ(got.states[1].head_turn_, t->getHeadTurnValue());
    // Watching another's turret sends nothing.
    t->onTurretLeave(p);
    t->setHeadTurnValue(t->getHeadTurnValue() + 0.5f, true);
    step();
    peer.FrameMove();
    EXPECT_EQ(got.states.size(), 2u);
    // got was declared after peer and is destroyed before it, so the listener has to be taken off
    // while both exist.
    peer.removeUserListener(&got);
}

TEST_F(HumanTurretControllerTest, TheRightTriggerFiresEveryFrameItIsHeldAndItsReleaseLetsGo) {
    ref_ptr<Turret> t = listedTurret(0, true);
    KestruneTurretGamePlayer* p = controlling(t);
    // A thousand rounds of ammo kind 0 make sure that the held trigger does not stop for want of
    // ammunition.
    p->setAvailableAmmoForWeaponId(t->getCurrentWeaponID(), 0, 1000);
    // One frame with the trigger at rest comes first, to show that the turret does not start out
    // firing.
    pad(0, 0);
    step();
    EXPECT_FALSE(t->isTriggerPulled());
    // The trigger runs from 0 to 255, so 200 is well pressed. The shooting is checked after every
    // held frame, since a reaction to the press alone would pass just the first.
    pad(0, 200);
    for (int i = 0; i < 3; ++i) {
        step();
        EXPECT_TRUE(t->isShooting()) << i;
    }
    pad(0, 10);  // below the threshold
    step();
    EXPECT_FALSE(t->isShooting());
    EXPECT_FALSE(t->isTriggerPulled());
}

TEST_F(HumanTurretControllerTest, TheShoulderSwitchesOneTurretForEachPress) {
    ref_ptr<Turret> first = listedTurret(0, false);
    ref_ptr<Turret> second = listedTurret(1, false);
    ref_ptr<Turret> third = listedTurret(2, false);
    KestruneTurretGamePlayer* p = controlling(first);
    pad(kButtonRB);
    for (int i = 0; i < 5; ++i) step();
    // The ids follow one another, so a switch on every held frame would have gone past the second
    // turret at once.
    EXPECT_EQ(p->getCurrentTurret(), second) << "held for five frames: one switch";
    // A frame with the button up is needed between the presses; without it the second one would
    // count as the first still held.
    pad(0);
    step();
    pad(kButtonRB);
    step();
    EXPECT_EQ(p->getCurrentTurret(), third);
    EXPECT_EQ(third->getControllingPlayer(), p);
}

TEST_F(HumanTurretControllerTest, HoverDrainsTheFuelWhileTheStickIsUpAndRefillsAfter) {
    ref_ptr<Turret> t = listedTurret(0, true, true);
    KestruneTurretGamePlayer* p = controlling(t);
    const float full = p->getMaxHoverFuel();
    pad(0, 0, 32767);  // the left stick up
    for (int i = 0; i < 10; ++i) step();
    EXPECT_TRUE(t->getHoverActive());
    // 30 a second out, 10 in, over 0.3 s.
    EXPECT_NEAR(p->getHoverFuel(), full - 0.3f * (p->getDrainSpeed() - p->getRefillSpeed()), 1e-3f);
    const float low = p->getHoverFuel();
    pad(0);
    // Ten frames bring back about 3 of the 6 used, so the tank is still short of full and the
    // single step measured below is not cut off at the top.
    for (int i = 0; i < 10; ++i) step();
    EXPECT_FALSE(t->getHoverActive());
    EXPECT_GT(p->getHoverFuel(), low);
    const float before = p->getHoverFuel();
    step();
    // One frame of 30 ms gives 0.03 x 10 = 0.3.
    EXPECT_NEAR(p->getHoverFuel() - before, 0.03f * p->getRefillSpeed(), 1e-4f) << "10 a second back in";
    // A turret that cannot hover never does.
    ref_ptr<Turret> plain = listedTurret(1, true);
    p->switchToTurret(plain, TimeStamp());
    // The same full stick that lifted the first turret is used, so the turret's own lack of hover
    // makes the difference.
    pad(0, 0, 32767);
    step();
    EXPECT_FALSE(plain->getHoverActive());
}

TEST_F(HumanTurretControllerTest, TheCommunicationMenuOpensOnXTakesTheStickAndClosesOnItsRelease) {
    ref_ptr<Turret> t = listedTurret(0, false);
    KestruneTurretGamePlayer* p = controlling(t);
    pad(0, 0, 0, -32768);  // the left stick left
    // The stick has to be polled once before the menu opens, because the selection is taken from
    // its position.
    step();
    MsgXBOXPad_ANY_Button_X_down open(0);
    controller_->onMessage(&open);
    // With the stick to the left the selection is entry 4; -1 below stands for no selection.
    EXPECT_EQ(p->getTeamCalloutSelection(), 4);
    MsgXBOXPad_ANY_Button_X_up close(0);
    controller_->onMessage(&close);
    EXPECT_EQ(p->getTeamCalloutSelection(), -1) << "closed";
    // The menu does not block the other controls.
    pad(kButtonRB);
    listedTurret(1, false);
    controller_->onMessage(&open);
    step();
    // turrets_.back() is the turret with id 1 here, as it was listed after the shooter had been
    // seated.
    EXPECT_EQ(p->getCurrentTurret(), turrets_.back());
}

TEST_F(HumanTurretControllerTest, WithoutKeyboardControlTheKeysDoNothing) {
    // Switched off before the shooter is seated, so the controller does not have keyboard control
    // at any time in this test.
    controllers_->setKeyboardControlSupported(false);
    ref_ptr<Turret> t = listedTurret(0, true);
    KestruneTurretGamePlayer* p = controlling(t);
    EXPECT_FALSE(controller_->isKeyboardControlled());
    const WeaponID before = p->getCurrentWeaponId();
    pad(0);
    platform::input::pushKey(0x05, true);  // the "4" key: the burst gatling
    step();
    platform::input::pushKey(0x05, false);
    EXPECT_EQ(controller_->getAmmoVariant(), 0u);
    // Both the weapon and its ammo variant are compared, since the key would change the variant
    // even if the weapon were already in hand.
    EXPECT_EQ(p->getCurrentWeaponId(), before);
    EXPECT_EQ(controller_->getRailDirection(), 1.0f) << "the pad's still stick sets the rail direction";
}

TEST_F(HumanTurretControllerTest, TheStickPressTogglesTheMapOncePerPressAndTheOpenMapHoldsTheTurret) {
    constexpr uint16_t kStickPress = 0x0040;
    ref_ptr<Turret> t = listedTurret(0, true);
    KestruneTurretGamePlayer* p = controlling(t);
    p->setAvailableAmmoForWeaponId(t->getCurrentWeaponID(), 0, 1000);
    pad(kStickPress);
    for (int i = 0; i < 4; ++i) step();
    // An even number of held frames is the telling case: toggling on each of the four would leave
    // the map closed.
    ASSERT_TRUE(p->isTurretMapActive()) << "held for four frames: opened once";
    const float head = t->getHeadTurnValue();
    // pad() has no argument for the right stick, so the state is set directly. It also lets the
    // stick button go, which makes the press below a new one.
    platform::input::setPadState(0, 0, 0, 200, 0, 0, 32767, 0);  // trigger and right stick
    for (int i = 0; i < 4; ++i) step();
    EXPECT_FALSE(t->isShooting()) << "no firing behind the map";
    EXPECT_EQ(t->getHeadTurnValue(), head) << "no aiming behind the map";
    pad(kStickPress);
    step();
    EXPECT_FALSE(p->isTurretMapActive());
    // The same input as behind the map is given again. Now it must fire and turn, which shows that
    // the map alone had held it back.
    platform::input::setPadState(0, 0, 0, 200, 0, 0, 32767, 0);
    for (int i = 0; i < 4; ++i) step();
    EXPECT_TRUE(t->isShooting());
    EXPECT_NE(t->getHeadTurnValue(), head);
}

// A press held over several frames closes the open map once, as it opened it once: the frame after the
// close must not open it again.
TEST_F(HumanTurretControllerTest, AStickPressHeldWhileClosingTheMapLeavesItClosed) {
    constexpr uint16_t kStickPress = 0x0040;
    ref_ptr<Turret> t = listedTurret(0, true);
    KestruneTurretGamePlayer* p = controlling(t);
    pad(kStickPress);
    for (int i = 0; i < 4; ++i) step();
    // The button is let go for a frame so that the next press is a new one; the map stays open
    // through it.
    pad(0);
    step();
    ASSERT_TRUE(p->isTurretMapActive());
    pad(kStickPress);
    // The map is looked at after each frame, because a press that closed and opened it in turn
    // could look right at the end of the four.
    for (int i = 0; i < 4; ++i) {
        step();
        EXPECT_FALSE(p->isTurretMapActive()) << "frame " << i << " of the held press";
    }
    pad(0);
    step();
    EXPECT_FALSE(p->isTurretMapActive());
}

// The reference device's window for one test; its renderer null when it does not start.
struct ReferenceWindow {
    ReferenceWindow() = default;
    // The destructor stops the renderer, so a copy would stop the same one twice.
    ReferenceWindow(const ReferenceWindow&) = delete;
    ReferenceWindow& operator=(const ReferenceWindow&) = delete;
    ~ReferenceWindow() {
        if (renderer) vehicle_test::stopReferenceRenderer(renderer);
    }
    RendererXBox* renderer = vehicle_test::startReferenceRenderer();
};

TEST_F(HumanTurretControllerTest, TheFourthWeaponKeyTakesTheSelectedGatlingsBurstAndTheSecondItsRounds) {
    constexpr uint8_t kScan2 = 0x03, kScan4 = 0x05;
    ReferenceWindow window;
    // With no renderer there is no window handle to open the input service on, so the test ends
    // here.
    ASSERT_NE(window.renderer, nullptr);
    // The keys come through the input service, opened on the window; its first poll acquires the keyboard.
    inputAccess()->Initialize(window.renderer->getWindowHandle());
    ref_ptr<Turret> t = listedTurret(0, true);
    KestruneTurretGamePlayer* p = controlling(t);
    ASSERT_TRUE(controller_->isKeyboardControlled());
    // This first step lets the service take hold of the keyboard before any key is pushed.
    step();
    // The gatling the player has selected may be another tier than T1, so its weapon id is looked
    // up through the selection and then made available.
    const WeaponID gatling =
        WeaponType::getWeaponIDFromUnlockableWeaponType(unsigned(p->getSelectedWeaponOfId(wID_GATLING_T1)));
    p->setWeaponIdAvailable(gatling, true);
    pad(0);
    struct Case {
        uint8_t scan;
        unsigned variant;
    } cases[] = {{kScan4, 1u}, {kScan2, 0u}, {kScan4, 1u}};
    for (const Case& c : cases) {
        platform::input::pushKey(c.scan, true);
        step();
        step();  // held: no second choice
        // The key is let go and a frame run before the next row, so the following push counts as a
        // new press.
        platform::input::pushKey(c.scan, false);
        step();
        EXPECT_EQ(controller_->getAmmoVariant(), c.variant) << int(c.scan);
        EXPECT_EQ(p->getCurrentWeaponAmmoId(), c.variant);
    }
    // The keys changed the rounds three times, yet the weapon in hand is the same gatling
    // throughout the final check.
    EXPECT_EQ(p->getCurrentWeaponId(), gatling);
}

// The mouse aims while the input service's window is in front: the cursor's movement turns the turret, and the
// service puts the cursor back at the window's centre; with another window in front the mouse does nothing.
TEST_F(HumanTurretControllerTest, TheMouseAimsThroughTheInputServiceOnlyWhileItsWindowIsInFront) {
    ReferenceWindow window;
    ASSERT_NE(window.renderer, nullptr);
    const HWND hwnd = window.renderer->getWindowHandle();
    inputAccess()->Initialize(hwnd);
    // The mouse is read while this holds, so without it the rest of the test would show nothing.
    ASSERT_TRUE(inputAccess()->isWindowInForeground());
    Turret* t = seatedShooter(0);
    // The pad is connected and at rest, so a turn can come from the mouse alone.
    pad(0);
    // The client area's centre on the screen.
    int width = 0, height = 0;
    ASSERT_TRUE(inputAccess()->windowClientSize(width, height));
    // Half the client size is a point inside the window, while the cursor calls work in screen
    // coordinates; ClientToScreen() changes the point in place.
    POINT centre{width / 2, height / 2};
    ASSERT_TRUE(ClientToScreen(hwnd, &centre));
    platform::input::setCursorPos(centre.x - 10, centre.y);
    step();  // the first reading only marks where the cursor is
    const float head = t->getHeadTurnValue();
    platform::input::setCursorPos(centre.x + 10, centre.y);
    step();
    EXPECT_LT(t->getHeadTurnValue(), head) << "moved right, the turret turns";
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, centre.x);
    EXPECT_EQ(cursor.y, centre.y);
    // Left at the centre, the cursor reads as still: the smoothing lets the last movement die away, and the
    // turret never turns back or drifts by where the window stands on the screen.
    float previous = t->getHeadTurnValue();
    // The cursor is not touched in this loop, so it must stay at the centre where the service put
    // it.
    for (int frame = 0; frame < 5; ++frame) {
        step();
        EXPECT_LE(t->getHeadTurnValue(), previous) << "frame " << frame;
        previous = t->getHeadTurnValue();
        GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x, centre.x);
    }
    // The smoothing keeps 0.66 of the movement per 30 ms frame; after 40 more frames less than a
    // millionth of it is left, which is under the tolerance below.
    for (int frame = 0; frame < 40; ++frame) step();
    const float settled = t->getHeadTurnValue();
    step();
    EXPECT_NEAR(t->getHeadTurnValue(), settled, 1e-6f) << "no movement, no turn";

    // Another window in front: the cursor is left where it is and the turret keeps its aim.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OtherWindow";
    // RegisterClassA gives 0 on failure, and the window cannot be created without its class.
    ASSERT_NE(RegisterClassA(&wc), 0);
    const HWND other = CreateWindowExA(0, "OtherWindow", "other", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                       wc.hInstance, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    EXPECT_FALSE(inputAccess()->isWindowInForeground());
    const float aimed = t->getHeadTurnValue();
    // The cursor is moved while the other window is in front. It must keep this offset of 20,
    // because putting it back at the centre would take the mouse away from that window.
    platform::input::setCursorPos(centre.x + 20, centre.y);
    step();
    EXPECT_EQ(t->getHeadTurnValue(), aimed);
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, centre.x + 20);
    // The window goes before its class, since Windows does not unregister a class that still has
    // windows.
    DestroyWindow(other);
    UnregisterClassA("OtherWindow", wc.hInstance);
}

TEST_F(HumanTurretControllerTest, TheLeftTriggerZoomsTheCameraAThirdOfTheWayEachFrameExceptUnderTheHat) {
    constexpr uint16_t kHatUp = 0x0001;
    GamePlayerDescription d;
    d.controller_type = GamePlayerDescription::CT_HUMAN;
    d.player_class = GamePlayerDescription::PC_SHOOTER;
    d.player_id.guid_ = 77;
    // Made as a game's shooter is, with its turret camera.
    ref_ptr<KestruneTurretGamePlayer> p(new KestruneTurretGamePlayer(nullptr, d, "gunner"));
    p->setPlayingState(GamePlayerDescription::PS_RACING);
    shooters_.push_back(p);
    ASSERT_NE(p->getCamera(), nullptr);
    ref_ptr<Turret> t = listedTurret(0, true);
    // The turret must be accepted before the controller is created for the player, as the zoom is
    // measured on its settings.
    ASSERT_TRUE(p->switchToTurret(t, TimeStamp()));
    controllers_->createHumanTurretController(ref_ptr<GamePlayer>(p.get()));
    controller_ = controllers_->findHumanTurretController(false);
    HWTurretCamera* camera = p->getCamera();
    // The zoomed view is 20 degrees narrower than the turret's own, the same distance as in the
    // zoom step's test.
    const float target = t->getSetupParams().fov_ - 20.0f;
    platform::input::setPadConnected(0, true);
    // The hat and the fully pressed left trigger are held together, so the trigger would zoom if
    // the hat did not take precedence.
    platform::input::setPadState(0, kHatUp, 255, 0, 0, 0, 0, 0);
    step();
    step();
    const float start = camera->getFOV();
    EXPECT_EQ(p->getZoomFactor(), 0.0f) << "the hat holds the camera";
    // There must be a distance left to the zoomed view, or a third of it could not be told from no
    // movement.
    ASSERT_GT(start - target, 1.0f);
    platform::input::setPadState(0, 0, 255, 0, 0, 0, 0, 0);
    step();
    // One step covers 0.34 of the distance, the share that zoomStep() gives for 30 ms.
    EXPECT_NEAR(camera->getFOV(), start + 0.34f * (target - start), 1e-3f);
    EXPECT_FLOAT_EQ(p->getZoomFactor(), 1.0f);
    // Zooming changes the view's width but must leave the camera at the turret's camera position.
    expectSamePoint(camera->GetCameraMatrix().getTrans(), t->getCameraPose().getTrans());
}

TEST_F(HumanTurretControllerTest, TheLeftStickSlidesARailTurretBothWaysAlongItsRail) {
    ref_ptr<Turret> t = listedTurret(0, true);
    ref_ptr<Path> rail(new Path());
    // Across the turret camera's view, which looks along +x.
    for (int i = 0; i <= 4; ++i) rail->addControlPoint(Point3D(0, 0, float(i) * 10.0f), 0.0f, "");
    rail->bake(Path::PATH_TYPE_SPLINE);
    t->setPath(rail);
    t->setInitialRailPos(20.0f);
    t->getSetupParams().rail_move_lag_factor_ = 0.5f;  // the speed follows the input
    // Nothing sets the type by hand: the turret counts as a rail turret once it has a path.
    ASSERT_EQ(t->getTurretType(), Turret::TT_RAIL);
    KestruneTurretGamePlayer* p = controlling(t);
    ASSERT_NE(p->getCamera(), nullptr);
    struct Case {
        int16_t stick;
        float direction;
    } cases[] = {{32767, 1.0f}, {-32768, -1.0f}};
    // Both rows use the same turret, so the way back starts wherever the first run ended, and
    // before is read anew in each row.
    for (const Case& c : cases) {
        const float before = t->getCurrentWayPassed();
        pad(0, 0, 0, c.stick);
        for (int i = 0; i < 10; ++i) step();
        // Stick right can mean forward along the rail just because the camera's sideways axis
        // points the same way. A dot product over 0.9 keeps the two within about 26 degrees of
        // each other.
        EXPECT_GT(p->getCamera()->GetCameraMatrix().getSideways().dot(t->getPathDirection()), 0.9f);
        EXPECT_EQ(controller_->getRailDirection(), c.direction) << c.stick;
        // Multiplying by the direction turns a move to the left into a positive number, so one
        // comparison serves both rows.
        EXPECT_GT((t->getCurrentWayPassed() - before) * c.direction, 0.0f) << c.stick;
    }
}
